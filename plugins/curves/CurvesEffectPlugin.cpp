/*
 * Applies the stored tone curves to a layer by way of a lookup table. The curves are sampled on
 * the processor for each render, uploaded as a buffer and read by one kernel over the output area.
 * The same stored value also decides which histogram mode is reported to the frame.
 */
#include "CurvesEffectPlugin.h"

#include "CurvesLookupTable.h"
#include "PluginRenderAPI.h"
#include "PluginRenderSetupAPI.h"

#include <QVariantMap>

#include <vector>

// The initialiser and cleaner rcc generates for this library's own kernel tree.
int qInitResources_CurvesKernels();
int qCleanupResources_CurvesKernels();

CurvesEffectPlugin::CurvesEffectPlugin()
    : HistogramEditorFrame(&qInitResources_CurvesKernels, &qCleanupResources_CurvesKernels, QStringLiteral("curves"))
{
}

void CurvesEffectPlugin::setupRender(PluginRenderSetupAPI *setup)
{
    setup->loadProgram(QStringLiteral("Curves"));
}

CLHistogram::HistogramMode CurvesEffectPlugin::histogramMode(const EffectRenderParams &params) const
{
    // A missing or unreadable value becomes an empty map, which selects the RGB and luminance
    // mode.
    const QVariantMap curves = params.effect.values.value(QStringLiteral("curves")).toMap();
    return curves.value(QStringLiteral("channelView")).toString() == QLatin1String("alpha") ? CLHistogram::RGBA
                                                                                             : CLHistogram::RGBLuminance;
}

EffectRenderStatus CurvesEffectPlugin::renderTones(const EffectRenderParams &params, PluginRenderAPI *api,
                                                   const EffectRenderTarget &target)
{
    const QVariantMap curves = params.effect.values.value(QStringLiteral("curves")).toMap();
    const std::vector<float> table = CurvesLookupTable::lookupTable(curves);
    cl_mem lut = api->createBuffer(table.data(), table.size() * sizeof(float));
    // Checked before the kernel is created, so a refused buffer ends the render with nothing
    // launched.
    if (!lut)
        return EffectRenderStatus{EffectRenderStatus::Failed, QString()};

    cl_kernel kernel = api->createKernel(QStringLiteral("Curves"), QStringLiteral("Curves"));
    api->setKernelArg(kernel, 0, target.input);
    api->setKernelArg(kernel, 1, lut);
    // The width must be the one the table was built with, as the kernel is given no other measure
    // of the buffer.
    api->setKernelArg(kernel, 2, CurvesLookupTable::tableWidth);
    api->setKernelArg(kernel, 3, target.output);
    api->setKernelArg(kernel, 4, params.workingProfile != 0 ? 1 : 0);
    api->executeKernel(kernel, target.outputSize.width(), target.outputSize.height());
    // The buffer can be let go once the kernel is queued, because OpenCL keeps a memory object
    // until the commands using it have finished.
    api->releaseBuffer(lut);
    return EffectRenderStatus{EffectRenderStatus::Rendered, QString()};
}
