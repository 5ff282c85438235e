#include "LevelsEffectPlugin.h"

#include "CLHistogram.h"
#include "LevelsKernelArguments.h"
#include "LevelsSettings.h"
#include "PluginRenderAPI.h"
#include "PluginRenderSetupAPI.h"
#include "PluginUITextures.h"

#include <QOpenGLTexture>
#include <QVariantMap>

// The initialiser and cleaner rcc generates for this library's own kernel tree.
int qInitResources_LevelsKernels();
int qCleanupResources_LevelsKernels();

LevelsEffectPlugin::LevelsEffectPlugin()
    : EffectPluginFrame(&qInitResources_LevelsKernels, &qCleanupResources_LevelsKernels)
{
}

void LevelsEffectPlugin::setupRender(PluginRenderSetupAPI *setup)
{
    setup->loadProgram(QStringLiteral("Levels"));
}

EffectRenderStatus LevelsEffectPlugin::render(EffectRenderParams params, PluginRenderAPI *api,
                                              EffectRenderTarget target)
{
    // The user is picking black or white from the canvas: show the picture without this effect.
    if (params.effect.watchProperty == QLatin1String("levels"))
        return EffectRenderStatus{EffectRenderStatus::Stop, QString()};

    const int width = target.outputSize.width();
    const int height = target.outputSize.height();
    const int wideGamut = params.workingProfile != 0 ? 1 : 0;

    api->enqueueBarrier();
    {
        CLHistogram histogram(api, target.input, width, height, wideGamut, CLHistogram::RGBLuminance, true);
        uiTextures()->setTexture(params.effect.effectId, QStringLiteral("levels"), histogram.toTexture());
    }

    const LevelsSettings::Values values = LevelsSettings::values(params.effect.values.value(QStringLiteral("levels")).toMap());
    cl_kernel kernel = api->createKernel(QStringLiteral("Levels"), QStringLiteral("Levels"));
    static_assert(LevelsArgument_ToneChannels + std::tuple_size<LevelsSettings::Values>::value ==
                      LevelsArgument_AlphaChannel,
                  "the tone channels' values fill the parameters before alpha");
    api->setKernelArg(kernel, LevelsArgument_Input, target.input);
    api->setKernelArg(kernel, LevelsArgument_Output, target.output);
    for (size_t i = 0; i < values.size(); ++i)
        api->setKernelArg(kernel, cl_uint(LevelsArgument_ToneChannels + i), values[i]);
    const float alpha[] = {0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
    for (cl_uint i = 0; i < 5; ++i)
        api->setKernelArg(kernel, LevelsArgument_AlphaChannel + i, alpha[i]);
    api->setKernelArg(kernel, LevelsArgument_WideGamut, wideGamut);
    api->executeKernel(kernel, width, height);
    return EffectRenderStatus{EffectRenderStatus::Rendered, QString()};
}
