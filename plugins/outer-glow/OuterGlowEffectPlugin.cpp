#include "OuterGlowEffectPlugin.h"

#include "CLGaussianBlur.h"
#include "CLImagePingPong.h"
#include "PluginRenderAPI.h"
#include "PluginRenderSetupAPI.h"
#include "PropertyValue.h"
#include "WorkingSpaceColor.h"

#include <QVariantMap>

#include <cmath>

// The initialiser and cleaner rcc generates for this library's own kernel tree.
int qInitResources_OuterGlowKernels();
int qCleanupResources_OuterGlowKernels();

namespace {

// The stored values limited to the ranges the controls offer; a missing or unreadable number takes
// the control's default.
struct OuterGlowSettings {
    explicit OuterGlowSettings(const QMap<QString, QVariant> &values)
    {
        size = PropertyValue::number(values.value(QStringLiteral("size")), 10.0, 0.0, 2500.0);
        spread = PropertyValue::number(values.value(QStringLiteral("spread")), 0.0, 0.0, 100.0);
        const QVariantMap offset = values.value(QStringLiteral("offset")).toMap();
        offsetX = PropertyValue::number(offset.value(QStringLiteral("left")), 0.0, -1000.0, 1000.0);
        offsetY = PropertyValue::number(offset.value(QStringLiteral("right")), 0.0, -1000.0, 1000.0);
        const QVariant stored = values.value(QStringLiteral("color"));
        color = stored.userType() == QMetaType::QVariantMap
                    ? stored.toMap()
                    : QVariantMap{{QStringLiteral("r"), 255}, {QStringLiteral("g"), 255}, {QStringLiteral("b"), 255},
                                  {QStringLiteral("a"), 191}};
    }

    double size = 10.0;
    double spread = 0.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    QVariantMap color;
};

} // namespace

OuterGlowEffectPlugin::OuterGlowEffectPlugin()
    : EffectPluginFrame(&qInitResources_OuterGlowKernels, &qCleanupResources_OuterGlowKernels)
{
}

void OuterGlowEffectPlugin::setupRender(PluginRenderSetupAPI *setup)
{
    setup->loadProgram(QStringLiteral("OuterGlow"));
    setup->loadProgram(QStringLiteral("common/Copy"));
}

EffectPadding OuterGlowEffectPlugin::padding(EffectRenderParams params)
{
    const OuterGlowSettings settings(params.effect.values);
    // The blur's two box passes per direction reach up to two pixels beyond the size when it is not
    // a whole even number of pixels, and the spread makes that faint tail opaque: the margin holds it
    // so the glow is never cut off at the area's border.
    const float scale = std::isfinite(params.renderScale) && params.renderScale > 0.0f ? params.renderScale : 1.0f;
    const int s = int(std::ceil(settings.size)) + int(std::ceil(OuterGlowEffectPlugin::blurReach / scale));
    const float x = float(settings.offsetX);
    const float y = float(settings.offsetY);
    // The offset moves the glow right for positive x and down for positive y.
    const auto side = [s](float extra) { return int(float(s) + extra); };
    return EffectPadding{side(y < 0.0f ? -y : 0.0f), side(x > 0.0f ? x : 0.0f), side(y > 0.0f ? y : 0.0f),
                         side(x < 0.0f ? -x : 0.0f)};
}

EffectRenderStatus OuterGlowEffectPlugin::render(EffectRenderParams params, PluginRenderAPI *api,
                                                 EffectRenderTarget target)
{
    const OuterGlowSettings settings(params.effect.values);
    const float k = params.renderScale;
    const QColor color = WorkingSpaceColor::workingSpaceColorFromMap(params, settings.color);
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

    CLImagePingPong images(api, target.input, width, height);

    // The layer placed into the output's frame, transparent around it.
    cl_kernel place = api->createKernel(QStringLiteral("common/Copy"), QStringLiteral("CopyOffsetScaled"));
    api->setKernelArg(place, 0, images.current());
    api->setKernelArg(place, 1, images.target());
    api->setKernelArg(place, 2, originX, originY);
    api->setKernelArg(place, 3, inputW, inputH);
    api->setKernelArg(place, 4, scaleX, scaleY);
    api->executeKernel(place, width, height);
    images.swap();

    CLGaussianBlur(api, images, width, height, float(settings.size) * k, CLGaussianBlur::Both, true);

    cl_kernel glow = api->createKernel(QStringLiteral("OuterGlow"), QStringLiteral("OuterGlow"));
    api->setKernelArg(glow, 0, images.current());
    api->setKernelArg(glow, 1, target.input);
    api->setKernelArg(glow, 2, target.output);
    api->setKernelArg(glow, 3, color);
    api->setKernelArg(glow, 4, float(settings.spread * 0.01));
    // The glow is read at the pixel plus this shift; rows run upward, the stored offset downward.
    api->setKernelArg(glow, 5, float(-settings.offsetX) * k, float(settings.offsetY) * k);
    api->setKernelArg(glow, 6, originX, originY);
    api->setKernelArg(glow, 7, inputW, inputH);
    api->setKernelArg(glow, 8, scaleX, scaleY);
    api->setKernelArg(glow, 9, width, height);
    api->executeKernel(glow, width, height);
    images.releaseImages();
    return EffectRenderStatus{EffectRenderStatus::Rendered, QString()};
}
