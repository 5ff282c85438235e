#include "ui/widgets/CurvesEditorToneHandle.h"

#include "ui/widgets/CurvesEditor.h"
#include "ui/widgets/CurvesEditorGraphPoint.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

CurvesEditorToneHandle::CurvesEditorToneHandle(Role role, CurvesEditor *editor)
    : m_pen(QColor(219, 219, 219), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
    , m_editor(editor)
    , m_role(role)
{
    setFlag(ItemIsMovable);
    setFlag(ItemIsSelectable);
    setFlag(ItemSendsScenePositionChanges);
    setFlag(ItemSendsGeometryChanges);
}

QRectF CurvesEditorToneHandle::boundingRect() const
{
    return m_drawnRect.adjusted(-5, -5, 10, 10);
}

QPainterPath CurvesEditorToneHandle::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void CurvesEditorToneHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(m_pen);
    painter->setBrush(m_role == BlackPoint ? Qt::black : Qt::white);
    const QRectF r = m_drawnRect;
    const QPolygonF pentagon({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.top() + 4), r.bottomRight(),
                              r.bottomLeft(), QPointF(r.left(), r.top() + 4), QPointF(r.center().x(), r.top())});
    painter->drawPolygon(pentagon, Qt::OddEvenFill);
}

QVariant CurvesEditorToneHandle::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange && scene()) {
        const QPointF proposed = value.toPointF();
        const QList<CurvesEditorGraphPoint *> &points = m_editor->currentPoints();
        double left = 7;
        double right = scene()->sceneRect().width() - 5;
        if (m_role == BlackPoint && !points.isEmpty()) {
            int found = -1;
            for (int i = points.size() - 1; i >= 0; --i) {
                if (points.at(i)->x() < x()) {
                    found = i;
                    break;
                }
            }
            if (found >= 0)
                right = points.at(std::min(found + 1, static_cast<int>(points.size()) - 1))->x() - 5;
            else
                right = points.at(std::min(1, static_cast<int>(points.size()) - 1))->x() - 5;
        } else if (m_role == WhitePoint && !points.isEmpty()) {
            int found = -1;
            for (int i = 0; i < points.size(); ++i) {
                if (points.at(i)->x() > x()) {
                    found = i;
                    break;
                }
            }
            if (found >= 0)
                left = points.at(std::max(found - 1, 0))->x() + 5;
            else
                left = points.at(std::max(static_cast<int>(points.size()) - 2, 0))->x() + 5;
        }
        return QPointF(std::max(left, std::min(right, proposed.x())), y());
    }
    if (change == ItemPositionHasChanged)
        emit movedTo(m_role, value.toPointF());
    return QGraphicsObject::itemChange(change, value);
}

void CurvesEditorToneHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    emit released();
}

void CurvesEditorToneHandle::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseDoubleClickEvent(event);
    const double handleY = static_cast<int>(scene()->sceneRect().height() - 15);
    if (m_role == BlackPoint)
        setPos(7, handleY);
    else
        setPos(scene()->sceneRect().width() - 5, handleY);
}
