/*
 * Draws an area mask as a rounded rectangle centred on the item's origin and turns drags into undo
 * commands. updateFromModel copies the mask into cached item units, from which updateControlPoints
 * and updateHandles place the handles and the ring. Drags of these come back through handleMoved
 * and softnessChanged, drags of the body through itemChange, and they meet in push, which writes
 * the mask and leaves the cache alone. The mask's renderChanged signal then refreshes the cache,
 * except while the body is being dragged.
 */
#include "ui/canvas/hud/MaskEditorArea.h"

#include "app/Log.h"
#include "project/commands/MaskPropertyChange.h"
#include "ui/canvas/hud/HandleStyle.h"
#include "ui/canvas/hud/LayerFrame.h"
#include "ui/canvas/hud/MaskEditorAreaHandle.h"
#include "ui/canvas/hud/MaskEditorAreaSoftness.h"
#include "ui/canvas/hud/Scene.h"

#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QPainter>
#include <QPainterPathStroker>
#include <QUndoStack>
#include <QVector2D>
#include <QtMath>

#include <cmath>

namespace Hud {

// The first updateFromModel runs before the ring and the handles exist, so it sets only the
// geometry; the update calls further down place the children.
MaskEditorArea::MaskEditorArea(Project::Masks::Mask *mask, Project::Layer *layer, Scene *scene, QGraphicsItem *parent)
    : MaskEditor(mask, layer, scene, parent)
    , m_areaMask(qobject_cast<Project::Masks::AreaMask *>(mask))
{
    LOG_INFO("ui_hud") << QStringLiteral("MaskEditorShape::()") << (mask ? mask->property("name").toString() : QString());
    updateFromModel(true);
    setFlags(ItemIsSelectable | ItemIsMovable | ItemSendsScenePositionChanges);
    setZValue(5000);
    m_softnessRing = new MaskEditorAreaSoftness(this);
    for (int role = MaskEditorAreaHandle::Top; role <= MaskEditorAreaHandle::Softness; ++role) {
        auto *handle = new MaskEditorAreaHandle(this, role);
        if (role != MaskEditorAreaHandle::Center && role != MaskEditorAreaHandle::Softness)
            connect(handle, &MaskEditorAreaHandle::movedTo, this, &MaskEditorArea::handleMoved);
        m_handles.append(handle);
    }
    updateControlPoints();
    updateHandles();
    if (m_areaMask)
        connect(m_areaMask, &Project::Masks::Mask::renderChanged, this, [this] { updateFromModel(false); });
}

MaskEditorArea::~MaskEditorArea() = default;

// The softness is the growth as a fraction of the full side: width 200 at 0.5 gives 300. The
// ring's softnessAt is the inverse.
QRectF MaskEditorArea::softnessRect() const
{
    const double w = m_width * (1.0 + m_softness);
    const double h = m_height * (1.0 + m_softness);
    return QRectF(-w / 2.0, -h / 2.0, w, h);
}

void MaskEditorArea::updateFromModel(bool init)
{
    // While the body is dragged the item leads and the mask follows, so a signal caused by the
    // drag's own command must not reposition it.
    if (interacting() || !m_areaMask || !layer() || !scene())
        return;
    if (!init)
        prepareGeometryChange();
    const QSizeF scale = LayerFrame::scale(layer());
    const QSizeF size = scene()->normalisedToSize(QVector2D(float(m_areaMask->size().width()), float(m_areaMask->size().height())), layer());
    // The cached size has the layer scale divided out; handleMoved multiplies it back in before
    // normalising. An invalid size becomes 0, for which shape returns an empty path.
    m_width = size.isValid() ? size.width() / scale.width() : 0.0;
    m_height = size.isValid() ? size.height() / scale.height() : 0.0;
    m_curvature = m_areaMask->curvature();
    m_softness = m_areaMask->softness();

    QTransform transform = LayerFrame::transform(scene(), layer());
    transform.rotate(m_areaMask->rotation(), Qt::ZAxis);
    setTransform(transform);
    const QPointF centre = scene()->normalisedToScene(QVector2D(m_areaMask->center()), layer());
    // The transform brings a translation of its own, taken off here so that the item's origin
    // lands on the mask centre: translation (100, 50) and centre (400, 300) give position (300,
    // 250).
    setPos(centre - QPointF(transform.dx(), transform.dy()));
    if (!init) {
        updateControlPoints();
        updateHandles();
        prepareGeometryChange();
    }
}

void MaskEditorArea::updateControlPoints()
{
    const double angle = qDegreesToRadians(225.0);
    // 225 degrees points to the upper left, as y runs downwards. The guide runs from the corner
    // (curvature 0) to the inscribed ellipse (curvature 1); for 200 by 100 that is (-100, -50) to
    // about (-70.7, -35.4).
    m_guideEnd = QPointF(std::cos(angle) * m_width / 2.0, std::sin(angle) * m_height / 2.0);
    m_guideStart = QPointF(-m_width / 2.0, -m_height / 2.0);
    // A tall shape keeps the rotation handle inside, a lower one has it 30 beyond the top edge:
    // height 400 puts it 100 above the centre, height 200 puts it 130 above.
    const int offset = m_height > 300.0 ? int(m_height * 0.25) : int(m_height * 0.5 + 30.0);
    m_rotationHandlePos = QPointF(0.0, -offset);
}

void MaskEditorArea::updateHandles()
{
    if (!m_softnessRing)
        return;
    m_softnessRing->setRect(softnessRect());
    // The handles ignore inherited transformations, so the turn of layer and mask has to be set on
    // them directly.
    const double rotation = (layer() ? layer()->rotation() : 0.0) + (m_areaMask ? m_areaMask->rotation() : 0.0);
    for (MaskEditorAreaHandle *handle : qAsConst(m_handles)) {
        QPointF position;
        switch (handle->role()) {
        case MaskEditorAreaHandle::Top:
            position = QPointF(0.0, -m_height / 2.0);
            break;
        case MaskEditorAreaHandle::Right:
            position = QPointF(m_width / 2.0, 0.0);
            break;
        case MaskEditorAreaHandle::Bottom:
            position = QPointF(0.0, m_height / 2.0);
            break;
        case MaskEditorAreaHandle::Left:
            position = QPointF(-m_width / 2.0, 0.0);
            break;
        case MaskEditorAreaHandle::Curvature: {
            QLineF guide(m_guideStart, m_guideEnd);
            guide.setLength(guide.length() * m_curvature);
            position = guide.p2();
            break;
        }
        case MaskEditorAreaHandle::Rotation:
            position = m_rotationHandlePos;
            break;
        case MaskEditorAreaHandle::Softness:
            position = pointOnOutline(QPointF(10.0 * m_width, -10.0 * m_height), softnessRect());
            break;
        default:
            break;
        }
        handle->setFlag(ItemSendsGeometryChanges, false);
        handle->setPos(position);
        handle->setRotation(rotation);
        handle->setFlag(ItemSendsGeometryChanges, true);
    }
}

// Casts a ray from the centre to a straight edge, then pulls the hit onto the corner ellipse if it
// falls within a rounded corner. A point at the centre has no direction and gives a null point,
// which softnessAt reads as no outline.
QPointF MaskEditorArea::pointOnOutline(const QPointF &point, const QRectF &rect) const
{
    QLineF ray(rect.center(), point);
    const double diagonal = QLineF(rect.bottomLeft(), rect.topRight()).length();
    if (ray.length() < diagonal) {
        if (ray.length() <= 0.0)
            return QPointF();
        // A ray as long as the diagonal is sure to reach an edge. Scaling point itself relies on
        // the rectangle being centred on the origin, as shapeRect and softnessRect are.
        ray = QLineF(rect.center(), point * (diagonal / ray.length()));
    }
    const QLineF edges[4] = {QLineF(rect.topLeft(), rect.topRight()), QLineF(rect.topRight(), rect.bottomRight()),
                             QLineF(rect.bottomRight(), rect.bottomLeft()), QLineF(rect.bottomLeft(), rect.topLeft())};
    QPointF hit;
    int edge = -1;
    for (int i = 0; i < 4; ++i) {
        if (ray.intersects(edges[i], &hit) == QLineF::BoundedIntersection) {
            edge = i;
            break;
        }
    }
    if (edge < 0)
        return QPointF();
    if (int(m_curvature * 100.0) == 0)
        return hit;
    // Fractions of the half sides, to match Qt::RelativeSize in roundedPath and paint.
    const double rw = rect.width() / 2.0 * m_curvature;
    const double rh = rect.height() / 2.0 * m_curvature;
    QPointF corner;
    bool inCorner = false;
    if (edge == 0 || edge == 2) {
        if (hit.x() <= rect.left() + rw || hit.x() >= rect.right() - rw) {
            inCorner = true;
            corner = QPointF(hit.x() <= rect.left() + rw ? rect.left() + rw : rect.right() - rw,
                             edge == 0 ? rect.top() + rh : rect.bottom() - rh);
        }
    } else if (hit.y() <= rect.top() + rh || hit.y() >= rect.bottom() - rh) {
        inCorner = true;
        corner = QPointF(edge == 3 ? rect.left() + rw : rect.right() - rw,
                         hit.y() <= rect.top() + rh ? rect.top() + rh : rect.bottom() - rh);
    }
    if (!inCorner)
        return hit;
    const QPointF d = hit - corner;
    // Scales d, taken from the corner ellipse's centre, onto that ellipse. For 200 by 100 at
    // curvature 1 the hit (100, -50) has its corner centre at (0, 0), the factor is about 0.707
    // and the result (70.7, -35.4).
    const double denominator = std::sqrt(d.x() * d.x() * rh * rh + d.y() * d.y() * rw * rw);
    if (denominator <= 0.0)
        return hit;
    return corner + d * (rw * rh / denominator);
}

// The undo stack takes ownership of the command and runs its redo at once. A body drag passes
// closing as false until the release, which passes true.
void MaskEditorArea::push(const QString &property, const QVariant &value, bool closing)
{
    // A mask gone under the editor gets no command.
    if (!m_areaMask || !scene() || !scene()->project())
        return;
    scene()->project()->undoStack()->push(new Project::Commands::MaskPropertyChange(m_areaMask, property, value, closing));
}

void MaskEditorArea::handleMoved(int role, QPointF scenePos, Qt::KeyboardModifiers modifiers)
{
    if (!m_areaMask || !layer() || !scene())
        return;
    const QSizeF scale = LayerFrame::scale(layer());
    switch (role) {
    case MaskEditorAreaHandle::Top:
    case MaskEditorAreaHandle::Right:
    case MaskEditorAreaHandle::Bottom:
    case MaskEditorAreaHandle::Left: {
        const QPointF local = mapFromScene(scenePos);
        const QPointF p(local.x() * scale.width(), local.y() * scale.height());
        const double width = scale.width() * m_width;
        const double height = scale.height() * m_height;
        QSizeF size;
        if (role == MaskEditorAreaHandle::Right || role == MaskEditorAreaHandle::Left) {
            // The shape stays centred, so a side's distance from the centre counts twice. With
            // Shift the other dimension changes by the same amount: 200 by 100 at scale 1 with the
            // right side pulled to 120 gives 240 by 140.
            const double w = 2.0 * std::fabs(p.x());
            size = QSizeF(w, (modifiers & Qt::ShiftModifier) ? height - (width - w) : height);
        } else {
            const double h = 2.0 * std::fabs(p.y());
            size = QSizeF((modifiers & Qt::ShiftModifier) ? width - (height - h) : width, h);
        }
        const QVector2D normalised = scene()->sizeToNormalised(size, layer());
        push(QStringLiteral("size"), QSizeF(normalised.x(), normalised.y()), false);
        break;
    }
    case MaskEditorAreaHandle::Curvature: {
        const QPointF local = mapFromScene(scenePos);
        const double length = QLineF(m_guideStart, m_guideEnd).length();
        if (length > 0.0)
            push(QStringLiteral("curvature"), QLineF(m_guideStart, local).length() / length, false);
        break;
    }
    case MaskEditorAreaHandle::Rotation: {
        const double rotation = LayerFrame::rotationTowards(scene(), layer(), this->scenePos(), scenePos);
        push(QStringLiteral("rotation"), rotation, false);
        break;
    }
    default:
        break;
    }
}

void MaskEditorArea::softnessChanged(double softness, bool stopMerging)
{
    // Kept within 0 to 10; a pointer inside the outline yields a negative value, which becomes 0.
    push(QStringLiteral("softness"), softness > 10.0 ? 10.0 : (softness > 0.0 ? softness : 0.0), stopMerging);
}

QPainterPath MaskEditorArea::roundedPath(const QRectF &rect) const
{
    QPainterPath path;
    path.addRoundedRect(rect, m_curvature * 100.0, m_curvature * 100.0, Qt::RelativeSize);
    return path;
}

QPainterPath MaskEditorArea::shape() const
{
    if (m_width == 0.0 || m_height == 0.0)
        return QPainterPath();
    const QPainterPath path = roundedPath(shapeRect());
    const QPen pen = handlePen(Normal);
    QPainterPathStroker stroker;
    stroker.setWidth(pen.widthF() * 8.0);
    stroker.setCapStyle(pen.capStyle());
    stroker.setJoinStyle(pen.joinStyle());
    stroker.setMiterLimit(pen.miterLimit());
    return path.united(stroker.createStroke(path));
}

QRectF MaskEditorArea::boundingRect() const
{
    // The children are included because the line to the rotation handle, drawn by paint, can end
    // outside the rectangle.
    return childrenBoundingRect() | shapeRect();
}

void MaskEditorArea::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(handlePen(Normal));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(shapeRect(), m_curvature * 100.0, m_curvature * 100.0, Qt::RelativeSize);
    painter->drawLine(QPointF(0, 0), m_rotationHandlePos);
}

void MaskEditorArea::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseMoveEvent(event);
    // From here on updateFromModel holds still, and m_centerMoved lets itemChange write the
    // centre.
    setInteracting(true);
    m_centerMoved = true;
}

QVariant MaskEditorArea::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // m_centerMoved tells a drag from the setPos in updateFromModel, which must not be written
    // back. The position has already changed at this point, so mapping the origin gives the new
    // centre.
    if (change == ItemPositionHasChanged && m_centerMoved && scene() && layer())
        push(QStringLiteral("center"), scene()->sceneToNormalised(mapToScene(QPointF(0, 0)), layer()).toPointF(), false);
    return QGraphicsObject::itemChange(change, value);
}

void MaskEditorArea::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseReleaseEvent(event);
    // The mask's own centre is pushed once more to close the drag; a plain click pushes nothing.
    // Interaction ends last, so this command does not reposition the item either.
    if (m_centerMoved) {
        m_centerMoved = false;
        if (m_areaMask)
            push(QStringLiteral("center"), m_areaMask->center(), true);
    }
    setInteracting(false);
}

} // namespace Hud
