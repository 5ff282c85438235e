#pragma once

#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QString>
#include <QUuid>

class QDataStream;

// One point of a vector mask's outline: a position normalised to the surface and two handles as
// pixel offsets from it (controlPoint1 leaves towards the next point, controlPoint2 arrives from
// the previous one).
class ProjectVectorMaskPoint
{
public:
    enum Type : qint32 { Straight = 0, Mirrored = 1, Asymmetric = 2, Disconnected = 3 };

    ProjectVectorMaskPoint();
    ProjectVectorMaskPoint(Type type, const QPointF &point, const QPointF &controlPoint1, const QPointF &controlPoint2);

    // The id takes no part: an outline equals another when the shapes and selections match.
    bool operator==(const ProjectVectorMaskPoint &other) const;
    bool operator!=(const ProjectVectorMaskPoint &other) const { return !(*this == other); }

    static QString typeName(Type type);
    static Type typeFromName(const QString &name);

    QUuid id;
    Type type = Straight;
    QPointF point;
    QPointF controlPoint1;
    QPointF controlPoint2;
    bool selected = false;
};

Q_DECLARE_METATYPE(ProjectVectorMaskPoint)

// A pasted point with an unknown type code or a non-finite coordinate is refused (the stream's
// status is set); "selected" is not carried.
QDataStream &operator<<(QDataStream &stream, const ProjectVectorMaskPoint &point);
QDataStream &operator>>(QDataStream &stream, ProjectVectorMaskPoint &point);
// The list form reads no more points than a vector mask keeps, so a forged count cannot make the
// reader allocate or loop beyond that; a list that cannot be read whole is left empty.
QDataStream &operator<<(QDataStream &stream, const QList<ProjectVectorMaskPoint> &points);
QDataStream &operator>>(QDataStream &stream, QList<ProjectVectorMaskPoint> &points);
