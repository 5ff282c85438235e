/*
 * Paints a button as two colours over a checkerboard, which shows through where they are
 * translucent. The setters store a colour and repaint at once; paintEvent converts both stored
 * colours for the button's place on the screen and then draws the styled widget frame on top.
 */
#include "ui/widgets/BicolorButton.h"

#include "project/ColorManagement.h"
#include "ui/widgets/ColorExplorer.h"
#include "ui/widgets/DiagonalSwatch.h"

#include <QPainter>
#include <QStyleOption>

#include <cmath>

BicolorButton::BicolorButton(QWidget *parent)
    : QPushButton(parent)
{
    setStyleSheet(QStringLiteral("background-color: transparent;"));
}

void BicolorButton::setFirstColor(const QColor &color)
{
    m_firstColor = color;
    repaint();
}

void BicolorButton::setSecondColor(const QColor &color)
{
    m_secondColor = color;
    repaint();
}

void BicolorButton::paintEvent(QPaintEvent *event)
{
    const QRect r(1, 1, width() - 2, height() - 2);
    {
        QPainter painter(this);
        // The checkerboard lies under the swatch only: around an opaque colour none of it shows.
        painter.setClipRect(r);
        // Rounded up so that a partial tile covers the remainder: a swatch 28 pixels wide gets 6
        // columns, the last one cut by the clip.
        const int columns = static_cast<int>(std::ceil(r.width() / 5.0));
        const int rows = static_cast<int>(std::ceil(r.height() / 5.0));
        for (int i = 0; i < columns; ++i) {
            for (int j = 0; j < rows; ++j)
                painter.fillRect(r.left() + 5 * i, r.top() + 5 * j, 5, 5, (i + j) % 2 == 0 ? QColor(215, 212, 212) : QColor(Qt::white));
        }
        const QPoint displayPoint = mapToGlobal(QPoint(0, 0));
        const int intent = ColorExplorer::currentRenderingIntent();
        DiagonalSwatch::fill(painter, r, ColorManagement::toDisplayColor(m_firstColor, displayPoint, intent),
                             ColorManagement::toDisplayColor(m_secondColor, displayPoint, intent));
    }
    QStyleOption option;
    option.initFrom(this);
    QPainter framePainter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &framePainter, this);
    framePainter.end();
    // Skips QPushButton's own painting, which would draw the button's face and label over the
    // swatch.
    QWidget::paintEvent(event);
}
