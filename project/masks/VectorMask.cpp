/*
 * Keeps a mask outline as a list of points and turns it into a painter path for the renderer.
 * Positions are normalised and scaled to pixels in path(), which caches its result for one size;
 * every change to the points must therefore call dropCachedPath. Edits come in through the
 * setters, while setProperties, reset and fromJson reach the members through the hooks that Mask
 * calls. Points get new ids when they are rebuilt from a map or from JSON, so ids and selections
 * do not outlive either.
 */
#include "project/masks/VectorMask.h"

#include <QDataStream>
#include <QJsonArray>
#include <QJsonValue>
#include <QLineF>
#include <QSignalBlocker>

#include <cfloat>

namespace Project {
namespace Masks {

// Called by every constructor, but the static initialiser runs the lambda once. QVariant can
// stream a custom type only after its stream operators are registered, and the clipboard writer of
// Mask streams property values as QVariant.
static void vectorMaskRegisterTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<ProjectVectorMaskPoint>("ProjectVectorMaskPoint");
        qRegisterMetaTypeStreamOperators<ProjectVectorMaskPoint>("ProjectVectorMaskPoint");
        qRegisterMetaType<QList<ProjectVectorMaskPoint>>("QList<ProjectVectorMaskPoint>");
        qRegisterMetaTypeStreamOperators<QList<ProjectVectorMaskPoint>>("QList<ProjectVectorMaskPoint>");
        qRegisterMetaType<QList<QUuid>>("QList<QUuid>");
        return true;
    }();
    Q_UNUSED(registered)
}

// The keys must match those read in applyTypeProperties. Id and selection are left out, so a point
// restored from this map has a fresh id and is not selected.
static QVariantMap vectorMaskPointToMap(const ProjectVectorMaskPoint &point)
{
    QVariantMap map;
    map.insert(QStringLiteral("type"), ProjectVectorMaskPoint::typeName(point.type));
    map.insert(QStringLiteral("point"), point.point);
    map.insert(QStringLiteral("controlPoint1"), point.controlPoint1);
    map.insert(QStringLiteral("controlPoint2"), point.controlPoint2);
    return map;
}

VectorMask::VectorMask(QObject *parent)
    : InvertibleMask(parent)
{
    vectorMaskRegisterTypes();
    setDefaultName();
}

// Keeps the first maximumPointCount points and drops the rest. There is no comparison with the old
// list, so renderChanged goes out on every call.
void VectorMask::setPoints(const QList<ProjectVectorMaskPoint> &points)
{
    m_points = points.mid(0, maximumPointCount);
    dropCachedPath();
    emit renderChanged();
}

void VectorMask::setClosed(bool closed)
{
    if (m_closed == closed)
        return;
    m_closed = closed;
    dropCachedPath();
    // The edit mode follows the outline: closing it switches to selecting points, reopening it to
    // adding them. It is set before the signal, so listeners see both values in step.
    m_editMode = closed ? SelectPoints : AddPoints;
    emit renderChanged();
}

void VectorMask::setSoftness(double softness)
{
    if (softness > 100.0)
        softness = 100.0;
    else if (!(softness > 0.0))
        softness = 0.0;
    changeRenderSetting(m_softness, softness);
}

void VectorMask::setOpacity(double opacity)
{
    changeRenderSetting(m_opacity, opacity);
}

void VectorMask::setEditMode(int editMode)
{
    // Goes out as renderChanged like the other settings, although renderInfo does not read the
    // edit mode.
    changeRenderSetting(m_editMode, editMode);
}

void VectorMask::setRenderingEnabled(bool enabled)
{
    changeRenderSetting(m_renderingEnabled, enabled);
}

QVariantMap VectorMask::properties() const
{
    QVariantMap map = InvertibleMask::properties();
    map.insert(QStringLiteral("closed"), m_closed);
    map.insert(QStringLiteral("softness"), m_softness);
    map.insert(QStringLiteral("opacity"), m_opacity);
    QVariantList points;
    for (const ProjectVectorMaskPoint &point : m_points)
        points.append(vectorMaskPointToMap(point));
    map.insert(QStringLiteral("points"), points);
    return map;
}

