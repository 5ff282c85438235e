/*
 * Turns the stored curve points into the float table that is uploaded for the curves kernel. Each
 * channel's points are read, converted to linear light and put in order, then sampled into one
 * interleaved slot of the table.
 */
#include "CurvesLookupTable.h"

#include "CurveSpline.h"
#include "PropertyValue.h"
#include "SrgbTransfer.h"

#include <QVariantList>

#include <cmath>
#include <limits>

QVector<QPointF> CurvesLookupTable::channelPoints(const QVariantMap &curves, const QString &channel)
{
    // NaN as the fallback tells a missing coordinate from a genuine 0, so an unreadable point can
    // be dropped instead of landing at black.
    const double none = std::numeric_limits<double>::quiet_NaN();
    QVector<QPointF> points;
    const QVariantList list = curves.value(QStringLiteral("points")).toMap().value(channel).toList();
    for (const QVariant &entry : list) {
        const QVariantMap point = entry.toMap();
        const double tone = PropertyValue::number(point.value(QStringLiteral("tone")), none, 0.0, 255.0);
        const double shift = PropertyValue::number(point.value(QStringLiteral("shift")), none, 0.0, 255.0);
        if (std::isnan(tone) || std::isnan(shift))
            continue;
        // Both coordinates are decoded, so the curve is interpolated in linear light: a stored 128
        // becomes 128 / 255 = 0.502 and then about 0.216.
        points.append(QPointF(SrgbTransfer::decode(float(tone / 255.0)),
                              SrgbTransfer::decode(float(shift / 255.0))));
    }
    // A stored value without this channel would otherwise blacken it: it stays as it is.
    if (points.isEmpty())
        return {QPointF(0.0, 0.0), QPointF(1.0, 1.0)};
    return CurveSpline::orderedPoints(points);
}

std::vector<float> CurvesLookupTable::lookupTable(const QVariantMap &curves)
{
    // The zeros matter in row 1, where only the fourth channel is written below.
    std::vector<float> table(size_t(tableWidth) * 2 * 4, 0.0f);
    float *row0 = table.data();
    float *row1 = table.data() + tableWidth * 4;
    // A stride of 4 from offset 0 writes the floats 0, 4, 8 and so on; the other channels start
    // one float further each and fill the gaps.
    CurveSpline::sampleCurve(row0 + 0, tableWidth, 4, channelPoints(curves, QStringLiteral("red")));
    CurveSpline::sampleCurve(row0 + 1, tableWidth, 4, channelPoints(curves, QStringLiteral("green")));
    CurveSpline::sampleCurve(row0 + 2, tableWidth, 4, channelPoints(curves, QStringLiteral("blue")));
    CurveSpline::sampleCurve(row0 + 3, tableWidth, 4, channelPoints(curves, QStringLiteral("all")));
    CurveSpline::sampleCurve(row1 + 3, tableWidth, 4, channelPoints(curves, QStringLiteral("alpha")));
    return table;
}
