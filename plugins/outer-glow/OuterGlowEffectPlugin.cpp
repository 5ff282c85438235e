#include "OuterGlowEffectPlugin.h"

#include "CLGaussianBlur.h"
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

#include <cmath>

// The initialiser and cleaner rcc generates for this library's own kernel tree.
int qInitResources_OuterGlowKernels();
int qCleanupResources_OuterGlowKernels();

namespace {

// The stored values limited to the ranges the controls offer; a missing or unreadable number takes
// the control's default.
struct OuterGlowSettings
{
    explicit OuterGlowSettings(const QMap<QString, QVariant> &values)
    {
        size = PropertyValue::number(values.value(QStringLiteral("size")), 10.0, 0.0, 2500.0);
        spread = PropertyValue::number(values.value(QStringLiteral("spread")), 0.0, 0.0, 100.0);
        const QVariantMap offset = values.value(QStringLiteral("offset")).toMap();
        offsetX = PropertyValue::number(offset.value(QStringLiteral("left")), 0.0, -1000.0, 1000.0);
        offsetY = PropertyValue::number(offset.value(QStringLiteral("right")), 0.0, -1000.0, 1000.0);
        color = PropertyValue::colorMap(values.value(QStringLiteral("color")), QColor(255, 255, 255, 191));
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
{}

void OuterGlowEffectPlugin::setupRender(PluginRenderSetupAPI *setup)
{
    setup->loadProgram(QStringLiteral("OuterGlow"));
}

EffectPadding OuterGlowEffectPlugin::padding(EffectRenderParams params)
{
    const OuterGlowSettings settings(params.effect.values);
    // The blur's two box passes per direction reach up to two pixels beyond the size when it is not
    // a whole even number of pixels, and the spread makes that faint tail opaque: the margin holds it
    // so the glow is never cut off at the area's border.
    const int s = EffectMargin::side(params, settings.size, OuterGlowEffectPlugin::blurReach);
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
    const InputPlacement placement(params, target);
    const int width = placement.outputWidth;
    const int height = placement.outputHeight;

    if (width <= 0 || height <= 0)
        return EffectRenderStatus{EffectRenderStatus::Rendered, QString()};
    const QString program = QStringLiteral("OuterGlow");

    // Only the alpha is blurred: one float per pixel on plain buffers, which the line passes walk
    // with running sums.
    const size_t bytes = size_t(width) * size_t(height) * sizeof(float);
    CLWorkBuffer alpha(api, bytes);
    CLWorkBuffer work(api, bytes);
    if (!alpha.isValid() || !work.isValid())
        return EffectRenderStatus{EffectRenderStatus::Failed, QString()};

    cl_kernel place = api->createKernel(program, QStringLiteral("PlaceAlpha"));
    api->setKernelArg(place, 0, target.input);
    api->setKernelArg(place, 1, alpha.buffer());
    api->setKernelArg(place, 2, placement.originX, placement.originY);
    api->setKernelArg(place, 3, placement.inputWidth, placement.inputHeight);
    api->setKernelArg(place, 4, placement.scaleX, placement.scaleY);
    api->setKernelArg(place, 5, width, height);
    KernelLaunch::pixelTiles(api, place, width, height);

    // Two box passes of half the radius per direction approximate a Gaussian, each round down the
    // columns first. From slidingWindowRadius on the fractional ends weigh the next pixels out
    // directly, below it they are linear reads at the box's ends, as the image blur takes them.
    const float radius = float(settings.size) * k;
    cl_mem blurred = alpha.buffer();
    if (radius > 0.0f) {
        const float boxRadius = radius * 0.5f;
        const int n = int(std::floor(boxRadius));
        const float f = boxRadius - float(n);
        const int sliding = radius >= CLGaussianBlur::slidingWindowRadius ? 1 : 0;
        cl_kernel rows = api->createKernel(program, QStringLiteral("BoxAlongRows"));
        cl_kernel columns = api->createKernel(program, QStringLiteral("BoxDownColumns"));
        const auto pass = [&](cl_kernel kernel, cl_mem in, cl_mem out, int lines) {
            api->setKernelArg(kernel, 0, in);
            api->setKernelArg(kernel, 1, out);
            api->setKernelArg(kernel, 2, width, height);
            api->setKernelArg(kernel, 3, n);
            api->setKernelArg(kernel, 4, f);
            api->setKernelArg(kernel, 5, sliding);
            KernelLaunch::lines(api, kernel, lines);
        };
        for (int round = 0; round < 2; ++round) {
            pass(columns, alpha.buffer(), work.buffer(), (width + 7) / 8);
            pass(rows, work.buffer(), alpha.buffer(), height);
        }
    }

    cl_kernel glow = api->createKernel(program, QStringLiteral("OuterGlow"));
    api->setKernelArg(glow, 0, blurred);
    api->setKernelArg(glow, 1, target.input);
    api->setKernelArg(glow, 2, target.output);
    api->setKernelArg(glow, 3, color);
    api->setKernelArg(glow, 4, float(settings.spread * 0.01));
    // The glow is read at the pixel plus this shift; rows run upward, the stored offset downward.
    api->setKernelArg(glow, 5, float(-settings.offsetX) * k, float(settings.offsetY) * k);
    api->setKernelArg(glow, 6, placement.originX, placement.originY);
    api->setKernelArg(glow, 7, placement.inputWidth, placement.inputHeight);
    api->setKernelArg(glow, 8, placement.scaleX, placement.scaleY);
    api->setKernelArg(glow, 9, width, height);
    KernelLaunch::pixelTiles(api, glow, width, height);
    return EffectRenderStatus{EffectRenderStatus::Rendered, QString()};
}
