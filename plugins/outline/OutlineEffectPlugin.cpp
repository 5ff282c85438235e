#include "OutlineEffectPlugin.h"

#include "CLDistanceTransform.h"
#include "CLWorkBuffer.h"
#include "EffectMargin.h"
#include "InputPlacement.h"
#include "KernelLaunch.h"
#include "PluginRenderAPI.h"
#include "PluginRenderSetupAPI.h"
#include "PropertyValue.h"
#include "WorkingSpaceColor.h"

#include <QColor>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <memory>

// The initialiser and cleaner rcc generates for this library's own kernel tree.
int qInitResources_OutlineKernels();
int qCleanupResources_OutlineKernels();

namespace {

enum OutlinePosition { OutlineOutside = 0, OutlineInside = 1, OutlineCenter = 2, OutlineUnknown = -1 };

// The stored values limited to the ranges the controls offer; a missing value takes the control's
// default. A position text the dropdown does not know is kept as unknown: it strokes like the
// centred position at full thickness without growing the area.
struct OutlineSettings
{
    explicit OutlineSettings(const QMap<QString, QVariant> &values)
    {
        thickness = PropertyValue::number(values.value(QStringLiteral("thickness")), 1.0, 1.0, 1000.0);
        const QVariant stored = values.value(QStringLiteral("position"));
        const QString text = stored.isValid() ? stored.toString() : QStringLiteral("outside");
        position = PropertyValue::choice(
            text, {{"outside", OutlineOutside}, {"inside", OutlineInside}, {"center", OutlineCenter}}, OutlineUnknown);
        color = PropertyValue::colorMap(values.value(QStringLiteral("color")), QColor(255, 0, 0, 255));
    }

    double thickness = 1.0;
    int position = OutlineOutside;
    QVariantMap color;
};

} // namespace

OutlineEffectPlugin::OutlineEffectPlugin()
    : EffectPluginFrame(&qInitResources_OutlineKernels, &qCleanupResources_OutlineKernels)
{}

void OutlineEffectPlugin::setupRender(PluginRenderSetupAPI *setup)
{
    setup->loadProgram(QStringLiteral("Outline"));
    setup->loadProgram(QStringLiteral("common/DistanceTransform"));
}

EffectPadding OutlineEffectPlugin::padding(EffectRenderParams params)
{
    const OutlineSettings settings(params.effect.values);
    const float t = float(settings.thickness);
    float reach = 0.0f;
    if (settings.position == OutlineOutside)
        reach = t;
    else if (settings.position == OutlineCenter)
        reach = t * 0.5f;
    else
        return EffectPadding{};
    // The softening blur carries the stroke's antialiased border a little further out: the margin
    // holds it so the stroke is not cut at the area's border.
    const int side = EffectMargin::side(params, reach, softeningReach);
    return EffectPadding{side, side, side, side};
}

