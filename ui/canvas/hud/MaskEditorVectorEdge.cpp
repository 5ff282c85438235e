/*
 * Shows one segment of the path and turns hover and mouse events near it into a marker, a cursor
 * and signals. The editor supplies the path through setPath and the mode that sets the width of
 * the hit band. The bounding rectangle is derived from that band and cached until the path or the
 * mode changes.
 */
#include "ui/canvas/hud/MaskEditorVectorEdge.h"

#include "ui/canvas/hud/HandleStyle.h"
#include "ui/canvas/hud/MaskEditorVector.h"
#include "ui/dialogs/CursorUtilities.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>

namespace Hud {

MaskEditorVectorEdge::MaskEditorVectorEdge(MaskEditorVector *editor)
    : QGraphicsObject(editor)
    , m_editor(editor)
{
    m_marker = new QGraphicsEllipseItem(QRectF(-3, -3, 6, 6), this);
    m_marker->setBrush(handlePen(Highlight).color());
    m_marker->setPen(Qt::NoPen);
    m_marker->hide();
    setAcceptHoverEvents(true);
}

MaskEditorVectorEdge::~MaskEditorVectorEdge() = default;

bool MaskEditorVectorEdge::inBreakMode() const
{
    return m_editor->mode() == Project::Masks::VectorMask::Slice;
}

void MaskEditorVectorEdge::setPath(const QPainterPath &path)
{
    // Must come before the path changes, while boundingRect() still gives the old area, or the old
    // stroke could stay on screen.
    prepareGeometryChange();
    m_path = path;
    // A null rectangle marks the cache as stale; boundingRect() fills it again.
    m_boundingRect = QRectF();
    update();
}

void MaskEditorVectorEdge::modeChanged()
{
    prepareGeometryChange();
    m_boundingRect = QRectF();
}

QPainterPath MaskEditorVectorEdge::shape() const
{
    if (m_path.isEmpty())
        return m_path;
    QPainterPathStroker stroker;
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The width covers both sides of the line: the pointer may be 2.5 away in Draw mode and 10
    // away in the others.
    stroker.setWidth(m_editor->mode() == Project::Masks::VectorMask::AddPoints ? 5 : 20);
    QPainterPath stroke = stroker.createStroke(m_path);
    // The outline of a bent path can overlap itself; the default odd-even fill would leave holes
    // there.
    stroke.setFillRule(Qt::WindingFill);
    return stroke;
}

QRectF MaskEditorVectorEdge::boundingRect() const
{
    if (m_boundingRect.isNull())
        m_boundingRect = shape().controlPointRect();
    return m_boundingRect;
}

void MaskEditorVectorEdge::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    int style = Dotted;
    if (m_hovered)
        style = inBreakMode() ? Alert : Highlight;
    painter->setPen(handlePen(style));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(m_path);
}

void MaskEditorVectorEdge::placeMarker(const QPointF &scenePos)
{
    m_marker->setPos(mapFromScene(m_editor->nearestPointOnEdge(this, scenePos, true)));
}

void MaskEditorVectorEdge::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsObject::hoverEnterEvent(event);
    m_editor->hidePreview();
    m_hovered = true;
    update();
    if (inBreakMode()) {
        setCursor(CursorUtilities::cursor(CursorUtilities::MaskBreakPath));
        return;
    }
    placeMarker(event->scenePos());
    m_marker->show();
    setCursor(CursorUtilities::cursor(CursorUtilities::MaskAddPoint));
}

void MaskEditorVectorEdge::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsObject::hoverMoveEvent(event);
    if (!inBreakMode())
        placeMarker(event->scenePos());
}

void MaskEditorVectorEdge::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    QGraphicsObject::hoverLeaveEvent(event);
    m_hovered = false;
    m_marker->hide();
    update();
}

void MaskEditorVectorEdge::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Accepting the press makes this item the mouse grabber, so the moves and the release that
    // follow arrive here.
    event->accept();
    m_marker->hide();
    m_hovered = false;
    update();
    emit pressed(event->scenePos(), event->modifiers());
}

void MaskEditorVectorEdge::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    emit dragged(event->scenePos(), event->modifiers());
}

void MaskEditorVectorEdge::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // Unlike pressed and dragged, which carry scene positions, released carries a point on the
    // edge in the edge's own coordinates.
    const QPointF nearest = mapFromScene(m_editor->nearestPointOnEdge(this, event->scenePos(), true));
    emit released(this, nearest, event->modifiers());
}

} // namespace Hud
