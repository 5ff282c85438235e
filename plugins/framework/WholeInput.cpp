#include "WholeInput.h"

#include <cmath>

WholeInput::WholeInput(const EffectRenderParams &inputParams, const EffectRenderTarget &inputTarget)
    : params(inputParams)
    , target(inputTarget)
{
    // The whole is the layer's own pixels: its render pixels are the layer's, its middle the layer's.
    params.inputWidth = inputParams.layerWidth;
    params.inputHeight = inputParams.layerHeight;
    params.layerOffsetX = 0;
    params.layerOffsetY = 0;
    // The input's middle lies this far from the layer's, in render pixels scaled as the layer is, and turned
    // with it onto the canvas.
    const double cx = (inputParams.inputWidth / 2.0 - inputParams.layerOffsetX - inputParams.layerWidth / 2.0) *
                      double(inputParams.scaleX);
    const double cy = (inputParams.inputHeight / 2.0 - inputParams.layerOffsetY - inputParams.layerHeight / 2.0) *
                      double(inputParams.scaleY);
    const double theta = double(inputParams.rotation) * M_PI / 180.0;
    params.positionX = float(double(inputParams.positionX) - (cx * std::cos(theta) + cy * std::sin(theta)));
    params.positionY = float(double(inputParams.positionY) - (cy * std::cos(theta) - cx * std::sin(theta)));

    target.input = inputTarget.whole;
    target.output = nullptr;
    target.outputSize = inputTarget.wholeSize;
    target.inputOffsetX = 0;
    target.inputOffsetY = 0;
    target.inputRatio = inputTarget.wholeRatio;
    target.outputRatio = inputTarget.wholeRatio;
    target.whole = nullptr;
    target.inputWholeSize = QSize();
    target.inputWholeOffset = QPoint();

    const double rx = inputTarget.inputRatio.width() > 0.0 ? inputTarget.inputRatio.width() : 1.0;
    const double ry = inputTarget.inputRatio.height() > 0.0 ? inputTarget.inputRatio.height() : 1.0;
    scaleX = float(inputTarget.wholeRatio.width() / rx);
    scaleY = float(inputTarget.wholeRatio.height() / ry);
    offsetX = float(-inputParams.layerOffsetX * inputTarget.wholeRatio.width());
    offsetY = float(-inputParams.layerOffsetY * inputTarget.wholeRatio.height());
}
