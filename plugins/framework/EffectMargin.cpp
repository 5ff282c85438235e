/*
 * Converts a filter's reach from render to layer pixels and adds it to a distance already in layer
 * pixels.
 */
#include "EffectMargin.h"

#include "EffectRenderParams.h"

#include <cmath>

namespace EffectMargin {

int side(const EffectRenderParams &params, double layerPixels, float renderPixels)
{
    const float scale = std::isfinite(params.renderScale) && params.renderScale > 0.0f ? params.renderScale : 1.0f;
    // Each part is rounded up by itself: 2.2 layer pixels and a reach of 5 at scale 0.5 give 3 +
    // 10 = 13.
    return int(std::ceil(layerPixels)) + int(std::ceil(renderPixels / scale));
}

} // namespace EffectMargin
