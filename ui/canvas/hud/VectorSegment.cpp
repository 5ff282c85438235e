/*
 * Answers geometry queries about one outline segment held as four points: where its cubic runs,
 * which of its points lies nearest a position, whether a position falls on its stroke, and where
 * to cut it. An insertion can chain three of them: firstContaining picks a segment, splitParameter
 * turns the position into a parameter, and splitAt builds the points of the two halves. Only
 * edgePath and nearestPoint heed the straight flag; the stroke test and both split steps work on
 * the cubic.
 */
#include "ui/canvas/hud/VectorSegment.h"

#include <QLineF>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace Hud {

namespace {

constexpr int coarseSteps = 100;
constexpr double refineStep = 0.00101010101010101; // 1/990
constexpr double exactEnough = 0.001;
constexpr int splitSteps = 1000;

double distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Each axis is rounded to a whole number before summing, so a difference of (2.6, -1.2) gives 3 +
// 1 = 4, and differences under half a pixel on both axes give 0.
int wholePixelManhattan(const QPointF &a, const QPointF &b)
{
    return (a - b).toPoint().manhattanLength();
}

QPointF lerp(const QPointF &a, const QPointF &b, double t)
{
    return QLineF(a, b).pointAt(t);
}

} // namespace

VectorSegment::VectorSegment(const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &p3, bool straight)
    : m_p0(p0), m_p1(p1), m_p2(p2), m_p3(p3), m_straight(straight)
{
}

VectorSegment VectorSegment::between(const QPointF &start, const QPointF &startControl, const QPointF &end,
                                     const QPointF &endControl, bool straight)
{
    // Control offsets become absolute points here: an end of (100, 0) with the offset (-20, 0)
    // stores p2 as (80, 0).
    return VectorSegment(start, start + startControl, end + endControl, end, straight);
}

QPointF VectorSegment::curveAt(double t) const
{
    const double u = 1.0 - t;
    const double a = u * u * u;
    const double b = 3.0 * u * u * t;
    const double c = 3.0 * u * t * t;
    const double d = t * t * t;
    return QPointF(a * m_p0.x() + b * m_p1.x() + c * m_p2.x() + d * m_p3.x(),
                   a * m_p0.y() + b * m_p1.y() + c * m_p2.y() + d * m_p3.y());
}

void VectorSegment::appendCurve(QPainterPath &path) const
{
    path.cubicTo(m_p1, m_p2, m_p3);
}

QPainterPath VectorSegment::edgePath() const
{
    QPainterPath path(m_p0);
    if (m_straight)
        path.lineTo(m_p3);
    else
        appendCurve(path);
    return path;
}

QPointF VectorSegment::nearestPoint(const QPointF &p, bool refine) const
{
    if (m_straight) {
        const QPointF d = m_p3 - m_p0;
        const double lengthSquared = QPointF::dotProduct(d, d);
        if (lengthSquared <= 0.0)
            return m_p0; // both ends coincide: the projection has no direction
        // For p0 (0, 0), p3 (10, 0) and p (3, 4), t is 30 / 100 = 0.3, which yields (3, 0). The
        // refine flag plays no part for straight segments.
        const double t = QPointF::dotProduct(p - m_p0, d) / lengthSquared;
        if (t < 0.0)
            return m_p0;
        if (t > 1.0)
            return m_p3;
        return m_p0 + t * d;
    }

    double best = 9223372036854775808.0;
    int nearest = -1;
    QPointF nearestSample;
    for (int i = 0; i <= coarseSteps; ++i) {
        const QPointF sample = curveAt(float(i) / float(coarseSteps));
        const double d = distance(p, sample);
        if (d < best) {
            best = d;
            nearest = i;
            nearestSample = sample;
        }
    }
    if (!refine || best < exactEnough)
        return nearestSample;
    // Leaving here also keeps the window's lower edge above zero, as nearest is at least 2 from
    // here on.
    if (nearest <= 1)
        return curveAt(0.0);

    // The coarse samples lie 1/100 apart, the window is laid out in 1/99 steps: it still holds the
    // coarse sample nearest/100.
    const double from = float(nearest - 1) / 99.0f;
    // For nearest = 50 the window runs from 49/99 to 51/99. The extra step lets the loop, which
    // stops short of its limit, still reach the upper edge.
    const double to = double(float(nearest + 1) / 99.0f) + refineStep;
    // Starting above the coarse distance lets a refined sample win even when none beats the coarse
    // one.
    double best2 = best + 1.0;
    double bestT = from;
    for (double t = from; t < to; t += refineStep) {
        // Near the end of the curve the window passes 1 (nearest = 100 gives 101/99), hence the
        // clamp.
        const double d = distance(p, curveAt(std::clamp(t, 0.0, 1.0)));
        if (d < best2) {
            best2 = d;
            bestT = t;
        }
    }
    return curveAt(std::clamp(bestT, 0.0, 1.0));
}

