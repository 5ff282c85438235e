#include "OutlineEffectPlugin.h"

#include "CLGaussianBlur.h"
#include "CLImagePingPong.h"
#include "PluginRenderAPI.h"
#include "PluginRenderSetupAPI.h"
#include "PropertyValue.h"
#include "WorkingSpaceColor.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

// The initialiser and cleaner rcc generates for this library's own kernel tree.
int qInitResources_OutlineKernels();
int qCleanupResources_OutlineKernels();

namespace {

enum OutlinePosition { OutlineOutside = 0, OutlineInside = 1, OutlineCenter = 2, OutlineUnknown = -1 };

// The stored values limited to the ranges the controls offer; a missing value takes the control's
// default. A position text the dropdown does not know is kept as unknown: it strokes like the
// centred position at full thickness without growing the area.
struct OutlineSettings {
    explicit OutlineSettings(const QMap<QString, QVariant> &values)
    {
        thickness = PropertyValue::number(values.value(QStringLiteral("thickness")), 1.0, 1.0, 1000.0);
        const QVariant stored = values.value(QStringLiteral("position"));
        const QString text = stored.isValid() ? stored.toString() : QStringLiteral("outside");
        position = text == QLatin1String("outside") ? OutlineOutside
                   : text == QLatin1String("inside") ? OutlineInside
                   : text == QLatin1String("center") ? OutlineCenter
                                                     : OutlineUnknown;
        const QVariant storedColor = values.value(QStringLiteral("color"));
        color = storedColor.userType() == QMetaType::QVariantMap
                    ? storedColor.toMap()
                    : QVariantMap{{QStringLiteral("r"), 255}, {QStringLiteral("g"), 0}, {QStringLiteral("b"), 0},
                                  {QStringLiteral("a"), 255}};
    }

    double thickness = 1.0;
    int position = OutlineOutside;
    QVariantMap color;
};

} // namespace

OutlineEffectPlugin::OutlineEffectPlugin()
    : EffectPluginFrame(&qInitResources_OutlineKernels, &qCleanupResources_OutlineKernels)
{
}

void OutlineEffectPlugin::setupRender(PluginRenderSetupAPI *setup)
{
    setup->loadProgram(QStringLiteral("Outline"));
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
    const float scale = std::isfinite(params.renderScale) && params.renderScale > 0.0f ? params.renderScale : 1.0f;
    const int side = int(std::ceil(reach)) + int(std::ceil(softeningReach / scale));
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

    const double sw = target.inputRatio.width();
    const double sh = target.inputRatio.height();
    const int originX = int(std::ceil(sw * target.inputOffsetX));
    const int originY = int(std::ceil(sh * target.inputOffsetY));
    const int inputW = int(std::ceil(sw * params.inputWidth));
    const int inputH = int(std::ceil(sh * params.inputHeight));
    const float scaleX = float(sw / target.outputRatio.width());
    const float scaleY = float(sh / target.outputRatio.height());
    const int width = target.outputSize.width();
    const int height = target.outputSize.height();
    const QString program = QStringLiteral("Outline");

    CLImagePingPong images(api, target.input, width, height);
    const auto swap = [&images, api]() {
        images.swap();
        api->enqueueBarrier();
    };

    cl_kernel detect = api->createKernel(program, QStringLiteral("DetectAlphaEdges"));
    api->setKernelArg(detect, 0, images.current());
    api->setKernelArg(detect, 1, images.target());
    api->setKernelArg(detect, 2, originX, originY);
    api->setKernelArg(detect, 3, inputW, inputH);
    api->setKernelArg(detect, 4, width, height);
    api->setKernelArg(detect, 5, settings.position == OutlineOutside ? 0 : 1);
    api->setKernelArg(detect, 6, scaleX, scaleY);
    api->executeKernel(detect, width, height);
    swap();

    // Each scan line carries its nearest edge along and trades it with its neighbours in the work
    // group, whose local array holds 64 lines.
    cl_kernel grow = api->createKernel(program, QStringLiteral("GrowDistanceField"));
    size_t groupSize = 0;
    api->kernelWorkGroupInfo(grow, CL_KERNEL_WORK_GROUP_SIZE, sizeof(groupSize), &groupSize, nullptr);
    if (groupSize == 0)
        groupSize = 32;
    groupSize = std::min<size_t>(groupSize, 64);
    api->setKernelArg(grow, 4, width, height);
    for (int round = 0; round < 3; ++round) {
        for (int alongY = 1; alongY >= 0; --alongY) {
            const size_t lines = size_t(alongY ? width : height);
            const size_t global = lines == 0 ? groupSize : (lines + groupSize - 1) / groupSize * groupSize;
            for (int backward = 0; backward < 2; ++backward) {
                api->setKernelArg(grow, 0, images.current());
                api->setKernelArg(grow, 1, images.target());
                api->setKernelArg(grow, 2, alongY);
                api->setKernelArg(grow, 3, backward);
                api->executeKernel(grow, 1, &global, &groupSize, nullptr);
                swap();
            }
        }
    }

    cl_kernel stroke = api->createKernel(program, QStringLiteral("RenderStroke"));
    api->setKernelArg(stroke, 0, images.current());
    api->setKernelArg(stroke, 1, images.target());
    api->setKernelArg(stroke, 2, settings.position == OutlineCenter ? thickness * 0.5f : thickness);
    api->setKernelArg(stroke, 3, width, height);
    api->setKernelArg(stroke, 4, float(target.outputRatio.width()), float(target.outputRatio.height()));
    api->executeKernel(stroke, width, height);
    swap();

    CLGaussianBlur(api, images, width, height, 1.0f, CLGaussianBlur::Both, true);

    cl_kernel blend = api->createKernel(program, QStringLiteral("BlendOutline"));
    api->setKernelArg(blend, 0, target.input);
    api->setKernelArg(blend, 1, images.current());
    api->setKernelArg(blend, 2, target.output);
    api->setKernelArg(blend, 3, color);
    api->setKernelArg(blend, 4, settings.position);
    api->setKernelArg(blend, 5, originX, originY);
    api->setKernelArg(blend, 6, inputW, inputH);
    api->setKernelArg(blend, 7, width, height);
    api->setKernelArg(blend, 8, scaleX, scaleY);
    api->executeKernel(blend, width, height);
    images.releaseImages();
    return EffectRenderStatus{EffectRenderStatus::Rendered, QString()};
}
