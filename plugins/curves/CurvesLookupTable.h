#pragma once

#include <QPointF>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <vector>

// The curves effect's lookup table, built from its stored property value.
class CurvesLookupTable
{
public:
    // Texels per curve.
    static constexpr int tableWidth = 2048;

    // The points of one channel of a stored "curves" value in linear light, in increasing tone
    // order with one point per tone. A missing, empty or unreadable list gives the identity.
    static QVector<QPointF> channelPoints(const QVariantMap &curves, const QString &channel);
    // The 2048 x 2 RGBA float table the kernel reads: row 0 red, green, blue and master, row 1 alpha
    // in its fourth channel.
    static std::vector<float> lookupTable(const QVariantMap &curves);
};
