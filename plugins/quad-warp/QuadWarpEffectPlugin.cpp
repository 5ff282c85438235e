#include "QuadWarpEffectPlugin.h"

#include "InputPlacement.h"
#include "PluginRenderAPI.h"
#include "PluginRenderSetupAPI.h"
#include "QuadWarpGeometry.h"

#include <QVector3D>
#include <QVector4D>

#include <cmath>

// The initialiser and cleaner rcc generates for this library's own kernel tree.
int qInitResources_QuadWarpKernels();
int qCleanupResources_QuadWarpKernels();

QuadWarpEffectPlugin::QuadWarpEffectPlugin()
    : EffectPluginFrame(&qInitResources_QuadWarpKernels, &qCleanupResources_QuadWarpKernels)
{
}

void QuadWarpEffectPlugin::setupRender(PluginRenderSetupAPI *setup)
{
    setup->loadProgram(QStringLiteral("QuadWarp"));
}

EffectPadding QuadWarpEffectPlugin::padding(EffectRenderParams params)
{
    return QuadWarpGeometry(params.effect.values).padding(params);
}

EffectRenderStatus QuadWarpEffectPlugin::render(EffectRenderParams params, PluginRenderAPI *api,
                                                EffectRenderTarget target)
{
    const QuadWarpGeometry geometry(params.effect.values);
    // Unit coordinates with y upward from the layer's bottom-left corner, as the images are stored.
    const auto unit = [](QPointF corner) { return QPointF(corner.x(), 1.0 - corner.y()); };
    const QPointF tl = unit(geometry.topLeft());
    const QPointF tr = unit(geometry.topRight());
    const QPointF bl = unit(geometry.bottomLeft());
    const QPointF br = unit(geometry.bottomRight());

    // The kernels solve A v^2 + B v + C = 0 for the vertical parameter of the bilinear quad
    // P(u, v) = BL + v a + u ((1 - v) b + v c).
    const QPointF a = tl - bl;
    const QPointF b = br - bl;
    const QPointF c = tr - tl;
    const QPointF e = c - b;
    float twoA = float(2.0 * (e.x() * a.y() - e.y() * a.x()));
    if (std::abs(twoA) < 0.00001f)
        twoA = 0.0f;
    const float b0 = float(bl.y() * e.x() - bl.x() * e.y() - (a.x() * b.y() - a.y() * b.x()));
    const float c0 = float(bl.y() * b.x() - bl.x() * b.y());
    const QPointF factors = geometry.perspective() ? geometry.perspectiveFactors() : QPointF(1.0, 1.0);

    cl_kernel kernel = api->createKernel(QStringLiteral("QuadWarp"), twoA != 0.0f ? QStringLiteral("QuadWarpQuadratic")
                                                                                    : QStringLiteral("QuadWarpLinear"));
    const InputPlacement placement(params, target);
    const double sw = target.inputRatio.width();
    const double sh = target.inputRatio.height();
    const int offsetX = int(std::ceil(sw * params.layerOffsetX));
    const int offsetY = int(std::ceil(sh * params.layerOffsetY));
    api->setKernelArg(kernel, 0, target.input);
    api->setKernelArg(kernel, 1, target.output);
    // Where the layer's own rectangle starts in the output: this effect's margins as the host laid
    // them out (its canvas margins at the render scale, which a recomputation in render pixels could
    // miss by a pixel through rounding) plus the space of the effects before.
    api->setKernelArg(kernel, 2, placement.originX + offsetX, placement.originY + offsetY);
    api->setKernelArg(kernel, 3, int(std::ceil(sw * params.layerWidth)), int(std::ceil(sh * params.layerHeight)));
    api->setKernelArg(kernel, 4, float(offsetX), float(offsetY));
    api->setKernelArg(kernel, 5, placement.inputWidth, placement.inputHeight);
    api->setKernelArg(kernel, 6, QVector3D(twoA, b0, c0));
    api->setKernelArg(kernel, 7, QVector4D(float(c.x()), float(c.y()), float(b.x()), float(b.y())));
    api->setKernelArg(kernel, 8, QVector4D(float(a.x()), float(bl.x()), float(a.y()), float(bl.y())));
    api->setKernelArg(kernel, 9, float(factors.x()), float(factors.y()));
    api->setKernelArg(kernel, 10, 1.0f);
    api->setKernelArg(kernel, 11, placement.scaleX, placement.scaleY);
    if (twoA != 0.0f)
        api->setKernelArg(kernel, 12, geometry.flipOverlapOrder() ? -1.0f : 1.0f);
    api->executeKernel(kernel, placement.outputWidth, placement.outputHeight);
    return EffectRenderStatus{EffectRenderStatus::Rendered, QString()};
}
