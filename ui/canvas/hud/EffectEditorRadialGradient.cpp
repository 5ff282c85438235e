/*
 * Edits a radial gradient as an ellipse that shares the graphics item's position and rotation.
 * readValue() turns the stored percentages into geometry, handles and stops; value() makes the
 * reverse conversion for each push. A handle drag goes through handleMoved(), which changes a
 * radius or the rotation, pushes the value and has updateHandles() put everything back in place; a
 * drag of the gradient itself reaches itemChange(). updateHandles() places handles and stops with
 * geometry notifications off, so that this is not taken for a drag.
 */
#include "ui/canvas/hud/EffectEditorRadialGradient.h"

#include "app/Log.h"
#include "ui/canvas/hud/HandleStyle.h"
#include "ui/canvas/hud/LayerFrame.h"
#include "ui/canvas/hud/Scene.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QVector2D>

#include <algorithm>
#include <cmath>

namespace Hud {

EffectEditorRadialGradient::EffectEditorRadialGradient(Project::Effects::Effect *effect, Project::Layer *layer,
                                                       Scene *scene, QGraphicsItem *parent)
    : EffectEditorGradient(effect, layer, scene, parent)
{
    LOG_INFO("ui_hud") << QStringLiteral("EffectEditorRadialGradient::()") << effect;
    // Called in this constructor's body, not in the base class's, so that virtual calls made from
    // it reach the overrides here.
    bindProperty(EffectPropertyType::GradientEditorRadial);
}

EffectEditorRadialGradient::~EffectEditorRadialGradient() = default;

EffectEditorRadialGradientStop *EffectEditorRadialGradient::outerStop() const
{
    // Index 0 here and 4 in centreStop() follow the creation order in createHandles(). The casts
    // hold because only the Top and Center roles are created there as stops.
    return m_handles.isEmpty() ? nullptr : static_cast<EffectEditorRadialGradientStop *>(m_handles.at(0));
}

EffectEditorRadialGradientStop *EffectEditorRadialGradient::centreStop() const
{
    return m_handles.isEmpty() ? nullptr : static_cast<EffectEditorRadialGradientStop *>(m_handles.at(4));
}

void EffectEditorRadialGradient::applyGeometry(const QVariantMap &stored)
{
    prepareGeometryChange();
    const QSizeF size = scene() && layer()
        ? scene()->normalisedToSize(QVector2D(float(stored.value(QStringLiteral("width")).toDouble() * 0.01),
                                              float(stored.value(QStringLiteral("height")).toDouble() * 0.01)),
                                    layer())
        : QSizeF();
    const QSizeF scale = LayerFrame::scale(layer());
    // The item's transform already contains the layer's scale, so it is divided out here: a width
    // of 400 at scale 2 gives a local radius of 100, drawn 200 wide on each side.
    m_radiusX = size.width() * 0.5 / scale.width();
    m_radiusY = size.height() * 0.5 / scale.height();
    const QTransform transform = LayerFrame::transform(scene(), layer());
    setTransform(transform);
    setRotation(stored.value(QStringLiteral("rotation")).toDouble());
    const QPointF centre = sceneOfPercent(stored.value(QStringLiteral("center")), QStringLiteral("x"), QStringLiteral("y"));
    // The local origin lands at the position plus the transform's translation, so that translation
    // is taken off. For a centre at (300, 200) and a translation of (50, 20) the position is (250,
    // 180), and scenePos() gives the centre back to value().
    setPos(centre - QPointF(transform.dx(), transform.dy()));
}

void EffectEditorRadialGradient::createHandles()
{
    // Without ItemSendsScenePositionChanges, itemChange() would not hear that the gradient was
    // dragged.
    setFlags(ItemIsSelectable | ItemIsMovable | ItemSendsScenePositionChanges);
    setZValue(7000);
    using Handle = EffectEditorRadialGradientHandle;
    // The order is fixed: outerStop(), centreStop() and the users of handles() go by index.
    for (int role : {Handle::Top, Handle::Right, Handle::Bottom, Handle::Left, Handle::Center, Handle::Rotation}) {
        Handle *handle = nullptr;
        if (role == Handle::Top || role == Handle::Center) {
            auto *stop = new EffectEditorRadialGradientStop(Handle::Role(role), role == Handle::Top ? 1.0 : 0.0,
                                                            role == Handle::Top ? m_outerColor : m_centreColor, this);
            connectColor(stop);
            handle = stop;
        } else {
            handle = new Handle(Handle::Role(role), this);
        }
        // The centre does not report moves, since dragging from it moves the whole gradient
        // instead of changing its shape.
        if (role != Handle::Center) {
            connect(handle, &Handle::movedTo, this, [this, handle](QPointF point) { handleMoved(handle->role(), point); });
            connect(handle, &Handle::released, this, &EffectEditorRadialGradient::dragReleased);
        }
        m_handles.append(handle);
    }
    updateHandles();
}

// Colours the end stops from the first and last entries and rebuilds the intermediate stops from
// the others (from every entry when there are fewer than two).
void EffectEditorRadialGradient::applyStops(const QVariantList &entries)
{
    // Of four entries, 0 colours the centre, 3 the outer stop, and the range from 1 up to but
    // excluding 3 becomes intermediate stops. A single entry becomes an intermediate stop and
    // leaves the end colours as they are.
    const bool ends = entries.size() > 1;
    if (ends) {
        for (const auto &[stop, entry] : {std::make_pair(centreStop(), entries.first()), std::make_pair(outerStop(), entries.last())}) {
            // Loading a colour is not an edit, so no signal from setColor() may reach the editor.
            const QSignalBlocker blocker(stop);
            stop->setColor(stopColor(entry));
        }
    }
    replaceIntermediateStops(entries, ends ? 1 : 0, ends ? entries.size() - 1 : entries.size());
}

void EffectEditorRadialGradient::updateHandles()
{
    // Local y grows downwards, so the handle sits above the ellipse: a radius of 100 puts it at
    // -158.
    m_rotationHandlePos = QPointF(0.0, -(1.5 * m_radiusY) - 8.0);
    const double layerRotation = layer() ? layer()->rotation() : 0.0;
    const Project::Layer::FlipModes flips = layer() ? layer()->flips() : Project::Layer::FlipModes();
    // A mirrored layer reverses the sense of the gradient's rotation, so the flipped cases
    // subtract it. With the layer at 10 and the gradient at 30 degrees, the handles get 40
    // unflipped, 160 for a horizontal flip and 70 for a vertical one.
    double angle = layerRotation + rotation();
    if (flips & Project::Layer::FlipMode_Horizontal)
        angle = 180.0 - rotation() + layerRotation;
    else if (flips & Project::Layer::FlipMode_Vertical)
        angle = 90.0 - rotation() + layerRotation;
    using Handle = EffectEditorRadialGradientHandle;
    for (Handle *handle : qAsConst(m_handles)) {
        // With the flag off, Qt sends the handle no position notice, so placing it cannot come
        // back through handleMoved() and call this method again.
        handle->setFlag(ItemSendsGeometryChanges, false);
        switch (handle->role()) {
        case Handle::Top: handle->setPos(0.0, -m_radiusY); break;
        case Handle::Right: handle->setPos(m_radiusX, 0.0); break;
        case Handle::Bottom: handle->setPos(0.0, m_radiusY); break;
        case Handle::Left: handle->setPos(-m_radiusX, 0.0); break;
        case Handle::Rotation: handle->setPos(m_rotationHandlePos); break;
        default: handle->setPos(0.0, 0.0); break;
        }
        handle->setRotation(angle);
        handle->setFlag(ItemSendsGeometryChanges, true);
    }
    m_axis = QLineF(0.0, 0.0, 0.0, -m_radiusY);
    // The cached area belongs to the old axis; emptying it makes the next double-click rebuild it.
    m_doubleClickArea = QPainterPath();
    for (EffectEditorRadialGradientStop *stop : qAsConst(m_stops)) {
        stop->setRotation(angle);
        stop->setFlag(ItemSendsGeometryChanges, false);
        stop->setPos(axisPoint(stop->fraction()));
        stop->setFlag(ItemSendsGeometryChanges, true);
    }
}

void EffectEditorRadialGradient::handleMoved(EffectEditorRadialGradientHandle::Role role, const QPointF &handleScenePos)
{
    m_changing = true;
    // Local coordinates follow the gradient's own axes, so a radius is one coordinate however the
    // item is turned. Top dragged to local (12, -80) gives a vertical radius of 80, also when it
    // crosses the centre to (12, 80); updateHandles() then drops the 12.
    const QPointF local = mapFromScene(handleScenePos);
    prepareGeometryChange();
    switch (role) {
    case EffectEditorRadialGradientHandle::Top:
    case EffectEditorRadialGradientHandle::Bottom:
        m_radiusY = std::abs(local.y());
        break;
    case EffectEditorRadialGradientHandle::Right:
    case EffectEditorRadialGradientHandle::Left:
        m_radiusX = std::abs(local.x());
        break;
    case EffectEditorRadialGradientHandle::Rotation: {
        const double angle = LayerFrame::rotationTowards(scene(), layer(), scenePos(), handleScenePos);
        // Brings the angle into 0 up to 360: fmod() keeps the sign, so -90 needs the added 360 to
        // become 270, and the outer fmod() turns 450 back into 90.
        setRotation(std::fmod(std::fmod(angle, 360.0) + 360.0, 360.0));
        break;
    }
    default:
        break;
    }
    if (effect())
        valueChanging();
    updateHandles();
}

EffectEditorRadialGradientStop *EffectEditorRadialGradient::createIntermediateStop(double fraction, const QColor &color)
{
    auto *stop = new EffectEditorRadialGradientStop(EffectEditorRadialGradientHandle::Intermediate, fraction, color, this);
    // Off while placing, so that a stop built from a stored value does not report a move.
    stop->setFlag(ItemSendsGeometryChanges, false);
    stop->setPos(axisPoint(stop->fraction()));
    stop->setFlag(ItemSendsGeometryChanges, true);
    return stop;
}

// Pushed while still changing, so that the editor does not re-read its own final value.
void EffectEditorRadialGradient::dragReleased()
{
    valueChanged();
    m_changing = false;
}

void EffectEditorRadialGradient::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsObject::mouseMoveEvent(event);
    m_changing = true;
    m_moved = true;
}

