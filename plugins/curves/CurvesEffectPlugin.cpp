#include "CurvesEffectPlugin.h"

#include "CLHistogram.h"
#include "CurveSpline.h"
#include "PluginRenderAPI.h"
#include "PluginRenderSetupAPI.h"
#include "PluginUITextures.h"
#include "PropertyValue.h"
#include "WorkingSpaceColor.h"

#include <QOpenGLTexture>
#include <QVariantList>

#include <cmath>
#include <limits>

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

QVector<QPointF> CurvesEffectPlugin::channelPoints(const QVariantMap &curves, const QString &channel)
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    QVector<QPointF> points;
    const QVariantList list = curves.value(QStringLiteral("points")).toMap().value(channel).toList();
    for (const QVariant &entry : list) {
        const QVariantMap point = entry.toMap();
        const double tone = PropertyValue::number(point.value(QStringLiteral("tone")), none, 0.0, 255.0);
        const double shift = PropertyValue::number(point.value(QStringLiteral("shift")), none, 0.0, 255.0);
        if (std::isnan(tone) || std::isnan(shift))
            continue;
        points.append(QPointF(WorkingSpaceColor::srgbToLinear(float(tone / 255.0)),
                              WorkingSpaceColor::srgbToLinear(float(shift / 255.0))));
    }
    // A stored value without this channel would otherwise blacken it: it stays as it is.
    if (points.isEmpty())
        return {QPointF(0.0, 0.0), QPointF(1.0, 1.0)};
    return CurveSpline::orderedPoints(points);
}

std::vector<float> CurvesEffectPlugin::lookupTable(const QVariantMap &curves)
{
    std::vector<float> table(size_t(tableWidth) * 2 * 4, 0.0f);
    float *row0 = table.data();
    float *row1 = table.data() + tableWidth * 4;
    CurveSpline::sampleCurve(row0 + 0, tableWidth, 4, channelPoints(curves, QStringLiteral("red")));
    CurveSpline::sampleCurve(row0 + 1, tableWidth, 4, channelPoints(curves, QStringLiteral("green")));
    CurveSpline::sampleCurve(row0 + 2, tableWidth, 4, channelPoints(curves, QStringLiteral("blue")));
    CurveSpline::sampleCurve(row0 + 3, tableWidth, 4, channelPoints(curves, QStringLiteral("all")));
    CurveSpline::sampleCurve(row1 + 3, tableWidth, 4, channelPoints(curves, QStringLiteral("alpha")));
    return table;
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

    const std::vector<float> table = lookupTable(curves);
    cl_mem lut = api->createImage2D(tableWidth, 2, CL_RGBA, CL_FLOAT, true);
    if (!lut)
        return EffectRenderStatus{EffectRenderStatus::Failed, QString()};
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(tableWidth), 2, 1};
    cl_event written = nullptr;
    cl_int status =
        clEnqueueWriteImage(api->commandQueue(), lut, CL_FALSE, origin, region, 0, 0, table.data(), 0, nullptr, &written);
    if (status == CL_SUCCESS) {
        status = clWaitForEvents(1, &written);
        clReleaseEvent(written);
    }
    if (status != CL_SUCCESS) {
        api->reportError(QStringLiteral("clEnqueueWriteImage() returned %1").arg(status));
        api->releaseImage2D(lut);
        return EffectRenderStatus{EffectRenderStatus::Failed, QString()};
    }

    cl_kernel kernel = api->createKernel(QStringLiteral("Curves"), QStringLiteral("Curves"));
    api->setKernelArg(kernel, 0, target.input);
    api->setKernelArg(kernel, 1, lut);
    api->setKernelArg(kernel, 2, target.output);
    api->setKernelArg(kernel, 3, wideGamut);
    api->executeKernel(kernel, width, height);
    api->releaseImage2D(lut);
    return EffectRenderStatus{EffectRenderStatus::Rendered, QString()};
}
