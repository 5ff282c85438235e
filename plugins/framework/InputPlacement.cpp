/*
 * Multiplies offsets and sizes by the input's ratio to get stored pixels, rounding up so that a
 * partly covered pixel still counts: 1001 pixels at ratio 0.5 become 501.
 */
#include "InputPlacement.h"

#include "EffectRenderParams.h"
#include "EffectRenderTarget.h"

#include <cmath>

InputPlacement::InputPlacement(const EffectRenderParams &params, const EffectRenderTarget &target)
{
    const double sw = target.inputRatio.width();
    const double sh = target.inputRatio.height();
    originX = int(std::ceil(sw * target.inputOffsetX));
    originY = int(std::ceil(sh * target.inputOffsetY));
    inputWidth = int(std::ceil(sw * params.inputWidth));
    inputHeight = int(std::ceil(sh * params.inputHeight));
    // The output ratio must not be zero. An input ratio of 0.5 against an output ratio of 0.25
    // gives 2.
    scaleX = float(sw / target.outputRatio.width());
    scaleY = float(sh / target.outputRatio.height());
    outputWidth = target.outputSize.width();
    outputHeight = target.outputSize.height();
}