// Closed, softness and opacity keep their current values when absent, but a map without "points"
// empties the outline. Code that wants to change one setting this way has to pass the points
// along.
void VectorMask::applyTypeProperties(const QVariantMap &properties)
{
    InvertibleMask::applyTypeProperties(properties);
    m_closed = properties.value(QStringLiteral("closed"), m_closed).toBool();
    m_softness = properties.value(QStringLiteral("softness"), m_softness).toDouble();
    m_opacity = properties.value(QStringLiteral("opacity"), m_opacity).toDouble();
    // The point list is the one entry that is rebuilt rather than kept when absent.
    m_points.clear();
    const QVariantList points = properties.value(QStringLiteral("points")).toList();
    for (const QVariant &entry : points) {
        if (m_points.size() >= maximumPointCount)
            break;
        const QVariantMap map = entry.toMap();
        m_points.append(ProjectVectorMaskPoint(ProjectVectorMaskPoint::typeFromName(map.value(QStringLiteral("type")).toString()),
                                               map.value(QStringLiteral("point")).toPointF(),
                                               map.value(QStringLiteral("controlPoint1")).toPointF(),
                                               map.value(QStringLiteral("controlPoint2")).toPointF()));
    }
    dropCachedPath();
}

void VectorMask::resetTypeValues()
{
    InvertibleMask::resetTypeValues();
    m_points.clear();
    m_softness = 10.0;
    m_opacity = 100.0;
    m_closed = false;
    dropCachedPath();
}

QJsonObject VectorMask::toJson() const
{
    QJsonObject json = InvertibleMask::toJson();
    json.insert(QStringLiteral("closed"), m_closed);
    json.insert(QStringLiteral("softness"), m_softness);
    json.insert(QStringLiteral("opacity"), m_opacity);
    QJsonArray points;
    for (const ProjectVectorMaskPoint &point : m_points) {
        QJsonObject entry;
        entry.insert(QStringLiteral("type"), ProjectVectorMaskPoint::typeName(point.type));
        // The position lies flat in the entry as x and y, while the handles are nested objects;
        // readTypeJson expects exactly this layout. Neither id nor selection is saved.
        entry.insert(QStringLiteral("x"), point.point.x());
        entry.insert(QStringLiteral("y"), point.point.y());
        entry.insert(QStringLiteral("controlPoint1"), pointToJson(point.controlPoint1));
        entry.insert(QStringLiteral("controlPoint2"), pointToJson(point.controlPoint2));
        points.append(entry);
    }
    json.insert(QStringLiteral("points"), points);
    return json;
}

// Adds the selection signal to the shared loading. The points were just rebuilt unselected, so the
// list sent is empty and listeners can let go of ids that no longer exist.
void VectorMask::fromJson(const QJsonObject &json)
{
    Mask::fromJson(json);
    emit selectionChanged(selectedIds());
}

void VectorMask::readTypeJson(const QJsonObject &json)
{
    InvertibleMask::readTypeJson(json);
    m_points.clear();
    const QJsonArray points = json.value(QStringLiteral("points")).toArray();
    for (const QJsonValue &value : points) {
        // A file is outside input: it gets the same bound as an edit.
        if (m_points.size() >= maximumPointCount)
            break;
        const QJsonObject entry = value.toObject();
        m_points.append(ProjectVectorMaskPoint(ProjectVectorMaskPoint::typeFromName(entry.value(QStringLiteral("type")).toString()),
                                               QPointF(jsonNumber(entry.value(QStringLiteral("x"))), jsonNumber(entry.value(QStringLiteral("y")))),
                                               pointFromJson(entry.value(QStringLiteral("controlPoint1"))),
                                               pointFromJson(entry.value(QStringLiteral("controlPoint2")))));
    }
    m_closed = json.value(QStringLiteral("closed")).toBool();
    m_softness = jsonNumber(json.value(QStringLiteral("softness")));
    // Without a usable number the opacity stays as it was, whereas softness in the line above
    // falls to 0.
    m_opacity = jsonNumber(json.value(QStringLiteral("opacity")), m_opacity);
    dropCachedPath();
    m_editMode = m_closed ? SelectPoints : AddPoints;
}