QRectF VectorSegment::hitBounds(qreal strokeWidth) const
{
    const qreal left = std::min({m_p0.x(), m_p1.x(), m_p2.x(), m_p3.x()});
    const qreal right = std::max({m_p0.x(), m_p1.x(), m_p2.x(), m_p3.x()});
    const qreal top = std::min({m_p0.y(), m_p1.y(), m_p2.y(), m_p3.y()});
    const qreal bottom = std::max({m_p0.y(), m_p1.y(), m_p2.y(), m_p3.y()});
    // The extra unit gives a flat or single-point segment a rectangle with some area, since QRectF
    // contains no point when its width or height is zero.
    const qreal margin = strokeWidth / 2.0 + 1.0;
    return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-margin, -margin, margin, margin);
}

bool VectorSegment::strokeContains(const QPointF &pos, qreal strokeWidth) const
{
    if (!hitBounds(strokeWidth).contains(pos))
        return false;
    QPainterPath path(m_p0);
    appendCurve(path);
    QPainterPathStroker stroker;
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setWidth(strokeWidth);
    QPainterPath stroke = stroker.createStroke(path);
    // A stroke outline can overlap itself in tight bends; the winding rule counts those overlaps
    // as inside, where odd-even filling would leave holes.
    stroke.setFillRule(Qt::WindingFill);
    return stroke.contains(pos);
}

double VectorSegment::splitParameter(const QPointF &pos) const
{
    double c = 0.0;
    int best = wholePixelManhattan(pos, curveAt(0.0));
    // The loop ends at 0.999, so a split never lands on p3, though it can land on p0 with 0.
    for (int i = 1; i < splitSteps; ++i) {
        const double t = i * 0.001;
        const int d = wholePixelManhattan(pos, curveAt(t));
        if (d < best) {
            best = d;
            c = t;
        }
    }
    return c;
}

VectorSegment::Split VectorSegment::splitAt(double c) const
{
    // With c = 0.5 and the points (0, 0), (0, 8), (8, 8), (8, 0), r0 is (2, 6), r1 is (6, 6) and s
    // is (4, 6), the same point curveAt(0.5) gives.
    Split split;
    split.c = c;
    split.q0 = lerp(m_p0, m_p1, c);
    split.q1 = lerp(m_p1, m_p2, c);
    split.q2 = lerp(m_p2, m_p3, c);
    split.r0 = lerp(split.q0, split.q1, c);
    split.r1 = lerp(split.q1, split.q2, c);
    split.s = lerp(split.r0, split.r1, c);
    return split;
}

int VectorSegment::firstContaining(const QVector<VectorSegment> &segments, const QPointF &pos, qreal strokeWidth)
{
    for (int i = 0; i < segments.size(); ++i) {
        if (segments[i].strokeContains(pos, strokeWidth))
            return i;
    }
    return -1;
}

} // namespace Hud
