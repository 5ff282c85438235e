/*
 * Flattens the nested levels map, keyed first by setting and then by channel group, into the
 * kernel's flat array, with black and white points decoded from sRGB to linear light.
 */
#include "LevelsSettings.h"

#include "PropertyValue.h"
#include "SrgbTransfer.h"

#include <QString>
#include <QVariant>

LevelsSettings::Values LevelsSettings::values(const QVariantMap &levels)
{
    const char *groups[4] = {"all", "red", "green", "blue"};
    const auto level = [&levels](const char *key, const char *group, double fallback) {
        const QVariant value = levels.value(QString::fromLatin1(key)).toMap().value(QString::fromLatin1(group));
        // The 0..1 limit applies to the encoded value, before decoding: a stored 0.5 becomes about
        // 0.214.
        return SrgbTransfer::decode(float(PropertyValue::number(value, fallback, 0.0, 1.0)));
    };
    Values values{};
    for (int g = 0; g < 4; ++g) {
        values[size_t(g * 5 + 0)] = level("inputBlack", groups[g], 0.0);
        values[size_t(g * 5 + 1)] = level("inputWhite", groups[g], 1.0);
        values[size_t(g * 5 + 2)] = level("outputBlack", groups[g], 0.0);
        values[size_t(g * 5 + 3)] = level("outputWhite", groups[g], 1.0);
        // The kernel raises to 1 / gamma: a stored 0 or negative gamma must not reach it.
        const QVariant gamma = levels.value(QStringLiteral("outputGamma")).toMap().value(QString::fromLatin1(groups[g]));
        // Gamma is an exponent, not a light value, so it skips the decoding.
        values[size_t(g * 5 + 4)] = float(PropertyValue::number(gamma, 1.0, 0.01, 5.0));
    }
    return values;
}
