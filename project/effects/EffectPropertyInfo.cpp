#include "project/effects/EffectPropertyInfo.h"

#include "app/Constants.h"

#include <cmath>

namespace Project {
namespace Effects {

QString uiTypeName(int type)
{
    for (auto it = controlTypeIds.constBegin(); it != controlTypeIds.constEnd(); ++it) {
        if (it.value() == type)
            return it.key();
    }
    return QStringLiteral("invalid");
}

double variantToDouble(const QVariant &value)
{
    if (value.userType() == QMetaType::Double)
        return value.toDouble();
    if (value.canConvert<double>()) {
        bool ok = false;
        const double converted = value.toDouble(&ok);
        if (ok)
            return converted;
    }
    return 0.0;
}

int fractionalDigits(double value)
{
    // Plug-in metadata is outside input: NaN, infinities and values beyond the integer range
    // cannot be split into integer and fraction, and would never end the loop below.
    constexpr double integerLimit = 2147483648.0;
    if (!std::isfinite(value) || std::fabs(value) >= integerLimit)
        return 0;
    // Any finite fraction ends within its binary digits; the cap only keeps a check that is
    // repeated for every property of every effect short.
    constexpr int maximumDigits = 20;
    double fraction = std::fabs(value);
    fraction -= double(qint32(fraction));
    int digits = 0;
    while (fraction != 0.0 && digits < maximumDigits) {
        fraction *= 10.0;
        fraction -= double(qint32(fraction));
        ++digits;
    }
    return digits;
}

} // namespace Effects
} // namespace Project