QVariant EffectEditorRadialGradient::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // The first step of a drag moves the item before moved is set, so it pushes nothing.
    if (change == ItemScenePositionHasChanged && m_moved) {
        if (effect())
            valueChanging();
        updateHandles();
    }
    return EffectEditor::itemChange(change, value);
}

void EffectEditorRadialGradient::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    EffectEditorRadialGradientStop *centre = centreStop();
    if (centre && centre->contains(centre->mapFromScene(event->scenePos()))) {
        // The centre stop takes no presses, so that a drag from it moves the gradient; its
        // double-click reaches the editor and opens the centre colour rather than adding a stop.
        QGraphicsObject::mouseDoubleClickEvent(event);
        showColorPicker(centre, centre->scenePos(), centre->color());
        return;
    }
    if (!m_handles.isEmpty()) {
        if (m_doubleClickArea.isEmpty()) {
            QPainterPath axis;
            axis.moveTo(m_axis.p1());
            axis.lineTo(m_axis.p2());
            m_doubleClickArea = handleHitArea(axis, 10.0);
        }
        // The hit area is wider than the axis and can reach past its outer end, hence the cap at
        // 1.
        if (m_doubleClickArea.contains(event->pos()))
            addStop(std::min(1.0, fractionAt(event->pos())), m_newStopColor, false);
    }
    QGraphicsObject::mouseDoubleClickEvent(event);
}

