#include "ui/widgets/RotationDial.h"

#include "ui/shell/StyleHelper.h"
#include "ui/widgets/WidgetResources.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTransform>
#include <QVariant>

RotationDial::RotationDial(QWidget *parent)
    : QDial(parent)
{
    StyleHelper::registerResources();
    registerWidgetResources();
    m_sourceImage = QPixmap(QStringLiteral(":/dial.png"));
    setProperty("type", "tldial");
    setWrapping(true);
}

int RotationDial::angleAt(const QPoint &point) const
{
    const QPointF centre = QRectF(rect()).center();
    const QLineF up(centre, QPointF(centre.x(), centre.y() - 5));
    const QLineF toPoint(centre, QPointF(point));
    return int(359.0 - up.angleTo(toPoint));
}

bool RotationDial::event(QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        event->ignore();
        return true;
    }
    return QDial::event(event);
}

void RotationDial::mousePressEvent(QMouseEvent *event)
{
    if (minimum() == maximum() || event->button() != Qt::LeftButton || (event->buttons() & ~Qt::LeftButton)) {
        event->ignore();
        return;
    }
    event->accept();
    setSliderPosition(angleAt(event->pos()));
    setSliderDown(true);
}

void RotationDial::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    event->accept();
    setSliderPosition(angleAt(event->pos()));
}

void RotationDial::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::NoButton) {
        event->ignore();
        return;
    }
    event->accept();
    setValue(angleAt(event->pos()));
    setSliderDown(false);
}

void RotationDial::paintEvent(QPaintEvent *event)
{
    const int w = event->rect().width();
    const int h = event->rect().height();
    bool sizeChanged = false;
    if (w != m_lastPaintedWidth || h != m_lastPaintedHeight) {
        if (w < h && m_sourceImage.width() >= w)
            m_scaledImage = m_sourceImage.scaledToWidth(w, Qt::SmoothTransformation);
        else if (w >= h && m_sourceImage.height() >= h)
            m_scaledImage = m_sourceImage.scaledToHeight(h, Qt::SmoothTransformation);
        m_turnedImage = m_scaledImage;
        m_lastPaintedWidth = w;
        m_lastPaintedHeight = h;
        sizeChanged = true;
    }
    if ((value() != m_lastPaintedValue || sizeChanged) && !m_scaledImage.isNull()) {
        const QPointF centre(m_scaledImage.width() / 2.0, m_scaledImage.height() / 2.0);
        QTransform transform;
        transform.translate(centre.x(), centre.y());
        transform.rotate(value(), Qt::ZAxis);
        transform.translate(-centre.x(), -centre.y());
        const QPixmap turned = m_scaledImage.transformed(transform, Qt::SmoothTransformation);
        const int x = int((turned.width() - m_scaledImage.width()) / 2.0);
        const int y = int((turned.height() - m_scaledImage.height()) / 2.0);
        m_turnedImage = turned.copy(x, y, m_scaledImage.width(), m_scaledImage.height());
        m_lastPaintedValue = value();
    }
    if (m_turnedImage.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHints(m_renderHints);
    painter.drawPixmap(int((w - m_scaledImage.width()) / 2.0), int((h - m_scaledImage.height()) / 2.0),
                       m_turnedImage);
}

void RotationDial::resizeEvent(QResizeEvent *event)
{
    QDial::resizeEvent(event);
    m_lastPaintedWidth = 0;
    m_lastPaintedHeight = 0;
}

void RotationDial::sliderChange(SliderChange change)
{
    // Wrapping bounds a value modulo the range's width, which is 0 for a single-value range; such a
    // dial cannot turn anyway, so it clamps instead.
    if (change == SliderRangeChange)
        setWrapping(minimum() != maximum());
    QDial::sliderChange(change);
}
