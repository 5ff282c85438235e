/*
 * Turns a tone curve's points into table entries in three steps: the points are filtered and
 * ordered, a tridiagonal system gives the second derivative at each of them, and every stretch
 * between neighbours is evaluated as a cubic. sampleCurve runs all three. solveNaturalSpline
 * relies on its caller for strictly increasing x, since it divides by the differences.
 */
#include "CurveSpline.h"

#include <algorithm>
#include <cmath>

namespace CurveSpline {

QVector<QPointF> orderedPoints(const QVector<QPointF> &points)
{
    QVector<QPointF> ordered;
    ordered.reserve(points.size());
    for (const QPointF &point : points) {
        // A NaN compares false with everything and would break the ordering that the sort
        // requires.
        if (std::isfinite(point.x()) && std::isfinite(point.y()))
            ordered.append(point);
    }
    // Stable, so that of several points with one x the last in the list wins below.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    QVector<QPointF> merged;
    merged.reserve(ordered.size());
    for (const QPointF &point : qAsConst(ordered)) {
        if (!merged.isEmpty() && merged.last().x() == point.x())
            merged.last() = point;
        else
            merged.append(point);
    }
    return merged;
}

QVector<double> solveNaturalSpline(const QVector<QPointF> &points)
{
    const int n = points.size();
    QVector<double> sub(n, 0.0), diag(n, 0.0), super(n, 0.0), r(n, 0.0);
    if (n == 0)
        return r;
    // The end rows read 1 * r = 0, the natural condition; with a single point both lines set the
    // same entry.
    diag[0] = 1.0;
    diag[n - 1] = 1.0;
    for (int i = 1; i < n - 1; ++i) {
        const double x0 = points[i - 1].x(), x1 = points[i].x(), x2 = points[i + 1].x();
        const double y0 = points[i - 1].y(), y1 = points[i].y(), y2 = points[i + 1].y();
        sub[i] = (x1 - x0) / 6.0;
        diag[i] = (x2 - x0) / 3.0;
        super[i] = (x2 - x1) / 6.0;
        r[i] = (y2 - y1) / (x2 - x1) - (y1 - y0) / (x1 - x0);
    }
    // Clears the entries below the diagonal, then those above it, so that one division per row
    // finishes the solution. For (0, 0), (0.5, 1), (1, 0) the middle row has diag 1/3 and r = -2 -
    // 2 = -4, which gives -12.
    for (int i = 1; i < n; ++i) {
        const double m = sub[i] / diag[i - 1];
        diag[i] -= m * super[i - 1];
        sub[i] = 0.0;
        r[i] -= m * r[i - 1];
    }
    for (int i = n - 2; i >= 0; --i) {
        const double m = super[i] / diag[i + 1];
        diag[i] -= m * sub[i + 1];
        super[i] = 0.0;
        r[i] -= m * r[i + 1];
    }
    for (int i = 0; i < n; ++i)
        r[i] /= diag[i];
    return r;
}

void sampleCurve(float *table, int count, int stride, const QVector<QPointF> &rawPoints)
{
    if (count <= 0 || !table)
        return;
    const QVector<QPointF> points = orderedPoints(rawPoints);
    const int n = points.size();
    if (n < 2) {
        const float value = n == 0 ? 0.0f : float(points.first().y());
        for (int i = 0; i < count; ++i)
            table[i * stride] = value;
    } else {
        const QVector<double> m = solveNaturalSpline(points);
        // With count 1 this is 0, but the flat run below then fills the only entry, so the
        // division by c is not reached.
        const float c = float(count - 1);
        int i = 0;
        for (int j = 0; j < n - 1 && i < count; ++j) {
            const double xj = points[j].x(), xk = points[j + 1].x();
            const double yj = points[j].y(), yk = points[j + 1].y();
            // The flat run left of the first point: with 256 entries and x = 0.25, 255 * 0.25 =
            // 63.75, so entries 0 to 63 take its y. For later points i is already past start,
            // because the previous stretch ended at the same index.
            const double start = std::trunc(double(c) * xj);
            while (i < count && i <= start)
                table[(i++) * stride] = float(yj);
            const double end = std::trunc(double(c) * xk);
            const double h = xk - xj;
            while (i < count && i <= end) {
                const double t = double(float(i) / c);
                // f runs from 0 at point j to 1 at the next, and the cubic terms vanish at both,
                // so the curve meets its points. Halfway along the first stretch of the three
                // points above, -0.375 * -12 * 0.25 / 6 = 0.1875 is added to the straight line's
                // 0.5.
                const double f = (t - xj) / h;
                const double g = 1.0 - f;
                const double value =
                    ((g * g * g - g) * m[j] + (f * f * f - f) * m[j + 1]) * h * h / 6.0 + g * yj + f * yk;
                table[(i++) * stride] = float(value);
            }
        }
        const float last = float(points.last().y());
        while (i < count)
            table[(i++) * stride] = last;
    }
    // The cubic can overshoot between points that lie within 0..1, so the finished entries are
    // limited, not the points.
    for (int k = 0; k < count; ++k) {
        float &entry = table[k * stride];
        if (!std::isnan(entry))
            entry = std::min(std::max(entry, 0.0f), 1.0f);
    }
}

} // namespace CurveSpline
