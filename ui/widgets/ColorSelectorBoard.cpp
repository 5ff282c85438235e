/*
 * Paints the hue band and turns mouse input on it into signals. A press resets the gesture state,
 * each move emits the latest step with the axes it may act on, and the release ends as either a
 * drag or a click. The board changes no selection itself; it only reads the hue offset and range
 * from its owner.
 */
#include "ui/widgets/ColorSelectorBoard.h"

#include "ui/widgets/ColorSelector.h"
#include "ui/widgets/ColorSelectorRange.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

ColorSelectorBoard::ColorSelectorBoard(ColorSelector *owner, QGraphicsItem *parent)
    : QGraphicsObject(parent)
    , m_owner(owner)
{
    setFlag(ItemIsSelectable);
    setCursor(Qt::OpenHandCursor);
}

void ColorSelectorBoard::setRect(const QRectF &rect)
{
    // Must run before m_rect changes, because the scene still needs the old bounds.
    prepareGeometryChange();
    m_rect = rect;
}

QRectF ColorSelectorBoard::boundingRect() const
{
    return m_rect;
}

QPainterPath ColorSelectorBoard::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void ColorSelectorBoard::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const double w = m_rect.width();
    const double h = m_rect.height();
    painter->fillRect(m_rect, QColor(48, 48, 48, 255));
    // Also keeps x / w below from dividing zero by zero.
    if (w <= 0)
        return;
    const double offset = m_owner->hueOffset();
    for (int x = 0; x <= w; ++x) {
        double hue = x / w + offset;
        // Wraps around the colour circle: offset 0.7 at mid-width gives 1.2, drawn as hue 0.2. One
        // subtraction is enough while the offset stays within 0..1.
        if (hue > 1)
            hue -= 1;
        painter->setPen(QColor::fromHslF(hue, 1, 0.5, 1));
        painter->drawLine(QPointF(x, 0), QPointF(x, static_cast<int>(h)));
    }
    QLinearGradient fade(0, 0, 0, h);
    fade.setColorAt(0, QColor(255, 255, 255, 0));
    fade.setColorAt(1, QColor(255, 255, 255, 255));
    painter->setPen(Qt::NoPen);
    painter->fillRect(m_rect, fade);
}

void ColorSelectorBoard::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_moved = false;
    m_pressPosition = event->pos();
    m_moveInX = false;
    m_moveInY = false;
    // Decided once at the press, so a drag keeps its target even when the cursor crosses the
    // range's edge.
    m_moveRange = m_owner->range()->isUnderMouse();
    setCursor(Qt::ClosedHandCursor);
}

void ColorSelectorBoard::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF d = event->pos() - event->lastPos();
    // The first step picks the dominant axis, with ties going to y; a step of (3, 1) starts a move
    // in x only.
    if (!m_moveInX && !m_moveInY) {
        if (std::abs(d.x()) > std::abs(d.y()))
            m_moveInX = true;
        else
            m_moveInY = true;
    }
    // The other axis joins once the cursor is more than 10 units from the press point, and stays
    // on until the next press.
    if (std::abs(event->pos().y() - m_pressPosition.y()) > m_dragThreshold)
        m_moveInY = true;
    if (std::abs(event->pos().x() - m_pressPosition.x()) > m_dragThreshold)
        m_moveInX = true;
    m_moved = true;
    emit dragged(d, m_moveInX, m_moveInY, m_moveRange);
}

void ColorSelectorBoard::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    setCursor(Qt::OpenHandCursor);
    if (m_moved)
        emit released();
    else
        emit clicked(event->pos());
    m_moved = false;
}
