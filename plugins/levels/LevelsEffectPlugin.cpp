/*
 * Turns the stored levels property into the arguments of one kernel launch from the input image to
 * the output. setupRender has the program built ahead under the same name that renderTones asks
 * for, and LevelsSettings supplies the tone values in the order the kernel's parameters take them.
 */
#include "LevelsEffectPlugin.h"

#include "LevelsKernelArguments.h"
#include "LevelsSettings.h"
#include "PluginRenderAPI.h"
#include "PluginRenderSetupAPI.h"

#include <QVariantMap>

// The initialiser and cleaner rcc generates for this library's own kernel tree.
int qInitResources_LevelsKernels();
int qCleanupResources_LevelsKernels();

LevelsEffectPlugin::LevelsEffectPlugin()
    : HistogramEditorFrame(&qInitResources_LevelsKernels, &qCleanupResources_LevelsKernels, QStringLiteral("levels"))
{
}

void LevelsEffectPlugin::setupRender(PluginRenderSetupAPI *setup)
{
    setup->loadProgram(QStringLiteral("Levels"));
}

EffectRenderStatus LevelsEffectPlugin::renderTones(const EffectRenderParams &params, PluginRenderAPI *api,
                                                   const EffectRenderTarget &target)
{
    const LevelsSettings::Values values = LevelsSettings::values(params.effect.values.value(QStringLiteral("levels")).toMap());
    cl_kernel kernel = api->createKernel(QStringLiteral("Levels"), QStringLiteral("Levels"));
    static_assert(LevelsArgument_ToneChannels + std::tuple_size<LevelsSettings::Values>::value ==
                      LevelsArgument_AlphaChannel,
                  "the tone channels' values fill the parameters before alpha");
    api->setKernelArg(kernel, LevelsArgument_Input, target.input);
    api->setKernelArg(kernel, LevelsArgument_Output, target.output);
    // Value i goes to argument 2 + i: red's gamma, at index 9, lands on argument 11.
    for (size_t i = 0; i < values.size(); ++i)
        api->setKernelArg(kernel, cl_uint(LevelsArgument_ToneChannels + i), values[i]);
    // Points of 0 and 1 with gamma 1 are the identity, which keeps alpha unchanged; they fill
    // arguments 22 to 26.
    const float alpha[] = {0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
    for (cl_uint i = 0; i < 5; ++i)
        api->setKernelArg(kernel, LevelsArgument_AlphaChannel + i, alpha[i]);
    api->setKernelArg(kernel, LevelsArgument_WideGamut, params.workingProfile != 0 ? 1 : 0);
    api->executeKernel(kernel, target.outputSize.width(), target.outputSize.height());
    return EffectRenderStatus{EffectRenderStatus::Rendered, QString()};
}
