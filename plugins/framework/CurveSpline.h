#pragma once

#include <QPointF>
#include <QVector>

// The natural cubic spline of a tone curve and its sampling into a lookup table. The curves effect
// fills its table with it on the render thread and the curves editor draws its curve with it on the
// GUI thread, so both agree to the sample. No state; any thread.
namespace CurveSpline {

// The points in increasing x, one point per x (a later point of the same x replaces an earlier
// one) and without points whose coordinates are not finite. Stored curves may be unsorted or hold
// equal tones; the spline divides by the distance of neighbouring points.
QVector<QPointF> orderedPoints(const QVector<QPointF> &points);

// The second derivatives at the points of the natural cubic spline through them (zero at both
// ends). The points must be in strictly increasing x.
QVector<double> solveNaturalSpline(const QVector<QPointF> &points);

// Writes count entries at table[0], table[stride], ...: entry i is the curve at x = i / (count - 1),
// flat left of the first and right of the last point, limited to 0..1. No point gives 0, one point
// its y. The points are ordered with orderedPoints first.
void sampleCurve(float *table, int count, int stride, const QVector<QPointF> &points);

} // namespace CurveSpline
