/*
 * Builds, compares and names the points of a vector mask's outline and moves them through a data
 * stream. Both readers fill local variables and assign to the caller's object only after every
 * check has passed. The list form writes a count followed by the points and relies on the
 * single-point form for each element, so the field order and size used there bind both.
 */
#include "project/masks/ProjectVectorMaskPoint.h"

#include "project/masks/VectorMask.h"

#include "project/ClipboardValueReader.h"

#include <QDataStream>

#include <cmath>

ProjectVectorMaskPoint::ProjectVectorMaskPoint()
    : id(QUuid::createUuid())
{
}

ProjectVectorMaskPoint::ProjectVectorMaskPoint(Type type, const QPointF &point, const QPointF &controlPoint1,
                                               const QPointF &controlPoint2)
    : id(QUuid::createUuid())
    , type(type)
    , point(point)
    , controlPoint1(controlPoint1)
    , controlPoint2(controlPoint2)
{
}

// QPointF compares with a small tolerance, so positions that differ only by rounding count as
// equal.
bool ProjectVectorMaskPoint::operator==(const ProjectVectorMaskPoint &other) const
{
    return point == other.point && type == other.type && controlPoint1 == other.controlPoint1
        && controlPoint2 == other.controlPoint2 && selected == other.selected;
}

QString ProjectVectorMaskPoint::typeName(Type type)
{
    switch (type) {
    case Mirrored:
        return QStringLiteral("Mirrored");
    case Asymmetric:
        return QStringLiteral("Asymmetric");
    case Disconnected:
        return QStringLiteral("Disconnected");
    case Straight:
        break;
    }
    // Also the result for a value outside the enum; typeFromName likewise turns an unknown name
    // into Straight.
    return QStringLiteral("Straight");
}

ProjectVectorMaskPoint::Type ProjectVectorMaskPoint::typeFromName(const QString &name)
{
    if (name == QLatin1String("Mirrored"))
        return Mirrored;
    if (name == QLatin1String("Asymmetric"))
        return Asymmetric;
    if (name == QLatin1String("Disconnected"))
        return Disconnected;
    return Straight;
}

static bool vectorMaskPointIsFinite(const QPointF &point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

QDataStream &operator<<(QDataStream &stream, const ProjectVectorMaskPoint &point)
{
    // This order is what the reader expects. With QDataStream's default double precision it takes
    // 16 bytes for the id, 4 for the type and 16 for each of three positions, 68 in all, so a new
    // field also changes the size the list reader passes to countFits.
    return stream << point.id << qint32(point.type) << point.point << point.controlPoint1 << point.controlPoint2;
}

QDataStream &operator>>(QDataStream &stream, ProjectVectorMaskPoint &point)
{
    QUuid id;
    qint32 type = 0;
    QPointF position;
    QPointF controlPoint1;
    QPointF controlPoint2;
    stream >> id >> type >> position >> controlPoint1 >> controlPoint2;
    if (stream.status() != QDataStream::Ok)
        return stream;
    // The range test comes before the cast to Type, so 4 or -1 is refused and does not become an
    // enum value without a name. Up to here the caller's point is untouched.
    if (type < ProjectVectorMaskPoint::Straight || type > ProjectVectorMaskPoint::Disconnected
        || !vectorMaskPointIsFinite(position) || !vectorMaskPointIsFinite(controlPoint1)
        || !vectorMaskPointIsFinite(controlPoint2)) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    point.id = id;
    point.type = ProjectVectorMaskPoint::Type(type);
    point.point = position;
    point.controlPoint1 = controlPoint1;
    point.controlPoint2 = controlPoint2;
    point.selected = false;
    return stream;
}

QDataStream &operator<<(QDataStream &stream, const QList<ProjectVectorMaskPoint> &points)
{
    stream << quint32(points.size());
    for (const ProjectVectorMaskPoint &point : points)
        stream << point;
    return stream;
}

// Clears the target first and fills it last, so any early return leaves an empty list, even if
// some points had been read well.
QDataStream &operator>>(QDataStream &stream, QList<ProjectVectorMaskPoint> &points)
{
    points.clear();
    quint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok)
        return stream;
    // A point takes 68 bytes: its id, type and three positions.
    if (count > quint32(Project::Masks::VectorMask::maximumPointCount) || !Project::ClipboardValueReader::countFits(stream, count, 68)) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    QList<ProjectVectorMaskPoint> read;
    // The cast to int cannot overflow, because count was checked against maximumPointCount above.
    read.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        ProjectVectorMaskPoint point;
        stream >> point;
        if (stream.status() != QDataStream::Ok)
            return stream;
        read.append(point);
    }
    points = read;
    return stream;
}
