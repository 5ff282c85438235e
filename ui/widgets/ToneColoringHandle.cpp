/*
 * Turns mouse actions on a handle into calls on the editor. A drag passes through itemChange
 * twice, first to be kept inside the scene and then to be reported as moved; release and
 * double-click are forwarded after the base class has handled them.
 */
#include "ui/widgets/ToneColoringHandle.h"

#include "ui/widgets/ToneColoringEditor.h"

#include <QBrush>
#include <QGraphicsScene>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>

ToneColoringHandle::ToneColoringHandle(Role role, double x, double y, double width, double height,
                                       ToneColoringEditor *editor, QGraphicsItem *parent)
    : QGraphicsEllipseItem(x, y, width, height, parent)
    , m_editor(editor)
    , m_role(role)
{
    setPen(QPen(QColor(219, 219, 219), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    switch (role) {
    case Global: {
        // The radius of 10 matches the 20-wide ellipse the editor gives this role: clear in the
        // middle, whitest at the rim.
        QRadialGradient glow(QPointF(0, 0), 10.0);
        glow.setColorAt(0.0, QColor(255, 255, 255, 0));
        glow.setColorAt(1.0, QColor(255, 255, 255, 140));
        setBrush(glow);
        break;
    }
    case Highlights:
        setBrush(Qt::white);
        break;
    case Midtones:
        setBrush(QColor(119, 119, 119));
        break;
    case Shadows:
        setBrush(Qt::black);
        break;
    }
    setFlags(ItemIsMovable | ItemSendsScenePositionChanges);
}

// Reaches beyond the ellipse, and shape() uses the same rectangle, so a 10-wide handle can be
// grabbed within 25 by 25.
QRectF ToneColoringHandle::boundingRect() const
{
    return rect().adjusted(-5.0, -5.0, 10.0, 10.0);
}

QPainterPath ToneColoringHandle::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void ToneColoringHandle::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsEllipseItem::mouseReleaseEvent(event);
    m_editor->handleReleased();
}

void ToneColoringHandle::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsEllipseItem::mouseDoubleClickEvent(event);
    m_editor->handleReset(m_role);
}

QVariant ToneColoringHandle::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Clamps the proposed position before it takes effect: in a scene 300 wide, x 320 becomes 300.
    // Outside a scene there is nothing to clamp to.
    if (change == ItemPositionChange && scene()) {
        const QRectF area = scene()->sceneRect();
        const QPointF p = value.toPointF();
        return QPointF(std::max(0.0, std::min(area.width(), p.x())), std::max(0.0, std::min(area.height(), p.y())));
    }
    if (change == ItemPositionHasChanged)
        m_editor->handleMoved(m_role, value.toPointF());
    return QGraphicsEllipseItem::itemChange(change, value);
}
