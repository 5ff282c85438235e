/*
 * Turns a picture of a knob to the slider's value and lets the mouse set that value by direction
 * from the centre. The mouse handlers replace QDial's own: press and move set the slider position,
 * release sets the final value, and all three get it from angleAt. Painting keeps two cached
 * pixmaps, one scaled to the size and one turned from it, so a repaint with nothing changed only
 * draws.
 */
#include "ui/widgets/RotationDial.h"

#include "ui/shell/StyleHelper.h"
#include "ui/widgets/HighDpiPixmap.h"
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
    setProperty("type", "tldial");
    setWrapping(true);
}

// Measures clockwise from straight up. angleTo counts counter-clockwise, so subtracting it from
// 359 reverses the sense: a point to the right of the centre measures 270 and gives 89, one to the
// left measures 90 and gives 269. The result stays within 0 to 359.
int RotationDial::angleAt(const QPoint &point) const
{
    // Taken as QRectF because QRect::center() rounds to whole pixels; a width of 25 gives 12.5
    // here.
    const QPointF centre = QRectF(rect()).center();
    const QLineF up(centre, QPointF(centre.x(), centre.y() - 5));
    const QLineF toPoint(centre, QPointF(point));
    return int(359.0 - up.angleTo(toPoint));
}

bool RotationDial::event(QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        // Ignored yet reported as handled, so QDial does not turn the knob and the wheel goes on
        // to the parent, which may scroll.
        event->ignore();
        return true;
    }
    return QDial::event(event);
}

void RotationDial::mousePressEvent(QMouseEvent *event)
{
    // A dial with a single value cannot turn, and a press while another button is held does not
    // start a drag.
    if (minimum() == maximum() || event->button() != Qt::LeftButton || (event->buttons() & ~Qt::LeftButton)) {
        event->ignore();
        return;
    }
    event->accept();
    // Set before the slider counts as down, so the jump to the pressed point emits no sliderMoved;
    // that signal belongs to the drag that follows.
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
    // buttons() no longer includes the button just released, so NoButton means that no other is
    // held.
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::NoButton) {
        event->ignore();
        return;
    }
    event->accept();
    // The value is final before setSliderDown(false) emits sliderReleased, so a slot on that
    // signal reads the new angle.
    setValue(angleAt(event->pos()));
    setSliderDown(false);
}

void RotationDial::paintEvent(QPaintEvent *event)
{
    const int w = event->rect().width();
    const int h = event->rect().height();
    const qreal ratio = devicePixelRatioF();
    bool sizeChanged = false;
    if (w != m_lastPaintedWidth || h != m_lastPaintedHeight || ratio != m_lastPaintedRatio) {
        // Scaled in device pixels, so that the knob keeps its logical size and the screen's sharpness.
        const QPixmap source = highDpiPixmap(QStringLiteral(":/dial.png"), ratio);
        const int deviceWidth = qRound(w * ratio);
        const int deviceHeight = qRound(h * ratio);
        QPixmap scaled;
        // The picture is fitted to the shorter side and only ever scaled down; a source too small
        // for that leaves the earlier scaled picture in use.
        if (w < h && source.width() >= deviceWidth)
            scaled = source.scaledToWidth(deviceWidth, Qt::SmoothTransformation);
        else if (w >= h && source.height() >= deviceHeight)
            scaled = source.scaledToHeight(deviceHeight, Qt::SmoothTransformation);
        if (!scaled.isNull()) {
            scaled.setDevicePixelRatio(ratio);
            m_scaledImage = scaled;
        }
        m_turnedImage = m_scaledImage;
        m_lastPaintedWidth = w;
        m_lastPaintedHeight = h;
        m_lastPaintedRatio = ratio;
        sizeChanged = true;
    }
    if ((value() != m_lastPaintedValue || sizeChanged) && !m_scaledImage.isNull()) {
        const QPointF centre(m_scaledImage.width() / 2.0, m_scaledImage.height() / 2.0);
        QTransform transform;
        transform.translate(centre.x(), centre.y());
        transform.rotate(value(), Qt::ZAxis);
        transform.translate(-centre.x(), -centre.y());
        const QPixmap turned = m_scaledImage.transformed(transform, Qt::SmoothTransformation);
        // Turning enlarges the pixmap to the bounds of the rotated square: 40 pixels at 45 degrees
        // become about 57. Cutting the middle 40 out again, from offset 8, keeps the knob from
        // growing and shifting as it turns.
        const int x = int((turned.width() - m_scaledImage.width()) / 2.0);
        const int y = int((turned.height() - m_scaledImage.height()) / 2.0);
        m_turnedImage = turned.copy(x, y, m_scaledImage.width(), m_scaledImage.height());
        m_turnedImage.setDevicePixelRatio(m_scaledImage.devicePixelRatioF());
        m_lastPaintedValue = value();
    }
    if (m_turnedImage.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHints(m_renderHints);
    const QSize shown = logicalSize(m_scaledImage);
    painter.drawPixmap(int((w - shown.width()) / 2.0), int((h - shown.height()) / 2.0), m_turnedImage);
}

void RotationDial::resizeEvent(QResizeEvent *event)
{
    QDial::resizeEvent(event);
    // No painted area has width 0, so the next paint is sure to scale the picture again.
    m_lastPaintedWidth = 0;
    m_lastPaintedHeight = 0;
}

// Follows each change of range: 0 to 0 switches wrapping off, and a later 0 to 360 switches it on
// again.
void RotationDial::sliderChange(SliderChange change)
{
    // Wrapping bounds a value modulo the range's width, which is 0 for a single-value range; such a
    // dial cannot turn anyway, so it clamps instead.
    if (change == SliderRangeChange)
        setWrapping(minimum() != maximum());
    QDial::sliderChange(change);
}