MaskRenderInfo VectorMask::renderInfo(float width, float height) const
{
    MaskRenderInfo info;
    info.type = MaskRenderInfo::Vector;
    info.vector.inverted = inverted();
    info.vector.softness = float(m_softness);
    info.vector.opacity = float(m_opacity);
    // The size is cut to whole pixels, so 1919.6 builds and caches the path for 1919. The path is
    // filled in even when the mask is not drawable.
    info.vector.path = path(int(width), int(height));
    // An open outline is not drawn, and neither is a closed one while rendering is switched off.
    info.vector.drawable = m_renderingEnabled && m_closed;
    info.vector.width = width;
    info.vector.height = height;
    // An outline without points has no extent; a null rectangle says so instead of the
    // inverted one the min/max scan would give.
    if (info.vector.drawable && !m_points.isEmpty()) {
        float minX = FLT_MAX;
        float minY = FLT_MAX;
        float maxX = 0.0f;
        float maxY = 0.0f;
        // The scan uses the normalised point positions, so bounds is in surface fractions while
        // the path above is in pixels. The handles take no part.
        for (const ProjectVectorMaskPoint &point : m_points) {
            const float x = float(point.point.x());
            const float y = float(point.point.y());
            minX = qMin(minX, x);
            minY = qMin(minY, y);
            maxX = qMax(maxX, x);
            maxY = qMax(maxY, y);
        }
        info.vector.bounds = QRectF(minX, maxY, maxX - minX, maxY - minY);
    }
    return info;
}

ProjectVectorMaskPoint VectorMask::pointById(const QUuid &id) const
{
    for (const ProjectVectorMaskPoint &point : m_points) {
        if (point.id == id)
            return point;
    }
    // An unknown id gives a default point with a newly made id, so callers can detect a miss by
    // comparing the id they asked for with the returned one.
    return ProjectVectorMaskPoint();
}

QList<ProjectVectorMaskPoint> VectorMask::selectedPoints() const
{
    QList<ProjectVectorMaskPoint> selected;
    for (const ProjectVectorMaskPoint &point : m_points) {
        if (point.selected)
            selected.append(point);
    }
    return selected;
}

// The given ids replace the selection: points not listed are deselected and ids without a point
// are ignored. The signal carries the ids actually selected, in outline order, and goes out even
// if nothing changed. The cached path stays valid because selection does not shape it.
void VectorMask::setSelection(const QList<QUuid> &ids)
{
    for (ProjectVectorMaskPoint &point : m_points)
        point.selected = ids.contains(point.id);
    emit selectionChanged(selectedIds());
}

// Returns the outline in pixels, rebuilding it when the size differs from the cached one or the
// cache is empty. Fewer than two points give an empty path. The closing segment is added whether
// or not the mask is closed; m_closed only decides if renderInfo calls it drawable. Being const
// does not make it read-only, since it rewrites the cached members.
QPainterPath VectorMask::path(int width, int height) const
{
    if (width != m_cachedWidth || height != m_cachedHeight) {
        m_cachedPath = QPainterPath();
        m_cachedWidth = width;
        m_cachedHeight = height;
    }
    if (m_cachedPath.isEmpty() && m_points.size() >= 2) {
        const auto pixels = [width, height](const QPointF &point) {
            return QPointF(point.x() * width, point.y() * height);
        };
        const auto segment = [this, &pixels](const ProjectVectorMaskPoint &previous, const ProjectVectorMaskPoint &current) {
            const QPointF from = pixels(previous.point);
            const QPointF to = pixels(current.point);
            if (previous.type == ProjectVectorMaskPoint::Straight && current.type == ProjectVectorMaskPoint::Straight)
                m_cachedPath.lineTo(to);
            else
                m_cachedPath.cubicTo(from + previous.controlPoint1, to + current.controlPoint2, to);
        };
        m_cachedPath.moveTo(pixels(m_points.first().point));
        for (int i = 1; i < m_points.size(); ++i)
            segment(m_points.at(i - 1), m_points.at(i));
        segment(m_points.last(), m_points.first());
    }
    return m_cachedPath;
}