QVariantMap EffectEditorRadialGradient::value() const
{
    const QSizeF scale = LayerFrame::scale(layer());
    // Undoes applyGeometry(): a local radius of 100 at scale 2 is a width of 400, and a normalised
    // width of 0.25 is stored as 25.
    const QVector2D normalisedSize = scene() && layer()
        ? scene()->sizeToNormalised(QSizeF(scale.width() * m_radiusX * 2.0, scale.height() * m_radiusY * 2.0), layer())
        : QVector2D();
    return QVariantMap{{QStringLiteral("center"), percentOfScene(scenePos(), QStringLiteral("x"), QStringLiteral("y"))},
                       {QStringLiteral("width"), double(normalisedSize.x() * 100.0f)},
                       {QStringLiteral("height"), double(normalisedSize.y() * 100.0f)},
                       {QStringLiteral("rotation"), rotation()},
                       {QStringLiteral("stops"), stopEntries(centreStop() ? centreStop()->color() : m_centreColor,
                                                             outerStop() ? outerStop()->color() : m_outerColor)}};
}

// The first value builds the handles; a later one moves them without their signals.
void EffectEditorRadialGradient::readValue(const QVariantMap &stored)
{
    if (m_handles.isEmpty()) {
        // The order matters: createHandles() places the handles by the radii set here, and
        // applyStops() needs the end stops that createHandles() makes.
        applyGeometry(stored);
        createHandles();
        applyStops(stored.value(QStringLiteral("stops")).toList());
        return;
    }
    for (EffectEditorRadialGradientHandle *handle : qAsConst(m_handles)) {
        handle->setFlag(ItemSendsGeometryChanges, false);
        handle->blockSignals(true);
    }
    prepareGeometryChange();
    applyGeometry(stored);
    applyStops(stored.value(QStringLiteral("stops")).toList());
    for (EffectEditorRadialGradientHandle *handle : qAsConst(m_handles)) {
        handle->setFlag(ItemSendsGeometryChanges, true);
        handle->blockSignals(false);
    }
    // applyGeometry() changes the radii but not m_axis, so stops rebuilt just above were placed
    // before the axis was renewed. This call renews it and moves handles and stops to match.
    updateHandles();
}

