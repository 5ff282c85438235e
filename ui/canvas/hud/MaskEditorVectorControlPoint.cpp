/*
 * Draws the small dot at the end of a control line and gives it a hit rectangle that depends on
 * the editor's mode.
 */
#include "ui/canvas/hud/MaskEditorVectorControlPoint.h"

#include "ui/canvas/hud/HandleStyle.h"
#include "ui/canvas/hud/MaskEditorVector.h"
#include "ui/canvas/hud/MaskEditorVectorHandle.h"

#include <QPainter>

namespace Hud {

MaskEditorVectorControlPoint::MaskEditorVectorControlPoint(MaskEditorVectorHandle *handle)
    : QGraphicsObject(handle)
    , m_handle(handle)
{
    setAcceptHoverEvents(true);
    // Stacks the dot above the handle's control lines, which are its siblings at the default z
    // value of 0.
    setZValue(5002);
}

QRectF MaskEditorVectorControlPoint::boundingRect() const
{
    // Easier to catch outside Draw mode, where a click cannot add a point by mistake.
    if (m_handle->editor()->mode() == Project::Masks::VectorMask::AddPoints)
        return m_rect;
    // The 4 by 4 dot becomes a 16 by 16 target.
    return m_rect.adjusted(-6, -6, 6, 6);
}

void MaskEditorVectorControlPoint::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QPen pen = handlePen(m_active ? Highlight : Normal);
    painter->setPen(pen);
    painter->setBrush(pen.color());
    painter->drawEllipse(m_rect);
}

void MaskEditorVectorControlPoint::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

} // namespace Hud
