// A closed vector mask path of 10,000 curved points: a click that inserts a point (the segments tried
// in order until one's stroke holds the pointer, then the split parameter and the split) and a hover
// over an edge (its nearest point), beside the same on a single segment in the same run. A frame at
// 60 Hz is 16.7 ms.

#include "ui/canvas/hud/VectorSegment.h"

#include <QElapsedTimer>
#include <QtMath>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int vectorPathPoints = 10000;
const int vectorPathRounds = 21;
const qreal selectStrokeWidth = 15.0;

double vectorPathMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Points on a circle with mirrored control points along the tangent, so every segment is curved.
QVector<Hud::VectorSegment> vectorPathCircle(int count, qreal radius)
{
    const QPointF centre(radius + 50, radius + 50);
    const qreal step = 2 * M_PI / count;
    const qreal handle = radius * 4.0 / 3.0 * qTan(step / 4);
    auto pointAt = [&](int i) { return centre + radius * QPointF(qCos(i * step), qSin(i * step)); };
    auto tangentAt = [&](int i) { return handle * QPointF(-qSin(i * step), qCos(i * step)); };
    QVector<Hud::VectorSegment> segments;
    segments.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int next = (i + 1) % count;
        segments.append(Hud::VectorSegment::between(pointAt(i), tangentAt(i), pointAt(next), -tangentAt(next), false));
    }
    return segments;
}

struct VectorPathFigures
{
    double click = 0.0;
    double hover = 0.0;
    int hits = 0;
};

// Clicks and hovers at points on segments spread over the path (late ones cost the most: every
// segment before them is tried first).
VectorPathFigures vectorPathRun(const QVector<Hud::VectorSegment> &segments)
{
    std::vector<double> clicks, hovers;
    int hits = 0;
    for (int round = 0; round < vectorPathRounds; ++round) {
        const int target = int((qint64(round) * 7919) % segments.size());
        const QPointF pointer = segments[target].curveAt(0.4) + QPointF(0.6, -0.3);
        QElapsedTimer timer;
        timer.start();
        const int found = Hud::VectorSegment::firstContaining(segments, pointer, selectStrokeWidth);
        if (found >= 0) {
            segments[found].splitAt(segments[found].splitParameter(pointer));
            ++hits;
        }
        clicks.push_back(timer.nsecsElapsed() / 1.0e6);
        timer.restart();
        segments[target].nearestPoint(pointer, true);
        hovers.push_back(timer.nsecsElapsed() / 1.0e6);
    }
    return {vectorPathMedian(clicks), vectorPathMedian(hovers), hits};
}

} // namespace

int main()
{
    const QVector<Hud::VectorSegment> path = vectorPathCircle(vectorPathPoints, 4000);
    const QVector<Hud::VectorSegment> single{path[1234]};
    vectorPathRun(single); // discarded: first calls
    const VectorPathFigures one = vectorPathRun(single);
    const VectorPathFigures many = vectorPathRun(path);
    std::printf("vector path click (insertion test and split) and hover (nearest point), medians of %d rounds\n",
                vectorPathRounds);
    std::printf("%-26s %12s %14s\n", "operation", "1 segment", "10,000 points");
    std::printf("%-26s %9.3f ms %11.3f ms\n", "click", one.click, many.click);
    std::printf("%-26s %9.3f ms %11.3f ms\n", "hover", one.hover, many.hover);
    std::printf("clicks that found their segment: %d of %d\n", many.hits, vectorPathRounds);
    const bool withinFrame = many.click < 16.7 && many.hover < 16.7 && many.hits == vectorPathRounds;
    std::printf("10,000 points within a frame: %s\n", withinFrame ? "yes" : "no");
    return withinFrame ? 0 : 1;
}
