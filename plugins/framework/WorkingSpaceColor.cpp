/*
 * Decodes sRGB components to linear light and, for a non-zero working profile, mixes them with a 3
 * x 3 matrix into the wider primaries. The map variant first reads each component as a limited
 * number, then takes the same path.
 */
#include "WorkingSpaceColor.h"

#include "EffectRenderParams.h"
#include "PropertyValue.h"
#include "SrgbTransfer.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace WorkingSpaceColor {

QColor workingSpaceColor(const EffectRenderParams &params, const QColor &color)
{
    float r = SrgbTransfer::decode(float(color.redF()));
    float g = SrgbTransfer::decode(float(color.greenF()));
    float b = SrgbTransfer::decode(float(color.blueF()));
    if (params.workingProfile != 0) {
        // Each row's weights add up to about 1, which keeps greys neutral.
        const float pr = 0.5294f * r + 0.3301f * g + 0.1406f * b;
        const float pg = 0.0984f * r + 0.8735f * g + 0.0281f * b;
        const float pb = 0.0169f * r + 0.1177f * g + 0.8658f * b;
        // The rounded weights lift white slightly above 1 (the last row sums to 1.0004), while
        // setRgbF expects components within 0..1.
        r = std::min(pr, 1.0f);
        g = std::min(pg, 1.0f);
        b = std::min(pb, 1.0f);
    }
    QColor result;
    result.setRgbF(r, g, b, color.alphaF());
    return result;
}

QColor workingSpaceColorFromMap(const EffectRenderParams &params, const QVariantMap &value)
{
    const auto component = [&value](const char *key) {
        // Limited before the cast, so the integer fits QColor's range; a fraction is cut off,
        // 127.9 giving 127.
        return int(PropertyValue::number(value.value(QString::fromLatin1(key)), 0.0, 0.0, 255.0));
    };
    return workingSpaceColor(params, QColor(component("r"), component("g"), component("b"), component("a")));
}

} // namespace WorkingSpaceColor
