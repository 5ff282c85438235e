#pragma once

#include "EffectParams.h"

#include <QtGlobal>

// The geometry of one effect step. In the padding call sizes are in layer pixels and the canvas
// in canvas pixels; in the render call everything is in render pixels (canvas pixels times the
// render scale, rounded up).
struct EffectRenderParams
{
    qint32 canvasWidth = 0;
    qint32 canvasHeight = 0;
    float renderScale = 1.0f;
    // This effect's input: the layer plus the padding of the effects already applied.
    qint32 inputWidth = 0;
    qint32 inputHeight = 0;
    float positionX = 0.0f;
    float positionY = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // Degrees.
    float rotation = 0.0f;
    float pixelScale = 1.0f;
    // Where the layer's own pixels start inside the input, from the left and from the bottom.
    qint32 layerOffsetX = 0;
    qint32 layerOffsetY = 0;
    qint32 layerWidth = 0;
    qint32 layerHeight = 0;
    EffectParams effect;
    // 0 linear sRGB primaries, 1 linear ProPhoto primaries.
    qint32 workingProfile = 0;
    // 0 perceptual, 1 absolute colorimetric.
    qint32 renderingIntent = 0;
};
