#include "ui/widgets/LevelsEditorHandle.h"

#include "ui/widgets/LevelsEditor.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>

LevelsEditorHandle::LevelsEditorHandle(Role role, LevelsEditor *editor)
    : m_editor(editor)
    , m_role(role)
{
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsScenePositionChanges);
}

QRectF LevelsEditorHandle::boundingRect() const
{
    return m_rect.adjusted(-5.0, -5.0, 10.0, 10.0);
}

QPainterPath LevelsEditorHandle::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void LevelsEditorHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(m_pen);
    switch (m_role) {
    case InputWhite:
    case OutputWhite:
        painter->setBrush(Qt::white);
        break;
    case InputBlack:
    case OutputBlack:
        painter->setBrush(Qt::black);
        break;
    case Gamma:
        painter->setBrush(QColor(124, 124, 124));
        break;
    }
    QPolygonF polygon;
    if (m_role == InputWhite || m_role == InputBlack || m_role == Gamma)
        polygon << QPointF(0, -4.5) << QPointF(4, -0.5) << QPointF(4, 4.5) << QPointF(-4, 4.5) << QPointF(-4, -0.5)
                << QPointF(0, -4.5);
    else
        polygon << QPointF(-4, -4.5) << QPointF(4, -4.5) << QPointF(4, 0.5) << QPointF(0, 4.5) << QPointF(-4, 0.5)
                << QPointF(-4, -4.5);
    painter->drawPolygon(polygon, Qt::OddEvenFill);
}

void LevelsEditorHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    emit released();
}

void LevelsEditorHandle::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseDoubleClickEvent(event);
    const double width = m_editor->sceneWidth();
    double x = 5.0;
    if (m_role == InputWhite || m_role == OutputWhite)
        x = width - 5.0;
    else if (m_role == Gamma)
        x = width / 2.0;
    setPos(x, pos().y());
}

QVariant LevelsEditorHandle::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange) {
        const double width = m_editor->sceneWidth();
        double lower = 5.0;
        double upper = width - 5.0;
        switch (m_role) {
        case InputWhite:
            lower = m_editor->handleX(Gamma) + 5.0;
            break;
        case InputBlack:
            upper = m_editor->handleX(Gamma) - 5.0;
            break;
        case Gamma:
            lower = m_editor->handleX(InputBlack) + 5.0;
            upper = m_editor->handleX(InputWhite) - 5.0;
            break;
        case OutputWhite:
            lower = m_editor->handleX(OutputBlack) + 5.0;
            break;
        case OutputBlack:
            upper = m_editor->handleX(OutputWhite) - 5.0;
            break;
        }
        const QPointF proposed = value.toPointF();
        // Lower bound wins when the neighbours leave no room, as the handle then cannot move at all.
        return QPointF(std::max(lower, std::min(upper, proposed.x())), pos().y());
    }
    if (change == ItemPositionHasChanged)
        emit movedTo(m_role, value.toPointF());
    return QGraphicsObject::itemChange(change, value);
}
