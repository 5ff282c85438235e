/*
 * Draws a small rounded outline and turns mouse events on it into two signals: movedTo with the
 * pointer's scene position during a drag, and released at its end. The m_moved flag links the two,
 * so a plain click emits neither.
 */
#include "ui/canvas/hud/EffectEditorHandle.h"

#include "ui/canvas/hud/HandleStyle.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

namespace Hud {

EffectEditorHandle::EffectEditorHandle(QGraphicsItem *owner, const QRectF &rect, double cornerRadius)
    : QGraphicsObject(owner)
    , m_rect(rect)
    , m_cornerRadius(cornerRadius)
{
    setZValue(7001);
}

EffectEditorHandle::~EffectEditorHandle() = default;

QRectF EffectEditorHandle::boundingRect() const
{
    // The pen is centred on the outline and paints partly outside m_rect; the margin keeps that
    // part within the repainted area.
    return m_rect.adjusted(-2, -2, 2, 2);
}

void EffectEditorHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(handlePen(Normal));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(m_rect, m_cornerRadius, m_cornerRadius, Qt::AbsoluteSize);
}

void EffectEditorHandle::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseMoveEvent(event);
    m_moved = true;
    emit movedTo(event->scenePos());
}

void EffectEditorHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    if (m_moved) {
        m_moved = false;
        emit released();
    }
}

} // namespace Hud