EffectRenderStatus OutlineEffectPlugin::render(EffectRenderParams params, PluginRenderAPI *api,
                                               EffectRenderTarget target)
{
    const OutlineSettings settings(params.effect.values);
    const float thickness = float(settings.thickness) * params.renderScale;
    QColor color = WorkingSpaceColor::workingSpaceColorFromMap(params, settings.color);
    // Strokes thinner than a pixel fade instead of thinning.
    color.setAlphaF(color.alphaF() * double(std::min(1.0f, thickness)));

    const InputPlacement placement(params, target);
    const int width = placement.outputWidth;
    const int height = placement.outputHeight;
    const QString program = QStringLiteral("Outline");

    if (width <= 0 || height <= 0)
        return EffectRenderStatus{EffectRenderStatus::Rendered, QString()};

    // The edge detection reads the layer's alpha many times per pixel: once from the image into a
    // plain buffer, the reads after that are cheap. The valid input area may be larger than the
    // image's pixels, whose edge then repeats as before.
    size_t imageWidth = 0;
    size_t imageHeight = 0;
    clGetImageInfo(target.input, CL_IMAGE_WIDTH, sizeof(imageWidth), &imageWidth, nullptr);
    clGetImageInfo(target.input, CL_IMAGE_HEIGHT, sizeof(imageHeight), &imageHeight, nullptr);
    const int alphaW = std::max(1, std::min(placement.inputWidth, int(imageWidth)));
    const int alphaH = std::max(1, std::min(placement.inputHeight, int(imageHeight)));
    CLDistanceTransform distance(api, width, height);
    if (!distance.isValid())
        return EffectRenderStatus{EffectRenderStatus::Failed, QString()};
    // The distance buffer is free until the transform: it holds the alpha when that fits (the
    // output is the input with its padding), since every new buffer costs its first touch.
    std::unique_ptr<CLWorkBuffer> ownAlpha;
    cl_mem alpha = distance.squaredDistances();
    if (qint64(alphaW) * alphaH > qint64(width) * height) {
        ownAlpha = std::make_unique<CLWorkBuffer>(api, size_t(alphaW) * size_t(alphaH) * sizeof(float));
        if (!ownAlpha->isValid())
            return EffectRenderStatus{EffectRenderStatus::Failed, QString()};
        alpha = ownAlpha->buffer();
    }

    cl_kernel extract = api->createKernel(program, QStringLiteral("ExtractAlpha"));
    api->setKernelArg(extract, 0, target.input);
    api->setKernelArg(extract, 1, alpha);
    api->setKernelArg(extract, 2, alphaW, alphaH);
    KernelLaunch::pixelTiles(api, extract, alphaW, alphaH);

    // Output pixels on input pixels (the usual case) take a kernel of their own.
    const bool onPixels = placement.scaleX == 1.0f && placement.scaleY == 1.0f;
    cl_kernel detect = api->createKernel(program, onPixels ? QStringLiteral("DetectAlphaEdgesOnPixels")
                                                           : QStringLiteral("DetectAlphaEdges"));
    api->setKernelArg(detect, 0, alpha);
    api->setKernelArg(detect, 1, alphaW, alphaH);
    api->setKernelArg(detect, 2, distance.rowSeeds());
    api->setKernelArg(detect, 3, distance.columnSeeds());
    api->setKernelArg(detect, 4, placement.originX, placement.originY);
    api->setKernelArg(detect, 5, placement.inputWidth, placement.inputHeight);
    api->setKernelArg(detect, 6, width, height);
    api->setKernelArg(detect, 7, settings.position == OutlineOutside ? 0 : 1);
    if (onPixels) {
        KernelLaunch::lines(api, detect, height);
    } else {
        api->setKernelArg(detect, 8, placement.scaleX, placement.scaleY);
        KernelLaunch::pixelTiles(api, detect, width, height);
    }
    // Distances in render pixels, whatever the output's storage ratio.
    const auto renderPixels = [](double ratio) {
        return std::isfinite(ratio) && ratio > 0.0 ? float(1.0 / ratio) : 1.0f;
    };
    distance.compute(renderPixels(target.outputRatio.width()), renderPixels(target.outputRatio.height()));

    cl_kernel stroke = api->createKernel(program, QStringLiteral("StrokeCoverage"));
    api->setKernelArg(stroke, 0, distance.squaredDistances());
    api->setKernelArg(stroke, 1, settings.position == OutlineCenter ? thickness * 0.5f : thickness);
    api->setKernelArg(stroke, 2, width, height);
    KernelLaunch::lines(api, stroke, height);

    cl_kernel blend = api->createKernel(program, QStringLiteral("BlendOutline"));
    api->setKernelArg(blend, 0, target.input);
    api->setKernelArg(blend, 1, distance.squaredDistances());
    api->setKernelArg(blend, 2, target.output);
    api->setKernelArg(blend, 3, color);
    api->setKernelArg(blend, 4, settings.position);
    api->setKernelArg(blend, 5, placement.originX, placement.originY);
    api->setKernelArg(blend, 6, placement.inputWidth, placement.inputHeight);
    api->setKernelArg(blend, 7, width, height);
    api->setKernelArg(blend, 8, placement.scaleX, placement.scaleY);
    KernelLaunch::pixelTiles(api, blend, width, height);
    return EffectRenderStatus{EffectRenderStatus::Rendered, QString()};
}
