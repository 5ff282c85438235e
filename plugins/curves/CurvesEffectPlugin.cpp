#include "CurvesEffectPlugin.h"

#include "CLHistogram.h"
#include "CurvesLookupTable.h"
#include "PluginRenderAPI.h"
#include "PluginRenderSetupAPI.h"
#include "PluginUITextures.h"

#include <QOpenGLTexture>
#include <QVariantMap>

#include <vector>

// The initialiser and cleaner rcc generates for this library's own kernel tree.
int qInitResources_CurvesKernels();
int qCleanupResources_CurvesKernels();

CurvesEffectPlugin::CurvesEffectPlugin()
    : EffectPluginFrame(&qInitResources_CurvesKernels, &qCleanupResources_CurvesKernels)
{
}

void CurvesEffectPlugin::setupRender(PluginRenderSetupAPI *setup)
{
    setup->loadProgram(QStringLiteral("Curves"));
}

EffectRenderStatus CurvesEffectPlugin::render(EffectRenderParams params, PluginRenderAPI *api,
                                              EffectRenderTarget target)
{
    // The user is picking tones from the canvas: show the picture without this effect.
    if (params.effect.watchProperty == QLatin1String("curves"))
        return EffectRenderStatus{EffectRenderStatus::Stop, QString()};

    const QVariantMap curves = params.effect.values.value(QStringLiteral("curves")).toMap();
    const QString channelView = curves.value(QStringLiteral("channelView")).toString();
    const int width = target.outputSize.width();
    const int height = target.outputSize.height();
    const int wideGamut = params.workingProfile != 0 ? 1 : 0;

    api->enqueueBarrier();
    {
        CLHistogram histogram(api, target.input, width, height, wideGamut,
                              channelView == QLatin1String("alpha") ? CLHistogram::RGBA : CLHistogram::RGBLuminance,
                              true);
        uiTextures()->setTexture(params.effect.effectId, QStringLiteral("curves"), histogram.toTexture());
    }

    const std::vector<float> table = CurvesLookupTable::lookupTable(curves);
    cl_mem lut = api->createBuffer(table.data(), table.size() * sizeof(float));
    if (!lut)
        return EffectRenderStatus{EffectRenderStatus::Failed, QString()};

    cl_kernel kernel = api->createKernel(QStringLiteral("Curves"), QStringLiteral("Curves"));
    api->setKernelArg(kernel, 0, target.input);
    api->setKernelArg(kernel, 1, lut);
    api->setKernelArg(kernel, 2, CurvesLookupTable::tableWidth);
    api->setKernelArg(kernel, 3, target.output);
    api->setKernelArg(kernel, 4, wideGamut);
    api->executeKernel(kernel, width, height);
    api->releaseBuffer(lut);
    return EffectRenderStatus{EffectRenderStatus::Rendered, QString()};
}
