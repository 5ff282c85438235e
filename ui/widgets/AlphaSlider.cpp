/*
 * Paints a slider whose groove shows a colour running from transparent to opaque over a tiled
 * background. paintEvent lays down the tiles and the gradient first, then lets QSlider draw itself
 * on top.
 */
#include "ui/widgets/AlphaSlider.h"

#include "ui/widgets/WidgetResources.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleOptionSlider>

AlphaSlider::AlphaSlider(QWidget *parent)
    : AlphaSlider(Qt::Horizontal, parent)
{
}

AlphaSlider::AlphaSlider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
    registerWidgetResources();
    // The base class paints after the gradient, so an opaque groove would cover it.
    setStyleSheet(QStringLiteral("QSlider::groove:horizontal { background-color: transparent; }"));
}

void AlphaSlider::setColor(const QColor &color)
{
    m_color = color;
    repaint();
}

void AlphaSlider::setLightTile(bool light)
{
    m_lightTile = light;
}

void AlphaSlider::paintEvent(QPaintEvent *event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    if (tickPosition() != NoTicks)
        option.subControls |= QStyle::SC_SliderTickmarks;
    // Taken from the style, so the gradient lies exactly where the slider's own groove does.
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    {
        // The block ends this painter before QSlider::paintEvent opens its own on the same widget.
        QPainter painter(this);
        QPainterPath clip;
        clip.addRoundedRect(groove, 2, 2, Qt::AbsoluteSize);
        painter.setClipPath(clip);
        painter.drawTiledPixmap(groove, QPixmap(m_lightTile ? QStringLiteral(":/slider-alpha-light-tile.png")
                                                            : QStringLiteral(":/slider-alpha-tile.png")));
        QLinearGradient gradient(groove.topLeft(), groove.topRight());
        // Both ends share the same red, green and blue, so only the opacity varies, about half at
        // the middle; the alpha of m_color itself plays no part.
        gradient.setColorAt(0, QColor(m_color.red(), m_color.green(), m_color.blue(), 0));
        gradient.setColorAt(1, QColor(m_color.red(), m_color.green(), m_color.blue(), 255));
        painter.fillRect(groove, gradient);
    }
    QSlider::paintEvent(event);
}
