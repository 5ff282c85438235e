#pragma once

struct EffectRenderParams;

namespace EffectMargin {

// A padding side, in layer pixels, that holds layerPixels and a filter's reach of renderPixels
// beyond them: at a render scale below 1 a render pixel covers more than one layer pixel. A scale
// that is not a positive number counts as 1.
int side(const EffectRenderParams &params, double layerPixels, float renderPixels);

} // namespace EffectMargin
