#pragma once

struct EffectRenderParams;
struct EffectRenderTarget;

// Where an effect's input lies in its output, in stored pixels (the images hold fewer pixels than
// render pixels when the padded layer exceeded the size limit): the kernels' frame for reading the
// input at an output pixel.
struct InputPlacement
{
    InputPlacement(const EffectRenderParams &params, const EffectRenderTarget &target);

    // The input's lower-left corner in the output.
    int originX = 0;
    int originY = 0;
    // The input's valid area.
    int inputWidth = 0;
    int inputHeight = 0;
    // Input pixels per output pixel.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // The output's valid area.
    int outputWidth = 0;
    int outputHeight = 0;
};
