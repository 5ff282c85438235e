#include "ClarityEffectPlugin.h"

#include "ClarityPyramid.h"
#include "PluginRenderAPI.h"
#include "PluginRenderSetupAPI.h"
#include "PropertyValue.h"

#include <QVector4D>

#include <cmath>
#include <utility>

// The initialiser and cleaner rcc generates for this library's own kernel tree.
int qInitResources_ClarityKernels();
int qCleanupResources_ClarityKernels();

ClarityEffectPlugin::ClarityEffectPlugin()
    : EffectPluginFrame(&qInitResources_ClarityKernels, &qCleanupResources_ClarityKernels)
{
}

void ClarityEffectPlugin::setupRender(PluginRenderSetupAPI *setup)
{
    setup->loadProgram(QStringLiteral("Clarity"));
    setup->loadProgram(QStringLiteral("common/Copy"));
}

float ClarityEffectPlugin::exponent(double percent)
{
    const double v = percent * 0.01;
    return v >= 0.0 ? float(1.0 - v) : float(1.0 / (0.95 * v + double(1.15f)));
}

EffectRenderStatus ClarityEffectPlugin::render(EffectRenderParams params, PluginRenderAPI *api,
                                               EffectRenderTarget target)
{
    const QString program = QStringLiteral("Clarity");
    const QSize full = target.outputSize;
    const QSize half((full.width() + 1) / 2, (full.height() + 1) / 2);

    // Below 9 pixels the half-resolution luminance has a single level: there is no detail to remap,
    // and the picture passes unchanged.
    if (ClarityPyramid::levelSizes(half).size() < 2) {
        cl_kernel copy = api->createKernel(QStringLiteral("common/Copy"), QStringLiteral("CopyOffset"));
        api->setKernelArg(copy, 0, target.input);
        api->setKernelArg(copy, 1, target.output);
        api->setKernelArg(copy, 2, 0, 0);
        api->setKernelArg(copy, 3, full.width(), full.height());
        api->executeKernel(copy, full.width(), full.height());
        return EffectRenderStatus{EffectRenderStatus::Rendered, QString()};
    }

    const float alphaAmount = exponent(PropertyValue::number(params.effect.values.value(QStringLiteral("amount")), 0.0,
                                                             -100.0, 100.0));
    const float alphaStructure = exponent(
        PropertyValue::number(params.effect.values.value(QStringLiteral("structure")), 0.0, -100.0, 100.0));
    const int wideGamut = params.workingProfile != 0 ? 1 : 0;

    cl_mem halfImage = ClarityPyramid::createImage(api, half, CL_RGBA);
    cl_mem lum = ClarityPyramid::createImage(api, half, CL_RGBA);

    cl_kernel downsample = api->createKernel(program, QStringLiteral("GenerateDownsample"));
    api->setKernelArg(downsample, 0, target.input);
    api->setKernelArg(downsample, 1, halfImage);
    api->setKernelArg(downsample, 2, full.width(), full.height());
    api->setKernelArg(downsample, 3, half.width(), half.height());
    api->executeKernel(downsample, half.width(), half.height());

    cl_kernel luminance = api->createKernel(program, QStringLiteral("ConvertToLuminance"));
    api->setKernelArg(luminance, 0, halfImage);
    api->setKernelArg(luminance, 1, lum);
    api->setKernelArg(luminance, 2, wideGamut);
    api->executeKernel(luminance, half.width(), half.height());

    {
        // The base pyramid is the luminance's own, Laplacian included: coefficients whose smoothed
        // luminance lies outside every reference interval keep the picture's detail.
        ClarityPyramid base(api, half, lum, nullptr);
        base.build();
        // Each remapped pyramid holds two neighbouring references, amount and structure curves of
        // the lower in x and y, of the upper in z and w: an interval reads both of its ends from
        // one pyramid or from the previous and the current one, so every reference is remapped and
        // decomposed once, and one pass per level serves both intervals that a pyramid completes.
        ClarityPyramid pyramidA(api, half, halfImage, nullptr, ClarityPyramid::GaussianOnly);
        ClarityPyramid pyramidB(api, half, nullptr, nullptr, ClarityPyramid::GaussianOnly);
        ClarityPyramid *previous = &pyramidB;
        ClarityPyramid *current = &pyramidA;
        const int n = base.levels();

        cl_kernel remap = api->createKernel(program, QStringLiteral("rTransform4"));
        cl_kernel interpolate = api->createKernel(program, QStringLiteral("InterpolateLocalLaplacian"));
        const int references = 20;
        const auto reference = [](int index) { return float(index) / float(references); };
        for (int k = 0; 2 * k <= references; ++k) {
            const float lower = reference(2 * k);
            const float upper = reference(2 * k + 1);
            api->setKernelArg(remap, 0, lum);
            api->setKernelArg(remap, 1, current->gaussian(0));
            api->setKernelArg(remap, 2, QVector4D(lower, lower, upper, upper));
            api->setKernelArg(remap, 3, QVector4D(0.2f, 0.2f, 0.2f, 0.2f));
            api->setKernelArg(remap, 4, QVector4D(alphaAmount, alphaStructure, alphaAmount, alphaStructure));
            api->setKernelArg(remap, 5, QVector4D(1.0f, 1.0f, 1.0f, 1.0f));
            api->executeKernel(remap, half.width(), half.height());
            current->buildGaussian();
            api->enqueueBarrier();
            const int hasBelow = k > 0 ? 1 : 0;
            const int hasOwn = 2 * k < references ? 1 : 0;
            // The first and last intervals also take luminance below 0 and above 1 (HDR pictures).
            const int ends = (k == 0 ? 1 : 0) | (2 * k - 1 == references - 1 ? 2 : 0);
            for (int j = 0; j + 1 < n; ++j) {
                const float weight = std::pow(std::log(float(j + 1)) / std::log(float(n)), 0.75f);
                api->setKernelArg(interpolate, 0, previous->gaussian(j + 1));
                api->setKernelArg(interpolate, 1, previous->gaussian(j));
                api->setKernelArg(interpolate, 2, current->gaussian(j + 1));
                api->setKernelArg(interpolate, 3, current->gaussian(j));
                api->setKernelArg(interpolate, 4, base.gaussian(j));
                api->setKernelArg(interpolate, 5, base.laplacian(j));
                api->setKernelArg(interpolate, 6, QVector4D(reference(2 * k - 1), lower, upper, 0.0f));
                api->setKernelArg(interpolate, 7, hasBelow);
                api->setKernelArg(interpolate, 8, hasOwn);
                api->setKernelArg(interpolate, 9, weight);
                api->setKernelArg(interpolate, 10, ends);
                api->setKernelArg(interpolate, 11, base.size(j).width(), base.size(j).height());
                api->executeKernel(interpolate, base.size(j).width(), base.size(j).height());
            }
            api->enqueueBarrier();
            std::swap(previous, current);
        }
        api->enqueueBarrier();
        base.reconstruct(halfImage);
    }

    cl_kernel colour = api->createKernel(program, QStringLiteral("ConvertFromLuminance"));
    api->setKernelArg(colour, 0, target.input);
    api->setKernelArg(colour, 1, lum);
    api->setKernelArg(colour, 2, halfImage);
    api->setKernelArg(colour, 3, target.output);
    api->setKernelArg(colour, 4, 0.5f);
    api->setKernelArg(colour, 5, wideGamut);
    api->setKernelArg(colour, 6, full.width(), full.height());
    api->executeKernel(colour, full.width(), full.height());

    api->releaseImage2D(lum);
    api->releaseImage2D(halfImage);
    return EffectRenderStatus{EffectRenderStatus::Rendered, QString()};
}
