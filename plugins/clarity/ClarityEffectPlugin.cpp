#include "ClarityEffectPlugin.h"

#include "ClarityPyramid.h"
#include "KernelLaunch.h"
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

int ClarityEffectPlugin::pyramidLevels(QSize input)
{
    return ClarityPyramid::levelCount(QSize((input.width() + 1) / 2, (input.height() + 1) / 2));
}

int ClarityEffectPlugin::pyramidReach(int levels)
{
    // A pixel's result takes every level at the two pixels nearest it (an upsampling's), each of which
    // halves the level below from the pixel before its pair to the one after: through the halving that
    // makes the half-resolution luminance and the n - 1 above it, that reaches 3 x 2^n - 4 input pixels
    // either way.
    return levels < 2 ? 0 : 3 * (1 << levels) - 4;
}

EffectPadding ClarityEffectPlugin::reach(EffectRenderParams params)
{
    const int pixels = pyramidReach(pyramidLevels(QSize(params.inputWidth, params.inputHeight)));
    return EffectPadding{pixels, pixels, pixels, pixels};
}

EffectRenderStatus ClarityEffectPlugin::render(EffectRenderParams params, PluginRenderAPI *api,
                                               EffectRenderTarget target)
{
    const QString program = QStringLiteral("Clarity");
    const QSize full = target.outputSize;
    // Where the input holds part of a larger whole, the pyramid is the whole's, as deep as the whole's
    // size sets it: it starts where the whole's coarsest grid puts a pixel edge before the input (2^n
    // input pixels apart from the whole's corner), and every level's pixels are the whole's.
    const bool part = !target.inputWholeSize.isEmpty();
    const int n = pyramidLevels(part ? target.inputWholeSize : full);
    const int spacing = 1 << n;
    const auto before = [spacing](int offset) { return (offset % spacing + spacing) % spacing; };
    const QPoint shift = part ? QPoint(before(target.inputWholeOffset.x()), before(target.inputWholeOffset.y()))
                              : QPoint();
    const QSize grid = full + QSize(shift.x(), shift.y());
    const QSize half((grid.width() + 1) / 2, (grid.height() + 1) / 2);

    // Below 9 pixels the (whole's) half-resolution luminance has a single level: there is no detail to
    // remap, and the picture passes unchanged.
    if (n < 2) {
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

    // The luminance is the base Gaussian pyramid's level 0; the base Laplacian pyramid, once the
    // remapped pyramids have been interpolated into it, collapses into the new luminance.
    ClarityPyramid base(api, half, 1, n);
    ClarityPyramid baseLaplacian(api, half, 1, n);
    // Each remapped pyramid holds two neighbouring references, amount and structure curves of the
    // lower in x and y, of the upper in z and w: an interval reads both of its ends from one
    // pyramid or from the previous and the current one, so every reference is remapped and
    // decomposed once, and one pass per level serves both intervals that a pyramid completes.
    ClarityPyramid pyramidA(api, half, 4, n);
    ClarityPyramid pyramidB(api, half, 4, n);
    if (!base.isValid() || !baseLaplacian.isValid() || !pyramidA.isValid() || !pyramidB.isValid())
        return EffectRenderStatus{EffectRenderStatus::Failed, QString()};

    cl_kernel luminance = api->createKernel(program, QStringLiteral("DownsampleLuminance"));
    api->setKernelArg(luminance, 0, target.input);
    api->setKernelArg(luminance, 1, base.buffer());
    api->setKernelArg(luminance, 2, grid.width(), grid.height());
    api->setKernelArg(luminance, 3, half.width(), half.height());
    api->setKernelArg(luminance, 4, wideGamut);
    api->setKernelArg(luminance, 5, shift.x(), shift.y());
    KernelLaunch::pixelTiles(api, luminance, half.width(), half.height());

    // The base Laplacian keeps the picture's detail where the smoothed luminance lies outside every
    // reference interval.
    base.buildGaussian();
    base.buildLaplacian(baseLaplacian);

    ClarityPyramid *previous = &pyramidB;
    ClarityPyramid *current = &pyramidA;
    cl_kernel remap = api->createKernel(program, QStringLiteral("rTransform4"));
    cl_kernel interpolate = api->createKernel(program, QStringLiteral("InterpolateLocalLaplacian"));
    const int pixels = half.width() * half.height();
    const size_t remapLocal = 256;
    const size_t remapGlobal = (size_t(pixels) + remapLocal - 1) / remapLocal * remapLocal;
    const int references = 20;
    const auto reference = [](int index) { return float(index) / float(references); };
    for (int k = 0; 2 * k <= references; ++k) {
        const float lower = reference(2 * k);
        const float upper = reference(2 * k + 1);
        api->setKernelArg(remap, 0, base.buffer());
        api->setKernelArg(remap, 1, current->buffer());
        api->setKernelArg(remap, 2, QVector4D(lower, lower, upper, upper));
        api->setKernelArg(remap, 3, QVector4D(0.2f, 0.2f, 0.2f, 0.2f));
        api->setKernelArg(remap, 4, QVector4D(alphaAmount, alphaStructure, alphaAmount, alphaStructure));
        api->setKernelArg(remap, 5, QVector4D(1.0f, 1.0f, 1.0f, 1.0f));
        api->setKernelArg(remap, 6, pixels);
        api->executeKernel(remap, 1, &remapGlobal, &remapLocal, nullptr);
        api->enqueueBarrier();
        current->buildGaussian();
        const int hasBelow = k > 0 ? 1 : 0;
        const int hasOwn = 2 * k < references ? 1 : 0;
        // The first and last intervals also take luminance below 0 and above 1 (HDR pictures).
        const int ends = (k == 0 ? 1 : 0) | (2 * k - 1 == references - 1 ? 2 : 0);
        for (int j = 0; j + 1 < n; ++j) {
            const float weight = std::pow(std::log(float(j + 1)) / std::log(float(n)), 0.75f);
            api->setKernelArg(interpolate, 0, previous->buffer());
            api->setKernelArg(interpolate, 1, current->buffer());
            api->setKernelArg(interpolate, 2, base.buffer());
            api->setKernelArg(interpolate, 3, baseLaplacian.buffer());
            api->setKernelArg(interpolate, 4, base.offset(j), base.offset(j + 1));
            api->setKernelArg(interpolate, 5, base.size(j).width(), base.size(j).height());
            api->setKernelArg(interpolate, 6, base.size(j + 1).width(), base.size(j + 1).height());
            api->setKernelArg(interpolate, 7, QVector4D(reference(2 * k - 1), lower, upper, 0.0f));
            api->setKernelArg(interpolate, 8, hasBelow);
            api->setKernelArg(interpolate, 9, hasOwn);
            api->setKernelArg(interpolate, 10, weight);
            api->setKernelArg(interpolate, 11, ends);
            KernelLaunch::pixelTiles(api, interpolate, base.size(j).width(), base.size(j).height());
        }
        std::swap(previous, current);
    }
    base.reconstruct(baseLaplacian);

    cl_kernel colour = api->createKernel(program, QStringLiteral("ConvertFromLuminance"));
    api->setKernelArg(colour, 0, target.input);
    api->setKernelArg(colour, 1, base.buffer());
    api->setKernelArg(colour, 2, baseLaplacian.buffer());
    api->setKernelArg(colour, 3, target.output);
    api->setKernelArg(colour, 4, wideGamut);
    api->setKernelArg(colour, 5, full.width(), full.height());
    api->setKernelArg(colour, 6, half.width(), half.height());
    api->setKernelArg(colour, 7, shift.x(), shift.y());
    KernelLaunch::pixelTiles(api, colour, full.width(), full.height());

    return EffectRenderStatus{EffectRenderStatus::Rendered, QString()};
}
