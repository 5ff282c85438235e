#pragma once

#include "EffectRenderParams.h"
#include "EffectRenderTarget.h"

// The whole of a layer that an effect's input holds part of (EffectRenderTarget::whole), described as an
// effect's own input and output, so that an effect measuring it runs its passes on it as on its input:
// the geometry the host would give an effect whose input was the whole layer, reduced.
struct WholeInput
{
    WholeInput(const EffectRenderParams &params, const EffectRenderTarget &target);

    EffectRenderParams params;
    EffectRenderTarget target;
    // Where a stored pixel of the input lies in the whole's stored pixels: whole = input x scale + offset.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};