QPainterPath EffectEditorRadialGradient::shape() const
{
    QPainterPath path;
    // A flat ellipse gives an empty path, so the item takes no hits.
    if (m_radiusX == 0.0 || m_radiusY == 0.0)
        return path;
    path.addEllipse(QPointF(0.0, 0.0), m_radiusX, m_radiusY);
    return handleHitArea(path, 10.0);
}

QRectF EffectEditorRadialGradient::boundingRect() const
{
    // Grown by a radius on each side to make room for the line to the rotation handle: with a
    // vertical radius of 100 the top is at -200 or higher, and the line goes up to -158.
    return shape().controlPointRect().adjusted(-m_radiusX, -m_radiusY, m_radiusX, m_radiusY).normalized();
}

void EffectEditorRadialGradient::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_handles.isEmpty())
        return;
    painter->setPen(handlePen(Normal));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QPointF(0.0, 0.0), m_radiusX, m_radiusY);
    painter->drawLine(m_axis);
    // The line ends at the rotation handle's rim: its 8 screen units in local units. At a layer turned
    // by 90 or 270 degrees m22 is 0 and the line ends at the handle's centre.
    const double m22 = transform().m22();
    // With m22 at 2, 8 screen units are 4 local ones, so a line to a handle at -158 stops at -154.
    const double rim = std::abs(m22) > 1e-9 ? 8.0 / m22 : 0.0;
    painter->drawLine(QPointF(0.0, 0.0), m_rotationHandlePos + QPointF(0.0, rim));
}

} // namespace Hud