// Returns a changed copy and leaves the mask alone; it takes effect once the list is given to
// setPoints. The type is cast unchecked, so it must be a ProjectVectorMaskPoint::Type value. Only
// a point that was Straight gets a newly computed controlPoint2; others keep theirs. Every
// selected point then has controlPoint1 set to its mirror image.
QList<ProjectVectorMaskPoint> VectorMask::pointsWithSelectedType(int width, int height, int type) const
{
    QList<ProjectVectorMaskPoint> result = m_points;
    const int count = result.size();
    const float w = float(width);
    const float h = float(height);
    for (int i = 0; i < count; ++i) {
        ProjectVectorMaskPoint &point = result[i];
        if (!point.selected)
            continue;
        const ProjectVectorMaskPoint::Type oldType = point.type;
        point.type = ProjectVectorMaskPoint::Type(type);
        if (oldType == ProjectVectorMaskPoint::Straight) {
            QPointF previous;
            QPointF next;
            if (count >= 2) {
                // The outline wraps around: with four points, the one at index 0 has index 3
                // before it and index 1 after it. With two points both neighbours are the same
                // one.
                previous = m_points.at((i + count - 1) % count).point;
                next = m_points.at((i + 1) % count).point;
            }
            const auto scaled = [w, h](const QPointF &p) { return QPointF(p.x() * w, p.y() * h); };
            const QPointF anchor = scaled(point.point);
            const QPointF previousPixels = count >= 2 ? scaled(previous) : QPointF();
            const QPointF nextPixels = count >= 2 ? scaled(next) : QPointF();
            // controlPointsFor works with absolute pixel positions, so the anchor is subtracted to
            // get the offset a point stores.
            point.controlPoint2 = controlPointsFor(anchor, previousPixels, nextPixels).second - anchor;
        }
        point.controlPoint1 = -point.controlPoint2;
    }
    return result;
}

// Returns the leaving handle first and the arriving one second, both as absolute positions on one
// line through the point, which makes the curve pass smoothly. A null neighbour, (0, 0), counts as
// absent; the handle on that side is then the other one mirrored. With the point at (10, 10) and
// only a next one at (20, 10), the pair is (15, 10) and (5, 10).
QPair<QPointF, QPointF> VectorMask::controlPointsFor(const QPointF &point, const QPointF &previous, const QPointF &next)
{
    const bool hasPrevious = !previous.isNull();
    const bool hasNext = !next.isNull();
    if (!hasPrevious) {
        const QPointF m = (next + point) / 2.0;
        return qMakePair(m, 2.0 * point - m);
    }
    if (!hasNext) {
        const QPointF m = (previous + point) / 2.0;
        return qMakePair(2.0 * point - m, m);
    }
    const QPointF ma = (previous + point) / 2.0;
    const QPointF mb = (next + point) / 2.0;
    const double la = QLineF(previous, point).length();
    const double lb = QLineF(next, point).length();
    double s = la + lb;
    // The sum is 0 only when both neighbours lie on the point itself; 1 avoids dividing 0 by 0 and
    // makes t 0.
    if (s == 0.0)
        s = 1.0;
    const double t = qMin(la / s, lb / s);
    // Takes q on the line between the two midpoints and shifts that line so q lands on the point.
    // For previous (0, 10), point (10, 10) and next (10, 40), the midpoints are (5, 10) and (10,
    // 25), the lengths 10 and 30 and t is 0.25. That gives q (6.25, 13.75) and d (3.75, -3.75), so
    // the handles are (13.75, 21.25) and (8.75, 6.25).
    const QPointF q = ma + t * (mb - ma);
    const QPointF d = point - q;
    return qMakePair(mb + d, ma + d);
}

QList<QUuid> VectorMask::selectedIds() const
{
    QList<QUuid> ids;
    for (const ProjectVectorMaskPoint &point : m_points) {
        if (point.selected)
            ids.append(point.id);
    }
    return ids;
}

// Empties only the path and leaves the cached size, since path() rebuilds whenever the path is
// empty. It is const because the cache is not part of the mask's visible state.
void VectorMask::dropCachedPath() const
{
    m_cachedPath = QPainterPath();
}

} // namespace Masks
} // namespace Project
