/*
 * Draws the dotted ring and turns a pointer position into a softness. The ring does not resize
 * itself: softnessAt measures against the mask outline, the editor's softnessChanged writes the
 * mask, and the editor's updateHandles sets the new rectangle. It is selectable so that it accepts
 * the press and receives the moves after it.
 */
#include "ui/canvas/hud/MaskEditorAreaSoftness.h"

#include "ui/canvas/hud/HandleStyle.h"
#include "ui/canvas/hud/MaskEditorArea.h"

#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QPainter>

namespace Hud {

MaskEditorAreaSoftness::MaskEditorAreaSoftness(MaskEditorArea *owner)
    : QGraphicsRectItem(owner)
    , m_owner(owner)
{
    setFlag(ItemIsSelectable);
    setZValue(5001);
}

MaskEditorAreaSoftness::~MaskEditorAreaSoftness() = default;

QPainterPath MaskEditorAreaSoftness::shape() const
{
    QPainterPath band;
    if (rect() == QRectF())
        return band;
    const double radius = m_owner->curvature() * 100.0;
    QPainterPath outer;
    // The band reaches 15 units to either side of the ring, so that the thin line is easy to
    // catch.
    outer.addRoundedRect(rect().adjusted(-15, -15, 15, 15), radius, radius, Qt::RelativeSize);
    QPainterPath inner;
    inner.addRoundedRect(rect().adjusted(15, 15, -15, -15), radius, radius, Qt::RelativeSize);
    return outer.subtracted(inner);
}

void MaskEditorAreaSoftness::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // At softness 0 the ring coincides with the mask outline and is not drawn, but its band can
    // still be dragged.
    if (rect().size() == m_owner->shapeRect().size())
        return;
    const double radius = m_owner->curvature() * 100.0;
    painter->setPen(handlePen(Dotted));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(rect(), radius, radius, Qt::RelativeSize);
}

double MaskEditorAreaSoftness::softnessAt(const QPointF &pos, bool *onOutline) const
{
    const QPointF outline = m_owner->pointOnOutline(pos, m_owner->shapeRect());
    *onOutline = !outline.isNull();
    if (!*onOutline)
        return 0.0;
    const double c = QLineF(QPointF(), outline).length();
    const double d = QLineF(QPointF(), pos).length();
    // The distance beyond the outline as a fraction of the outline's distance: outline at 100 and
    // pointer at 150 give 0.5; pointer at 80 gives -0.2, which softnessChanged raises to 0.
    return c > 0.0 ? (d - c) / c : 0.0;
}

void MaskEditorAreaSoftness::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsRectItem::mouseMoveEvent(event);
    bool onOutline = false;
    m_owner->softnessChanged(softnessAt(event->pos(), &onOutline), false);
}

void MaskEditorAreaSoftness::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsRectItem::mouseReleaseEvent(event);
    bool onOutline = false;
    // Computed in a statement of its own, because onOutline must be filled before it is passed on.
    const double softness = softnessAt(event->pos(), &onOutline);
    m_owner->softnessChanged(softness, onOutline);
}

} // namespace Hud
