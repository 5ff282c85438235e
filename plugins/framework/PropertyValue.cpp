/*
 * Admits stored values by their type first and their content second, so that damaged data ends in
 * the fallback or within the range.
 */
#include "PropertyValue.h"

#include <QColor>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace PropertyValue {

double number(const QVariant &value, double fallback, double minimum, double maximum)
{
    // Booleans, maps and lists convert to numbers in ways nobody meant.
    bool ok = false;
    double number = 0.0;
    // ok stays false for a type not listed, which leads to the fallback. Text counts when it
    // parses: "12.5" gives 12.5, "abc" the fallback.
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        number = value.toDouble(&ok);
        break;
    default:
        break;
    }
    // Tested before limiting, which would turn an infinity into maximum. The fallback is returned
    // as given, without being limited.
    if (!ok || !std::isfinite(number))
        return fallback;
    return std::min(std::max(number, minimum), maximum);
}

QVariantMap colorMap(const QVariant &value, const QColor &fallback)
{
    // The map's components are not checked here; a reader passes each through number(), as
    // workingSpaceColorFromMap does.
    if (value.userType() == QMetaType::QVariantMap)
        return value.toMap();
    return QVariantMap{{QStringLiteral("r"), fallback.red()},
                       {QStringLiteral("g"), fallback.green()},
                       {QStringLiteral("b"), fallback.blue()},
                       {QStringLiteral("a"), fallback.alpha()}};
}

} // namespace PropertyValue
