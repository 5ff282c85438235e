#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QVector>

namespace Hud {

// One segment of a vector mask's outline in scene coordinates: from p0 to p3, leaving p0 towards p1
// and arriving at p3 from p2. A straight segment (both end points Straight) is drawn as a line; the
// curve through the four points is used for everything else and for inserting points, where it lies on
// the line as long as the control points sit on the end points.
class VectorSegment
{
public:
    VectorSegment() = default;
    VectorSegment(const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &p3, bool straight);

    // From a point at start leaving by startControl (offset) to a point at end arriving by endControl.
    static VectorSegment between(const QPointF &start, const QPointF &startControl, const QPointF &end,
                                 const QPointF &endControl, bool straight);

    // The points of de Casteljau's construction at parameter c; the halves (p0, q0, r0, s) and
    // (s, r1, q2, p3) trace the whole curve.
    struct Split
    {
        double c = 0.0;
        QPointF q0, q1, q2, r0, r1, s;
    };

    QPointF p0() const { return m_p0; }
    QPointF p1() const { return m_p1; }
    QPointF p2() const { return m_p2; }
    QPointF p3() const { return m_p3; }
    bool isStraight() const { return m_straight; }

    // The cubic through the four points at t in [0, 1].
    QPointF curveAt(double t) const;

    // Appends the cubic to path, which must already stand at p0.
    void appendCurve(QPainterPath &path) const;
    // The segment as the edge draws it: a line when straight, else the cubic.
    QPainterPath edgePath() const;

    // The point of the segment nearest to p: the projection clamped to the end points when straight,
    // else the nearest of 101 samples refined in steps of 1/990 around it (the start point when the
    // nearest sample lies in the first 1 %).
    QPointF nearestPoint(const QPointF &p, bool refine = true) const;

    // Whether pos lies within a stroke of the given width along the cubic (flat caps, round joins).
    // Segments whose bounds widened by the stroke miss pos are rejected without building the stroke.
    bool strokeContains(const QPointF &pos, qreal strokeWidth) const;
    // The bounds of the four points widened by half the stroke: the curve never leaves them.
    QRectF hitBounds(qreal strokeWidth) const;

    // The parameter in [0, 0.999] whose curve point lies closest to pos in whole-pixel Manhattan
    // distance; the smallest parameter wins a tie.
    double splitParameter(const QPointF &pos) const;
    Split splitAt(double c) const;

    // The index of the first of segments whose stroke contains pos, or -1: the order in which a click
    // on a path tries its segments for an insertion.
    static int firstContaining(const QVector<VectorSegment> &segments, const QPointF &pos, qreal strokeWidth);

private:
    QPointF m_p0, m_p1, m_p2, m_p3;
    bool m_straight = true;
};

} // namespace Hud
