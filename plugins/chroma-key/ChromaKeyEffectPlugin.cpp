/*
 * Keys a colour out of a layer with OpenCL kernels and can then fit the cut-out to the layers
 * beneath it. The key is settled first, picked by the user or found in histograms, and then the
 * matte is made and applied either in one kernel straight into the output or in a chain of passes
 * over a pair of images. In the chain each stage leaves its result in current() for the next one,
 * so the order of the stages is part of the result. Where the input is only part of a layer, the
 * key, clean plate and colour match are measured on the whole layer beforehand.
 */
#include "ChromaKeyEffectPlugin.h"

#include "CLGaussianBlur.h"
#include "CLHistogram.h"
#include "CLImagePingPong.h"
#include "ChromaKeySettings.h"
#include "ColorBandStatistics.h"
#include "GradingTransferArguments.h"
#include "InputPlacement.h"
#include "PluginRenderAPI.h"
#include "PluginRenderSetupAPI.h"
#include "PluginUIAPI.h"
#include "PluginUITextures.h"
#include "WholeInput.h"
#include "WorkingSpaceColor.h"

#include <QOpenGLTexture>
#include <QSize>
#include <QVector2D>
#include <QVector4D>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// The initialiser and cleaner rcc generates for this library's own kernel tree.
int qInitResources_ChromaKeyKernels();
// Both declarations must stay at global scope: rcc defines these functions outside any namespace,
// so declaring them inside one would name different functions and fail to link.
int qCleanupResources_ChromaKeyKernels();

using ChromaKeyMath::Vec3;

namespace {

const QString chromaKeyProgram = QStringLiteral("ChromaKey");
// Its kernel ApplyYUVTransform is addressed through the GradingArgument constants, where the
// kernels of the other program take literal argument numbers.
const QString chromaKeyGradingProgram = QStringLiteral("GradingTransfer");
// The colour range strip has this fixed size whatever the layer's size, so drawing it costs the
// same for every layer.
const int chromaKeyPreviewWidth = 300;
const int chromaKeyPreviewHeight = 100;
// Layers taller than this are searched for their key colour at a reduced size.
const float chromaKeySearchRows = 480.0f;

// Input pixels per pixel of the search image of a layer that high.
float chromaKeySearchScale(int height)
{
    // A layer of 1080 rows gives 2.25. At 480 rows or fewer the result is 1, so a small layer is
    // never enlarged for the search.
    return float(height) <= chromaKeySearchRows ? 1.0f : float(height) / chromaKeySearchRows;
}

// The size of the search image of a layer of that size.
QSize chromaKeySearchSize(QSize size)
{
    const float scale = chromaKeySearchScale(size.height());
    // Rounding up keeps the partly covered last column and row: 1920 x 1080 at a scale of 2.25
    // gives 853.3, so 854 x 480. The lower limit of 1 only comes into play for an empty size.
    return QSize(std::max(1, int(std::ceil(float(size.width()) / scale))),
                 std::max(1, int(std::ceil(float(size.height()) / scale))));
}

QVector4D chromaKeyVector(const Vec3 &v)
{
    return QVector4D(v[0], v[1], v[2], 0.0f);
}

// The layer-to-canvas mapping arguments shared by the backdrop kernels, from index first on. The kernels
// count the input's stored pixels, fewer than its render pixels where the input is stored reduced.
void chromaKeyMappingArguments(PluginRenderAPI *api, cl_kernel kernel, cl_uint first, const EffectRenderParams &params,
                               const EffectRenderTarget &target, float factor)
{
    const InputPlacement placement(params, target);
    // A ratio of zero or less counts as 1, which keeps the divisions of the scale below defined.
    const double rx = target.inputRatio.width() > 0.0 ? target.inputRatio.width() : 1.0;
    const double ry = target.inputRatio.height() > 0.0 ? target.inputRatio.height() : 1.0;
    api->setKernelArg(kernel, first, float(placement.inputWidth), float(placement.inputHeight));
    api->setKernelArg(kernel, first + 1, float(params.canvasWidth), float(params.canvasHeight));
    api->setKernelArg(kernel, first + 2, params.positionX, params.positionY);
    // Fewer stored pixels have to cover the same canvas area, so the scale grows as the ratio
    // shrinks: a scale of 1 with a ratio of 0.5 is passed as 2.
    api->setKernelArg(kernel, first + 3, float(params.scaleX / rx), float(params.scaleY / ry));
    api->setKernelArg(kernel, first + 4, params.rotation / 180.0f * 3.1415927f);
    // The number of full-size backdrop pixels per pixel of the backdrop image the kernel works
    // with: 2 for a half-size copy, 1 for the backdrop itself. This is the sixth argument, so a
    // kernel whose mapping starts at 12 continues at 18.
    api->setKernelArg(kernel, first + 5, factor);
}

// The matte kernel's turn of the colours for a key: the key hue brought to blue, its chroma scaled
// by one over the saturation; (0, 0) for a key without saturation, which keys nothing.
QVector2D chromaKeyTurn(const ChromaKeyMath::KeyParameters &parameters)
{
    // The comparison is negated so that a saturation that is not a number also ends up here
    // instead of in the division.
    if (!(parameters.saturation > 0.0f))
        return QVector2D(0.0f, 0.0f);
    // The hue offset counts in whole turns. An offset of 0.25 with a saturation of 0.5 gives a
    // quarter turn and a factor of 2, so the result is about (0, 2).
    const float angle = 2.0f * 3.14159265f * parameters.hueOffset;
    const float f = 1.0f / parameters.saturation;
    return QVector2D(f * std::cos(angle), f * std::sin(angle));
}

// A float work image of the chain's format, of at least two rows so it stays two-dimensional.
cl_mem chromaKeyFloatImage(PluginRenderAPI *api, int width, int height)
{
    // The caller owns the image and must hand it back with releaseImage2D. The extra row of a
    // one-row image is not drawn to, as the kernels are run over the size that was asked for.
    return api->createImage2D(size_t(std::max(1, width)), size_t(std::max(2, height)), CL_RGBA, CL_FLOAT, false);
}

// A half-float work image of at least two rows, so it stays two-dimensional.
cl_mem chromaKeyWorkImage(PluginRenderAPI *api, int width, int height)
{
    return api->createImage2D(size_t(std::max(1, width)), size_t(std::max(2, height)), CL_RGBA, CL_HALF_FLOAT, false);
}

} // namespace

ChromaKeyEffectPlugin::ChromaKeyEffectPlugin()
    : EffectPluginFrame(&qInitResources_ChromaKeyKernels, &qCleanupResources_ChromaKeyKernels)
{
}

void ChromaKeyEffectPlugin::setupRender(PluginRenderSetupAPI *setup)
{
    setup->loadProgram(chromaKeyProgram);
    setup->loadProgram(chromaKeyGradingProgram);
}

// A control is visible when its section is the open one and its own condition holds. Each listed
// control gets a call every time, shown or hidden, so changing the section also hides the controls
// of the section left behind.
void ChromaKeyEffectPlugin::updateUI(EffectParams params, PluginUIAPI *ui)
{
    const QString section = params.values.value(QStringLiteral("section")).toString();
    const bool manual = params.values.value(QStringLiteral("method")).toString() == QLatin1String("Manual");
    const bool replaceWithBackground =
        params.values.value(QStringLiteral("spillReplacementType")).toString() == QLatin1String("background");

    struct Control {
        const char *name;
        const char *section;
        bool condition;
    };
    // The table is built anew on each call because some conditions depend on the current values. A
    // control missing from it is never touched here, so a new control needs a row to follow the
    // sections. The replacement colour and the background blur have opposite conditions: one of
    // the two is shown, never both.
    const Control controls[] = {
        {"method", "basic", true},
        {"keyColor", "basic", manual},
        {"adaptiveColor", "basic", true},
        {"colorMatchBackground-section-header", "basic", true},
        {"colorMatchBackgroundEnable", "basic", true},
        {"colorMatchBackgroundStrength", "basic", true},
        {"lightWrap-section-header", "basic", true},
        {"lightWrapEnable", "basic", true},
        {"lightWrapSize", "basic", true},
        {"lightWrapOpacity", "basic", true},
        {"lightWrapBlend", "basic", true},
        {"viewMode", "refine-key", true},
        {"keyColorSelection-section-header", "refine-key", true},
        {"color-range-selection-view", "refine-key", true},
        {"keySensitivity", "refine-key", true},
        {"hueRange", "refine-key", true},
        {"shiftToPrimary", "refine-key", true},
        {"whitePoint", "refine-key", true},
        {"matteAdjustments-section-header", "refine-key", true},
        {"gamma", "refine-key", true},
        {"clipBackground", "refine-key", true},
        {"clipForeground", "refine-key", true},
        {"edgeColor-section-header", "refine-key", true},
        {"subtract", "refine-key", true},
        {"recover", "refine-key", true},
        {"edgeSmoothing", "refine-key", true},
        {"spillSuppressionEnable", "spill-suppression", true},
        {"spillSuppressionAmount", "spill-suppression", true},
        {"despillArea-section-header", "spill-suppression", true},
        {"despillAreaShow", "spill-suppression", true},
        {"spillSuppressionHueRange", "spill-suppression", true},
        {"spillSuppressionHueShift", "spill-suppression", true},
        {"spillSuppressionHueOffset", "spill-suppression", true},
        {"spillReplacement-section-header", "spill-suppression", true},
        {"spillReplacementType", "spill-suppression", true},
        {"spillReplacementColor", "spill-suppression", !replaceWithBackground},
        {"spillReplacementBlurBackground", "spill-suppression", replaceWithBackground},
        {"spillReplacementBrightness", "spill-suppression", true},
    };
    for (const Control &control : controls)
        ui->setVisible(QString::fromLatin1(control.name),
                       control.condition && section == QLatin1String(control.section));
}

// The stages that read the backdrop ask this first and otherwise do without it: spill suppression
// falls back to the replacement colour, while the background match and the light wrap are skipped.
bool ChromaKeyEffectPlugin::hasBackdrop(const EffectRenderTarget &target)
{
    return target.backdrop && target.backdropSize.width() > 0 && target.backdropSize.height() > 0;
}

// Needed wherever a result has to outlive the chain that made it: the chain's last picture goes to
// the output this way, and the whole layer's clean plate to an image of its own.
void ChromaKeyEffectPlugin::copyImage(PluginRenderAPI *api, cl_mem source, cl_mem destination, int width, int height)
{
    cl_kernel copy = api->createKernel(QStringLiteral("common/Copy"), QStringLiteral("Copy"));
    api->setKernelArg(copy, 0, source);
    api->setKernelArg(copy, 1, destination);
    api->executeKernel(copy, width, height);
}

EffectRenderStatus ChromaKeyEffectPlugin::render(EffectRenderParams params, PluginRenderAPI *api,
                                                 EffectRenderTarget target)
{
    // The user is picking a colour from the canvas: show the picture without this effect.
    const QString &watch = params.effect.watchProperty;
    // Leaving here, before any work image is made, means there is nothing to release.
    if (watch == QLatin1String("keyColor") || watch == QLatin1String("whitePoint")
        || watch == QLatin1String("spillReplacementColor"))
        return EffectRenderStatus{EffectRenderStatus::Stop, QString()};

    const ChromaKeySettings settings(params.effect);
    const ChromaKeySettings::Section section = settings.section();
    const ChromaKeySettings::ViewMode viewMode = settings.viewMode();
    const int width = target.outputSize.width();
    const int height = target.outputSize.height();
    // The kernels are told only whether there is a working profile: 0 for profile 0, 1 for any
    // other value.
    const int colorSpace = params.workingProfile != 0 ? 1 : 0;

    // Without smoothing, adaptive colour or finishing stages the matte is keyed from the layer itself
    // and applied in the same pass, straight into the output: no work images, no copy.
    const bool onePass = !(settings.number("edgeSmoothing") * params.renderScale > 0.0f)
                         && !settings.flag("adaptiveColor") && !mayFinish(settings, viewMode);
    // Stays null on the one-pass route, which is why the key search below tests it before
    // borrowing an image from it.
    std::unique_ptr<CLImagePingPong> chain;
    if (!onePass)
        chain = std::make_unique<CLImagePingPong>(api, target.input, width, height);

    // With the manual method this colour is the key. With any other method one of the two branches
    // below replaces it.
    Vec3 key = settings.encodedColor("keyColor");
    const ChromaKeySettings::Method method = settings.method();
    if (method != ChromaKeySettings::Manual && target.whole) {
        // The input holds part of the layer: the key is the whole layer's, found in all of it.
        const QSize search = chromaKeySearchSize(target.wholeSize);
        // The scratch image is made at the search size, and findAutoKeyColor works out the same
        // size again from the whole layer's size. Both must come from chromaKeySearchSize, or the
        // search would draw past the image or measure pixels it never wrote.
        cl_mem scratch = chromaKeyFloatImage(api, search.width(), search.height());
        key = findAutoKeyColor(api, target.whole, target.wholeSize.width(), target.wholeSize.height(), scratch, method,
                               colorSpace);
        if (scratch)
            api->releaseImage2D(scratch);
    } else if (method != ChromaKeySettings::Manual) {
        // The chain's target is free until the first pass, so the search uses it as scratch space.
        cl_mem scratch = chain ? chain->target() : chromaKeyFloatImage(api, width, height);
        // This scratch image has the layer's full size while the search writes at most 480 rows of
        // it, so it is always large enough.
        key = findAutoKeyColor(api, target.input, width, height, scratch, method, colorSpace);
        if (!chain && scratch)
            api->releaseImage2D(scratch);
    }

    // The input holds part of the layer: the clean plate and the colour match are the whole layer's.
    WholeMeasures whole;
    // This has to follow the key search, as the whole layer is matted with the same key. The
    // one-pass route uses neither plate nor colour match, so it skips the cost of matting the
    // whole layer.
    if (target.whole && !onePass)
        whole = measureWhole(params, api, target, settings, key, colorSpace);

    // The strip is drawn only while its section is open, and after the key search, so that it also
    // shows a key found automatically.
    if (section == ChromaKeySettings::RefineKey) {
        std::shared_ptr<QOpenGLTexture> preview = renderColorRangeSelection(api, settings, key);
        if (preview)
            uiTextures()->setTexture(params.effect.effectId, QStringLiteral("color-range-selection-view"), preview);
    }

    if (onePass) {
        cl_kernel kernel = api->createKernel(chromaKeyProgram, QStringLiteral("KeyAndApplyMatte"));
        api->setKernelArg(kernel, 0, target.input);
        api->setKernelArg(kernel, 1, target.output);
        // The matte settings take arguments 2 to 6 and the apply settings 7 to 12. Adding an
        // argument to setMatteArguments therefore means moving the 7 below and the kernel's
        // parameters with it.
        setMatteArguments(api, kernel, 2, settings, key, colorSpace);
        setApplyArguments(api, kernel, 7, settings, viewMode, key);
        api->executeKernel(kernel, width, height);
    } else {
        // The values are given in the order the members are declared. measureWhole fills a Pass in
        // the same way, so a change to the members has to be made in both places.
        const Pass pass{params, api, target, settings, *chain, width, height, colorSpace};
        generateMatte(pass, key);
        // The clean plate takes the first matte's place in the chain, and generateAdaptiveMatte
        // then turns the plate into the matte that applyMatte reads. The plate must therefore come
        // directly before it. If no whole-layer plate could be made, it is built from the input at
        // hand.
        if (settings.flag("adaptiveColor")) {
            if (whole.plate)
                samplePlate(pass, whole);
            else
                buildCleanPlate(pass, key);
            generateAdaptiveMatte(pass);
        }
        applyMatte(pass, viewMode, key);
        // The other view modes show the matte step itself, so no finishing stage may change them.
        // Colour recovery comes before the match because the match measures the recovered colours,
        // and the light wrap comes last so that the backdrop's light is not colour matched along
        // with the layer.
        if (viewMode == ChromaKeySettings::Result) {
            suppressSpill(pass, key);
            if (matchesBackground(settings)) {
                recoverColor(pass);
                // The test is on measured, not on match.valid: when the whole layer was measured
                // and gave no usable match, that answer stands and the part is not measured in its
                // place.
                applyBackgroundMatch(pass, whole.measured ? whole.match : measureBackgroundMatch(pass));
                applyLightWrap(pass);
            }
        }
        // The result may be in either image of the chain, depending on how many passes ran, so it
        // is copied out. This must come before the images are released.
        copyImage(api, chain->current(), target.output, width, height);
        chain->releaseImages();
    }
    // measureWhole passes the plate's ownership to this method, so it is released here once the
    // passes that sample it have been run.
    if (whole.plate)
        api->releaseImage2D(whole.plate);

    if (section == ChromaKeySettings::RefineKey && viewMode != ChromaKeySettings::Result)
        return EffectRenderStatus{EffectRenderStatus::RenderedAndStop, QString()};
    return EffectRenderStatus{EffectRenderStatus::Rendered, QString()};
}

// Draws a strip of hues into one image, keys it into a second and applies that matte into a
// texture shared with OpenGL. It runs the kernels the layer goes through with the same settings,
// so the strip shows what the key does to each hue. The result is null when the texture cannot be
// made or shared, and the caller then leaves the interface's texture alone.
std::shared_ptr<QOpenGLTexture> ChromaKeyEffectPlugin::renderColorRangeSelection(PluginRenderAPI *api,
                                                                                 const ChromaKeySettings &settings,
                                                                                 const Vec3 &key)
{
    const Vec3 white = settings.whitePoint();
    const ChromaKeyMath::KeyParameters keyParameters =
        ChromaKeyMath::keyParameters(key, white, settings.number("shiftToPrimary") * 0.01f,
                                     settings.number("hueRange"), settings.number("keySensitivity"));

    std::shared_ptr<QOpenGLTexture> texture =
        api->createTexture(chromaKeyPreviewWidth, chromaKeyPreviewHeight, QOpenGLTexture::RGBA16F);
    if (!texture)
        return nullptr;
    cl_mem view = api->acquireTexture(texture);
    if (!view) {
        api->reportError(QStringLiteral("Could not share the colour range preview with OpenCL"));
        return nullptr;
    }
    // Two plain images do here instead of a ping-pong pair, because the strip in the first is read
    // twice: once to make the matte and once as the picture the matte is applied to.
    cl_mem a = chromaKeyWorkImage(api, chromaKeyPreviewWidth, chromaKeyPreviewHeight);
    cl_mem b = chromaKeyWorkImage(api, chromaKeyPreviewWidth, chromaKeyPreviewHeight);

    cl_kernel strip = api->createKernel(chromaKeyProgram, QStringLiteral("GenerateColorRangeSelection"));
    api->setKernelArg(strip, 0, a);
    api->setKernelArg(strip, 1, keyParameters.shiftedHue);
    api->executeKernel(strip, chromaKeyPreviewWidth, chromaKeyPreviewHeight);

    // Keyed as the matte pass keys, always in sRGB: the strip is made of sRGB colours.
    cl_kernel matte = api->createKernel(chromaKeyProgram, QStringLiteral("GenerateMatte"));
    api->setKernelArg(matte, 0, a);
    api->setKernelArg(matte, 1, b);
    api->setKernelArg(matte, 2, keyParameters.clip);
    api->setKernelArg(matte, 3, chromaKeyTurn(keyParameters));
    api->setKernelArg(matte, 4, chromaKeyVector(white));
    api->setKernelArg(matte, 5, settings.number("hueRange"));
    api->setKernelArg(matte, 6, 0);
    api->executeKernel(matte, chromaKeyPreviewWidth, chromaKeyPreviewHeight);

    cl_kernel apply = api->createKernel(chromaKeyProgram, QStringLiteral("ApplyMatte"));
    api->setKernelArg(apply, 0, a);
    api->setKernelArg(apply, 1, b);
    api->setKernelArg(apply, 2, view);
    // The strip always shows the keyed result, whichever view mode is chosen for the layer.
    api->setKernelArg(apply, 3, int(ChromaKeySettings::Result));
    api->setKernelArg(apply, 4, settings.number("subtract") * 0.01f);
    api->setKernelArg(apply, 5, chromaKeyVector(key));
    api->setKernelArg(apply, 6, settings.number("clipBackground"));
    api->setKernelArg(apply, 7, settings.number("clipForeground"));
    api->setKernelArg(apply, 8, settings.number("gamma"));
    api->executeKernel(apply, chromaKeyPreviewWidth, chromaKeyPreviewHeight);

    for (cl_mem image : {a, b}) {
        if (image)
            api->releaseImage2D(image);
    }
    // OpenGL may use a shared texture only once OpenCL has given it back, so this has to come
    // after the last kernel that writes to it and before the texture is returned.
    api->releaseTexture(view);
    return texture;
}

// Works in two steps: the first histogram gives the most common hue, the second the saturation and
// lightness found among pixels of that hue, and the three are joined into an RGB key. The scratch
// image must be at least as large as the search size. An empty layer or a histogram that comes
// back too short gives black.
Vec3 ChromaKeyEffectPlugin::findAutoKeyColor(PluginRenderAPI *api, cl_mem input, int width, int height, cl_mem scratch,
                                             int method, int colorSpace)
{
    if (width <= 0 || height <= 0)
        return {0.0f, 0.0f, 0.0f};
    const float scale = chromaKeySearchScale(height);
    const QSize search = chromaKeySearchSize(QSize(width, height));
    const int searchWidth = search.width();
    const int searchHeight = search.height();

    cl_kernel convert = api->createKernel(chromaKeyProgram, QStringLiteral("ConvertImageToHSL"));
    api->setKernelArg(convert, 0, input);
    api->setKernelArg(convert, 1, scratch);
    api->setKernelArg(convert, 2, scale);
    api->setKernelArg(convert, 3, colorSpace);
    api->executeKernel(convert, searchWidth, searchHeight);

    // The most frequent hue among pixels that are neither grey nor black.
    float hue = 0.0f;
    {
        CLHistogram hues(api, scratch, searchWidth, searchHeight, QVector4D(0.0f, 0.01f, 0.01f, 0.0f), QVector4D(),
                         2.0f, QVector4D(1.0f, 1.0f, 1.0f, 1.0f), colorSpace, CLHistogram::RGBA, false);
        const std::vector<float> bins = hues.bins(true);
        // The bins are 256 groups of four channels, 1024 values in all, with hue at offset 0,
        // saturation at 1 and lightness at 2. A shorter result could not be indexed by the loops
        // that follow.
        if (bins.size() < 1024)
            return {0.0f, 0.0f, 0.0f};
        int peak = 0;
        // The strict comparison keeps the lowest bin on a tie, and a histogram without any counts
        // leaves the peak at bin 0, which is red. A peak at bin 80 gives a hue of 0.3125, or 112.5
        // degrees.
        for (int bin = 1; bin < 256; ++bin) {
            if (bins[size_t(bin * 4)] > bins[size_t(peak * 4)])
                peak = bin;
        }
        hue = float(peak) / 256.0f;
    }

    // Saturation and lightness of the pixels of that hue.
    std::vector<float> saturation(256, 0.0f);
    std::vector<float> lightness(256, 0.0f);
    {
        CLHistogram shades(api, scratch, searchWidth, searchHeight, QVector4D(0.0f, 0.1f, 0.1f, 0.0f),
                           QVector4D(hue, 0.0f, 0.0f, 0.0f), 10.0f / 255.0f, QVector4D(1.0f, 0.0f, 0.0f, 0.0f),
                           colorSpace, CLHistogram::RGBA, false);
        const std::vector<float> bins = shades.bins(false);
        if (bins.size() < 1024)
            return {0.0f, 0.0f, 0.0f};
        for (size_t bin = 0; bin < 256; ++bin) {
            saturation[bin] = bins[bin * 4 + 1];
            lightness[bin] = bins[bin * 4 + 2];
        }
    }
    // Repeated box smoothing comes close to a bell curve, so a single bin that stands out by
    // chance has less say in the level picked below.
    for (int round = 0; round < 3; ++round) {
        boxSmooth(saturation.data(), 256, 1);
        boxSmooth(lightness.data(), 256, 1);
    }
    // The lower limit keeps the key from turning grey, where it would have no hue left to key on,
    // and the limit on lightness keeps it from turning black. Bin 128 gives 0.5, while bin 20
    // would give 0.08 and is raised to 0.1.
    const float s = std::max(float(ChromaKeyMath::pickHistogramLevel(saturation, method)) / 256.0f, 0.1f);
    const float l = std::max(float(ChromaKeyMath::pickHistogramLevel(lightness, method)) / 256.0f, 0.1f);
    return ChromaKeyMath::hslToRgb(hue, s, l);
}

// Reads the chain's current picture as the source to key, so it has to be the first pass, while
// the chain still holds the layer. Afterwards the chain holds the matte, and later passes take the
// layer's colours from the target's input.
void ChromaKeyEffectPlugin::generateMatte(const Pass &pass, const Vec3 &key)
{
    PluginRenderAPI *api = pass.api;
    const ChromaKeySettings &settings = pass.settings;
    // Smoothing blurs what the matte is made from; the colour keyed later stays sharp.
    const float smoothing = settings.number("edgeSmoothing") * pass.params.renderScale;
    if (smoothing > 0.0f)
        CLGaussianBlur(api, pass.chain, pass.width, pass.height, smoothing, CLGaussianBlur::Both, true);

    cl_kernel kernel = api->createKernel(chromaKeyProgram, QStringLiteral("GenerateMatte"));
    api->setKernelArg(kernel, 0, pass.chain.current());
    api->setKernelArg(kernel, 1, pass.chain.target());
    setMatteArguments(api, kernel, 2, settings, key, pass.colorSpace);
    api->executeKernel(kernel, pass.width, pass.height);
    pass.chain.swap();
}

// Fills five arguments in a row from the given index. The chained and the one-pass kernels both
// get them from here, so a layer is keyed with the same values on either route.
void ChromaKeyEffectPlugin::setMatteArguments(PluginRenderAPI *api, cl_kernel kernel, cl_uint first,
                                              const ChromaKeySettings &settings, const Vec3 &key, int colorSpace)
{
    const Vec3 white = settings.whitePoint();
    const float hueRange = settings.number("hueRange");
    // The shift is set in percent and used as a fraction, so 50 becomes 0.5. The key parameters
    // are worked out from the settings on each call, and nothing is kept between renders.
    const ChromaKeyMath::KeyParameters parameters = ChromaKeyMath::keyParameters(
        key, white, settings.number("shiftToPrimary") * 0.01f, hueRange, settings.number("keySensitivity"));
    api->setKernelArg(kernel, first, parameters.clip);
    api->setKernelArg(kernel, first + 1, chromaKeyTurn(parameters));
    api->setKernelArg(kernel, first + 2, chromaKeyVector(white));
    api->setKernelArg(kernel, first + 3, hueRange);
    api->setKernelArg(kernel, first + 4, colorSpace);
}

// Fills six arguments in a row from the given index, 3 for the separate apply kernel and 7 for the
// one-pass kernel. The colour range strip sets the same six on its own, so a new argument has to
// be added there as well.
void ChromaKeyEffectPlugin::setApplyArguments(PluginRenderAPI *api, cl_kernel kernel, cl_uint first,
                                              const ChromaKeySettings &settings, int viewMode, const Vec3 &key)
{
    api->setKernelArg(kernel, first, viewMode);
    api->setKernelArg(kernel, first + 1, settings.number("subtract") * 0.01f);
    api->setKernelArg(kernel, first + 2, chromaKeyVector(key));
    api->setKernelArg(kernel, first + 3, settings.number("clipBackground"));
    api->setKernelArg(kernel, first + 4, settings.number("clipForeground"));
    api->setKernelArg(kernel, first + 5, settings.number("gamma"));
}

// Tells whether a stage after applyMatte could still change the picture, which rules out the
// one-pass route. It may answer yes for a stage that then does nothing, such as a light wrap
// without a backdrop, and that costs only the extra passes. A wrong no would drop the stage from
// the output.
bool ChromaKeyEffectPlugin::mayFinish(const ChromaKeySettings &settings, int viewMode)
{
    if (viewMode != ChromaKeySettings::Result)
        return false;
    // This is tested before the despill area view because suppressSpill is what draws that view.
    // With suppression off, the view also turns off the remaining stages, which is why the next
    // test answers no.
    if (settings.flag("spillSuppressionEnable"))
        return true;
    if (settings.section() == ChromaKeySettings::SpillSuppression && settings.flag("despillAreaShow"))
        return false;
    return settings.number("recover") > 0.0f || settings.flag("colorMatchBackgroundEnable")
           || settings.flag("lightWrapEnable");
}

// Guards colour recovery, background match and light wrap together. While the despill area is
// shown these stages would alter the very picture the user wants to judge, so they are left out.
// render and measureWhole both ask here, so nothing is measured for a match that will not be
// applied.
bool ChromaKeyEffectPlugin::matchesBackground(const ChromaKeySettings &settings)
{
    return settings.viewMode() == ChromaKeySettings::Result &&
           !(settings.section() == ChromaKeySettings::SpillSuppression && settings.flag("despillAreaShow"));
}

// Runs the chain's passes on the whole layer to get what a part cannot give by itself: the clean
// plate and the colour match. With neither wanted, or with an empty layer, the result has no plate
// and is not marked as measured. A plate that is returned belongs to the caller.
ChromaKeyEffectPlugin::WholeMeasures ChromaKeyEffectPlugin::measureWhole(const EffectRenderParams &params,
                                                                         PluginRenderAPI *api,
                                                                         const EffectRenderTarget &target,
                                                                         const ChromaKeySettings &settings,
                                                                         const Vec3 &key, int colorSpace)
{
    WholeMeasures measures;
    const bool adaptive = settings.flag("adaptiveColor");
    const bool match = settings.flag("colorMatchBackgroundEnable") && matchesBackground(settings);
    const int width = target.wholeSize.width();
    const int height = target.wholeSize.height();
    if (!(adaptive || match) || width <= 0 || height <= 0)
        return measures;
    // Supplies the parameters and target for a pass over the whole layer, along with the scale and
    // offset that samplePlate later uses to find the part's pixels in the plate.
    const WholeInput whole(params, target);
    measures.sampling = whole;
    CLImagePingPong chain(api, target.whole, width, height);
    // The passes the colour match measures after, as the part kept takes them.
    const Pass pass{whole.params, api, whole.target, settings, chain, width, height, colorSpace};
    generateMatte(pass, key);
    if (adaptive) {
        buildCleanPlate(pass, key);
        // The plate needs an image of its own because the adaptive matte takes its place in the
        // chain and the chain's images are released at the end. If the image cannot be made the
        // plate stays null, and render builds one from the part.
        measures.plate = chromaKeyWorkImage(api, width, height);
        if (measures.plate)
            copyImage(api, chain.current(), measures.plate, width, height);
        generateAdaptiveMatte(pass);
    }
    if (match) {
        // These stages must keep the order and settings render uses. Otherwise the match would be
        // measured on colours other than those it is applied to.
        applyMatte(pass, ChromaKeySettings::Result, key);
        suppressSpill(pass, key);
        recoverColor(pass);
        measures.match = measureBackgroundMatch(pass);
        // Set even when the match came back invalid, so that render does not measure again on the
        // part.
        measures.measured = true;
    }
    chain.releaseImages();
    return measures;
}

// Stands in for buildCleanPlate when the input is part of a layer: each pixel is looked up in the
// whole layer's plate by scale and offset. It leaves the plate in current() just as
// buildCleanPlate does, so the adaptive matte pass works the same after either.
void ChromaKeyEffectPlugin::samplePlate(const Pass &pass, const WholeMeasures &whole)
{
    PluginRenderAPI *api = pass.api;
    cl_kernel sample = api->createKernel(chromaKeyProgram, QStringLiteral("SampleWhole"));
    api->setKernelArg(sample, 0, whole.plate);
    api->setKernelArg(sample, 1, pass.chain.target());
    api->setKernelArg(sample, 2, whole.sampling.scaleX, whole.sampling.scaleY);
    api->setKernelArg(sample, 3, whole.sampling.offsetX, whole.sampling.offsetY);
    api->executeKernel(sample, pass.width, pass.height);
    pass.chain.swap();
}

// Expects the matte in the chain and leaves a plate there: the screen's own colour at each pixel,
// with the areas hidden by the foreground filled in from the screen around them. The clean screen
// pixels are averaged down a pyramid, and the gaps are then filled on the way back up.
void ChromaKeyEffectPlugin::buildCleanPlate(const Pass &pass, const Vec3 &key)
{
    PluginRenderAPI *api = pass.api;
    CLImagePingPong &chain = pass.chain;
    const cl_mem input = pass.target.input;

    // Clean screen: keyed out and away from edges, shrunk well clear of the foreground.
    cl_kernel edges = api->createKernel(chromaKeyProgram, QStringLiteral("AdaptiveMatteRemoveEdges"));
    api->setKernelArg(edges, 0, input);
    api->setKernelArg(edges, 1, chain.current());
    api->setKernelArg(edges, 2, chain.target());
    api->setKernelArg(edges, 3, 0.075f);
    api->setKernelArg(edges, 4, 0.075f);
    api->executeKernel(edges, pass.width, pass.height);
    chain.swap();
    // A negative distance shrinks. The matte is stored in the chain by now, so the shrinking
    // passes can work on it in place of the layer.
    shrinkGrow(api, chain, pass.width, pass.height, -4.0f, QStringLiteral("MatteShrinkGrow"));

    cl_kernel mask = api->createKernel(chromaKeyProgram, QStringLiteral("ApplyAdaptiveMatteToTexture"));
    api->setKernelArg(mask, 0, input);
    api->setKernelArg(mask, 1, chain.current());
    api->setKernelArg(mask, 2, chain.target());
    api->executeKernel(mask, pass.width, pass.height);
    chain.swap();

    // The clean-plate pyramid: each level half the one before while both sides stay above 2.
    struct Level {
        cl_mem image;
        int width;
        int height;
    };
    // The first level is the chain's own image and is only borrowed, which is why the release loop
    // at the end starts at index 1.
    std::vector<Level> levels{{chain.current(), pass.width, pass.height}};
    for (;;) {
        // Halves are rounded up so that an odd last row or column is not lost. A layer of 300 x
        // 100 gives 150 x 50, 75 x 25, 38 x 13, 19 x 7 and 10 x 4. The next step would be 5 x 2,
        // whose height is not above 2, so it ends there.
        const int w = (levels.back().width + 1) / 2;
        const int h = (levels.back().height + 1) / 2;
        if (w <= 2 || h <= 2)
            break;
        levels.push_back({chromaKeyWorkImage(api, w, h), w, h});
    }
    const size_t last = levels.size() - 1;
    cl_kernel down = api->createKernel(chromaKeyProgram, QStringLiteral("GenerateDownsample"));
    for (size_t i = 1; i < levels.size(); ++i) {
        // The test for the last level comes first, so in a pyramid of two levels the only step
        // runs in mode 2 and not in mode 0.
        const int mode = i == last ? 2 : i == 1 ? 0 : 1;
        api->setKernelArg(down, 0, levels[i - 1].image);
        api->setKernelArg(down, 1, levels[i].image);
        api->setKernelArg(down, 2, 0, 0);
        api->setKernelArg(down, 3, 0, 0);
        api->setKernelArg(down, 4, levels[i - 1].width, levels[i - 1].height);
        api->setKernelArg(down, 5, levels[i].width, levels[i].height);
        api->setKernelArg(down, 6, 2.0f);
        api->setKernelArg(down, 7, mode);
        api->setKernelArg(down, 8, chromaKeyVector(key));
        api->setKernelArg(down, 9, pass.colorSpace);
        api->executeKernel(down, levels[i].width, levels[i].height);
    }

    // Filled from the coarsest level up. Each filled level goes to an image of its own, as a kernel
    // cannot read and write one image. A layer too small for a pyramid keeps the clean texture.
    if (last > 0) {
        // The entries for the first and last level stay null: the first is written to the chain's
        // target and the last is read from the pyramid directly. The release loop therefore has to
        // skip nulls.
        std::vector<cl_mem> filled(levels.size(), nullptr);
        cl_kernel up = api->createKernel(chromaKeyProgram, QStringLiteral("UpsampleFill"));
        // The test comes before the decrement, so the unsigned index runs from last - 1 down to 0
        // without wrapping. With last at 2, the first round reads level 2 and writes filled[1],
        // and the second reads filled[1] and writes the chain's target.
        for (size_t i = last; i-- > 0;) {
            cl_mem coarse = i + 1 == last ? levels[last].image : filled[i + 1];
            cl_mem output = i == 0 ? chain.target() : (filled[i] = chromaKeyWorkImage(api, levels[i].width, levels[i].height));
            api->setKernelArg(up, 0, coarse);
            api->setKernelArg(up, 1, levels[i].image);
            api->setKernelArg(up, 2, output);
            api->setKernelArg(up, 3, levels[i + 1].width, levels[i + 1].height);
            api->setKernelArg(up, 4, levels[i].width, levels[i].height);
            api->setKernelArg(up, 5, 2.0f);
            api->setKernelArg(up, 6, i == 0 ? 1 : 0);
            api->executeKernel(up, levels[i].width, levels[i].height);
        }
        // Only one swap for the whole fill: level 0 is the chain's current image and is read in
        // the final round, so it must stay in place until the loop is done.
        chain.swap();
        for (cl_mem image : filled) {
            if (image)
                api->releaseImage2D(image);
        }
    }
    for (size_t i = 1; i < levels.size(); ++i) {
        if (levels[i].image)
            api->releaseImage2D(levels[i].image);
    }
}

// Where generateMatte passes one key for the whole picture, this kernel gets the clean plate from
// the chain, so an unevenly lit screen is keyed against its local colour. The matte it writes
// replaces the plate.
void ChromaKeyEffectPlugin::generateAdaptiveMatte(const Pass &pass)
{
    PluginRenderAPI *api = pass.api;
    CLImagePingPong &chain = pass.chain;
    const ChromaKeySettings &settings = pass.settings;
    cl_kernel adaptive = api->createKernel(chromaKeyProgram, QStringLiteral("GenerateAdaptiveMatte"));
    api->setKernelArg(adaptive, 0, pass.target.input);
    api->setKernelArg(adaptive, 1, chain.current());
    api->setKernelArg(adaptive, 2, chain.target());
    api->setKernelArg(adaptive, 3, 0.0f);
    api->setKernelArg(adaptive, 4, chromaKeyVector(settings.whitePoint()));
    api->setKernelArg(adaptive, 5, settings.number("hueRange"));
    api->setKernelArg(adaptive, 6, settings.number("shiftToPrimary") * 0.01f);
    api->setKernelArg(adaptive, 7, settings.number("keySensitivity"));
    api->setKernelArg(adaptive, 8, pass.colorSpace);
    api->executeKernel(adaptive, pass.width, pass.height);
    chain.swap();
}

// Takes the colours from the untouched input and only the matte from the chain, so edge smoothing
// does not blur the picture. From here on the chain holds the picture itself, which is what the
// finishing stages expect.
void ChromaKeyEffectPlugin::applyMatte(const Pass &pass, int viewMode, const Vec3 &key)
{
    PluginRenderAPI *api = pass.api;
    cl_kernel kernel = api->createKernel(chromaKeyProgram, QStringLiteral("ApplyMatte"));
    api->setKernelArg(kernel, 0, pass.target.input);
    api->setKernelArg(kernel, 1, pass.chain.current());
    api->setKernelArg(kernel, 2, pass.chain.target());
    setApplyArguments(api, kernel, 3, pass.settings, viewMode, key);
    api->executeKernel(kernel, pass.width, pass.height);
    pass.chain.swap();
}

// Covers a distance in passes of doubling radius, so the number of passes grows with the logarithm
// of the distance. A distance of zero, or one that is not a number, leaves the chain as it is.
void ChromaKeyEffectPlugin::shrinkGrow(PluginRenderAPI *api, CLImagePingPong &chain, int width, int height,
                                       float distance, const QString &kernelName)
{
    const float reach = std::abs(distance);
    if (!(reach > 0.0f))
        return;
    cl_kernel kernel = api->createKernel(chromaKeyProgram, kernelName);
    const int mode = distance < 0.0f ? 0 : 1;
    float lower = 0.0f;
    float upper = 1.0f;
    float radius = 1.0f;
    for (;;) {
        // The last pass takes only the share of its radius that is still needed. For a distance of
        // 3 the radii are 1, 2 and then 4 * (3 - 2) / (4 - 2) = 2. For 0.5 there is a single pass
        // with a radius of 0.5.
        const bool last = upper > reach;
        if (last)
            radius = radius * (reach - lower) / (upper - lower);
        api->setKernelArg(kernel, 0, chain.current());
        api->setKernelArg(kernel, 1, chain.target());
        api->setKernelArg(kernel, 2, radius);
        api->setKernelArg(kernel, 3, mode);
        api->executeKernel(kernel, width, height);
        chain.swap();
        if (last)
            break;
        radius *= 2.0f;
        lower = upper;
        upper *= 2.0f;
    }
}

void ChromaKeyEffectPlugin::suppressSpill(const Pass &pass, const Vec3 &key)
{
    const ChromaKeySettings &settings = pass.settings;
    if (!settings.flag("spillSuppressionEnable"))
        return;
    PluginRenderAPI *api = pass.api;
    const QColor replacementColor =
        WorkingSpaceColor::workingSpaceColorFromMap(pass.params, settings.colorMap("spillReplacementColor"));
    // Without layers beneath there is no backdrop to take the replacement from: the colour is used.
    const bool useBackdrop = settings.choice("spillReplacementType") == QLatin1String("background")
                             && hasBackdrop(pass.target);
    float blur = settings.number("spillReplacementBlurBackground");

    // The kernel needs an image for this argument in either case. Without a backdrop the input
    // fills the place, and argument 4 tells the kernel to use the replacement colour.
    cl_mem replacement = useBackdrop ? pass.target.backdrop : pass.target.input;
    float factor = 1.0f;
    std::unique_ptr<CLImagePingPong> reduced;
    if (useBackdrop && blur > 0.0f) {
        const int backdropWidth = pass.target.backdropSize.width();
        const int backdropHeight = pass.target.backdropSize.height();
        // From a blur of 2 upwards the backdrop is blurred at half size, a quarter of the pixels,
        // with half the radius: a blur of 10 becomes 5. A backdrop one pixel wide or high would
        // halve to nothing, so it stays at full size.
        int f = blur >= 2.0f ? 2 : 1;
        if (backdropWidth / f == 0 || backdropHeight / f == 0)
            f = 1;
        factor = float(f);
        const int w = backdropWidth / f;
        const int h = backdropHeight / f;
        reduced = std::make_unique<CLImagePingPong>(api, pass.target.backdrop, w, h);
        if (f == 2) {
            cl_kernel down = api->createKernel(chromaKeyProgram, QStringLiteral("DownsampleImage"));
            api->setKernelArg(down, 0, reduced->current());
            api->setKernelArg(down, 1, reduced->target());
            api->setKernelArg(down, 2, 2.0f);
            api->executeKernel(down, w, h);
            reduced->swap();
            blur *= 0.5f;
        }
        CLGaussianBlur(api, *reduced, w, h, blur, CLGaussianBlur::Both, true);
        // This image belongs to the reduced pair, which is declared outside the block and released
        // only after the despill kernel has been run.
        replacement = reduced->current();
    }

    const bool show = pass.settings.section() == ChromaKeySettings::SpillSuppression && settings.flag("despillAreaShow");
    const float range = settings.number("spillSuppressionHueRange") * 0.01f;
    // A range of 1 gives 0.5 and a range of 0 gives 0. Negative ranges follow a curve that falls
    // ever faster: -0.5 gives about -0.94 and -1 gives -49. The 1.01 keeps the divisor at 0.02 for
    // -1, where it would otherwise come close to zero.
    const float rho = range >= 0.0f ? 0.5f * range : 1.0f - 1.0f / (0.99f * range + 1.01f);

    cl_kernel kernel = api->createKernel(chromaKeyProgram, QStringLiteral("Despill"));
    api->setKernelArg(kernel, 0, pass.chain.current());
    api->setKernelArg(kernel, 1, replacement);
    api->setKernelArg(kernel, 2, pass.chain.target());
    api->setKernelArg(kernel, 3,
                      QVector4D(float(replacementColor.redF()), float(replacementColor.greenF()),
                                float(replacementColor.blueF()), 1.0f));
    api->setKernelArg(kernel, 4, useBackdrop ? 1 : 0);
    api->setKernelArg(kernel, 5, chromaKeyVector(key));
    api->setKernelArg(kernel, 6, settings.number("spillSuppressionHueShift") * 0.01f);
    api->setKernelArg(kernel, 7, settings.number("spillSuppressionHueOffset") * 0.01f);
    api->setKernelArg(kernel, 8, rho);
    api->setKernelArg(kernel, 9, 1.0f - settings.number("spillReplacementBrightness") * 0.01f);
    api->setKernelArg(kernel, 10, show ? 1 : 0);
    api->setKernelArg(kernel, 11, settings.number("spillSuppressionAmount") * 0.01f);
    // The mapping fills arguments 12 to 17. The factor tells the kernel whether the replacement
    // image is the backdrop at full or at half size.
    chromaKeyMappingArguments(api, kernel, 12, pass.params, pass.target, factor);
    api->setKernelArg(kernel, 18, pass.colorSpace);
    api->executeKernel(kernel, pass.width, pass.height);
    pass.chain.swap();
    if (reduced)
        reduced->releaseImages();
}

void ChromaKeyEffectPlugin::recoverColor(const Pass &pass)
{
    const float radius = pass.settings.number("recover");
    if (!(radius > 0.0f))
        return;
    PluginRenderAPI *api = pass.api;
    // The spreading runs in a pair of its own, so the chain still holds the picture as it was. The
    // last kernel needs both: the picture before and the picture after the spreading.
    CLImagePingPong spread(api, pass.chain.current(), pass.width, pass.height);
    // Erode the alpha, then spread the colours of the surviving, more opaque pixels outwards.
    shrinkGrow(api, spread, pass.width, pass.height, -radius, QStringLiteral("TextureShrinkGrow"));
    // Growing by twice the distance makes up for the erosion and goes on past the original edge,
    // so the pixels in the soft edge are reached too: a setting of 5 shrinks by 5 and grows by 10.
    shrinkGrow(api, spread, pass.width, pass.height, 2.0f * radius, QStringLiteral("TextureShrinkGrow"));

    cl_kernel reset = api->createKernel(chromaKeyProgram, QStringLiteral("ResetMatte"));
    api->setKernelArg(reset, 0, pass.chain.current());
    api->setKernelArg(reset, 1, spread.current());
    api->setKernelArg(reset, 2, pass.chain.target());
    api->executeKernel(reset, pass.width, pass.height);
    pass.chain.swap();
    spread.releaseImages();
}

void ChromaKeyEffectPlugin::applyLightWrap(const Pass &pass)
{
    const ChromaKeySettings &settings = pass.settings;
    const float size = settings.number("lightWrapSize") * pass.params.renderScale;
    const float opacity = settings.number("lightWrapOpacity") * 0.01f;
    if (!settings.flag("lightWrapEnable") || !(size > 0.0f) || !(opacity > 0.0f) || !hasBackdrop(pass.target))
        return;
    const int halfWidth = pass.target.backdropSize.width() / 2;
    const int halfHeight = pass.target.backdropSize.height() / 2;
    // A canvas of one pixel across has no half-size backdrop to wrap from.
    if (halfWidth == 0 || halfHeight == 0)
        return;

    static const char *const blends[] = {"add", "lighten", "normal", "darken", "multiply", "screen", "softLight"};
    const QString blendName = settings.choice("lightWrapBlend");
    // Zero stands for a name that is not in the list. The others count from 1 in the list's order,
    // from 1 for add to 7 for softLight, so the order must match the numbers the kernel expects,
    // and the loop's 7 must match the list's length.
    int blend = 0;
    for (int i = 0; i < 7; ++i) {
        if (blendName == QLatin1String(blends[i]))
            blend = i + 1;
    }

    PluginRenderAPI *api = pass.api;
    CLImagePingPong half(api, pass.target.backdrop, halfWidth, halfHeight);
    cl_kernel down = api->createKernel(chromaKeyProgram, QStringLiteral("DownsampleImage"));
    api->setKernelArg(down, 0, half.current());
    api->setKernelArg(down, 1, half.target());
    api->setKernelArg(down, 2, 2.0f);
    api->executeKernel(down, halfWidth, halfHeight);
    half.swap();

    cl_kernel cut = api->createKernel(chromaKeyProgram, QStringLiteral("LightWrapCut"));
    api->setKernelArg(cut, 0, half.current());
    api->setKernelArg(cut, 1, pass.chain.current());
    api->setKernelArg(cut, 2, half.target());
    chromaKeyMappingArguments(api, cut, 3, pass.params, pass.target, 2.0f);
    // This pass runs over the half-size backdrop and looks up the layer for each of its pixels.
    // The wrap pass below runs over the layer and looks up the backdrop instead. Both need the
    // same mapping and the factor 2.
    api->executeKernel(cut, halfWidth, halfHeight);
    half.swap();

    // The radius is halved because the image is at half size: a size of 20 is blurred by 10. The
    // cut has to come first, so that the blur carries the light across the edge of the layer.
    CLGaussianBlur(api, half, halfWidth, halfHeight, size * 0.5f, CLGaussianBlur::Both, true);

    cl_kernel wrap = api->createKernel(chromaKeyProgram, QStringLiteral("LightWrap"));
    api->setKernelArg(wrap, 0, pass.chain.current());
    api->setKernelArg(wrap, 1, half.current());
    api->setKernelArg(wrap, 2, pass.chain.target());
    api->setKernelArg(wrap, 3, blend);
    api->setKernelArg(wrap, 4, opacity);
    chromaKeyMappingArguments(api, wrap, 5, pass.params, pass.target, 2.0f);
    api->executeKernel(wrap, pass.width, pass.height);
    pass.chain.swap();
    half.releaseImages();
}

// Only measures: the chain is read but never swapped, so the picture stays as it was. Each early
// return gives a match that is not valid, and applyBackgroundMatch then does nothing. Layer and
// backdrop are compared at half size, in three tonal bands each.
ChromaKeyEffectPlugin::BackgroundMatch ChromaKeyEffectPlugin::measureBackgroundMatch(const Pass &pass)
{
    BackgroundMatch match;
    const ChromaKeySettings &settings = pass.settings;
    float strength = settings.number("colorMatchBackgroundStrength") * 0.01f;
    if (!settings.flag("colorMatchBackgroundEnable") || !(strength > 0.0f) || !hasBackdrop(pass.target))
        return match;
    const int fw = pass.width / 2;
    const int fh = pass.height / 2;
    const int gw = pass.target.backdropSize.width() / 2;
    const int gh = pass.target.backdropSize.height() / 2;
    // A side of one pixel leaves nothing to measure at half size.
    if (fw == 0 || fh == 0 || gw == 0 || gh == 0)
        return match;

    PluginRenderAPI *api = pass.api;
    cl_mem foreground = chromaKeyWorkImage(api, fw, fh);
    cl_mem backdrop = chromaKeyWorkImage(api, gw, gh);
    cl_kernel down = api->createKernel(chromaKeyProgram, QStringLiteral("DownsampleImage"));
    api->setKernelArg(down, 0, pass.chain.current());
    api->setKernelArg(down, 1, foreground);
    api->setKernelArg(down, 2, 2.0f);
    api->executeKernel(down, fw, fh);
    // The kernel is used a second time with new images. Its scale of 2 is not set again, because
    // an OpenCL kernel keeps its arguments between runs.
    api->setKernelArg(down, 0, pass.target.backdrop);
    api->setKernelArg(down, 1, backdrop);
    api->executeKernel(down, gw, gh);

    // Luma (alpha-weighted) and alpha histograms of both.
    std::vector<float> foregroundBins;
    std::vector<float> backdropBins;
    {
        CLHistogram foregroundHistogram(api, foreground, fw, fh, pass.colorSpace, CLHistogram::YUV, true);
        CLHistogram backdropHistogram(api, backdrop, gw, gh, pass.colorSpace, CLHistogram::YUV, true);
        foregroundBins = foregroundHistogram.bins(false);
        backdropBins = backdropHistogram.bins(false);
    }
    if (foregroundBins.size() < 1024 || backdropBins.size() < 1024) {
        api->releaseImage2D(foreground);
        api->releaseImage2D(backdrop);
        return match;
    }
    const ChromaKeyMath::ToneStatistics foregroundTones = ChromaKeyMath::toneStatistics(foregroundBins);
    const ChromaKeyMath::ToneStatistics backdropTones = ChromaKeyMath::toneStatistics(backdropBins);
    // The strength can change here according to the tones found in both pictures, so it is tested
    // against zero once more before the match counts as valid.
    strength = ChromaKeyMath::coveredMatchStrength(strength, foregroundTones, backdropTones);
    const std::array<float, 3> &foregroundThresholds = foregroundTones.thresholds;
    const std::array<float, 3> &backdropThresholds = backdropTones.thresholds;

    std::array<std::array<float, 4>, 3> foregroundMeans{};
    std::array<std::array<float, 4>, 3> backdropMeans{};
    std::array<ChromaKeyMath::Mat3, 3> transfers{};
    for (int band = 0; band < 3; ++band) {
        // Each picture is split at its own thresholds, so shadows are compared with shadows even
        // when one picture is much darker than the other.
        ColorBandStatistics foregroundStatistics(api, foreground, fw, fh, foregroundThresholds, band, pass.colorSpace);
        ColorBandStatistics backdropStatistics(api, backdrop, gw, gh, backdropThresholds, band, pass.colorSpace);
        foregroundStatistics.computeMean();
        backdropStatistics.computeMean();
        foregroundMeans[size_t(band)] = foregroundStatistics.mean();
        backdropMeans[size_t(band)] = backdropStatistics.mean();
        // A covariance is taken around the mean, so the means must be computed first.
        foregroundStatistics.computeCovariance();
        backdropStatistics.computeCovariance();
        transfers[size_t(band)] =
            ChromaKeyMath::colorTransferMatrix(foregroundStatistics.covariance(), backdropStatistics.covariance());
    }
    api->releaseImage2D(foreground);
    api->releaseImage2D(backdrop);

    ChromaKeyMath::fillEmptyBandMeans(foregroundMeans);
    ChromaKeyMath::fillEmptyBandMeans(backdropMeans);
    // If the last band has a zero fourth component even after the empty bands were filled, there
    // is nothing to match from or to, and the match stays invalid.
    if (foregroundMeans[2][3] == 0.0f || backdropMeans[2][3] == 0.0f || !(strength > 0.0f))
        return match;
    match.valid = true;
    match.strength = strength;
    // Only the layer's thresholds are kept. The apply kernel sorts the layer's pixels into bands,
    // and the backdrop's thresholds have done their work in the measuring.
    match.thresholds = foregroundThresholds;
    match.foregroundMeans = foregroundMeans;
    match.backdropMeans = backdropMeans;
    match.transfers = transfers;
    return match;
}

// The match may have been measured on the whole layer while this pass covers a part of it, so only
// the images, size and colour space come from the pass.
void ChromaKeyEffectPlugin::applyBackgroundMatch(const Pass &pass, const BackgroundMatch &match)
{
    if (!match.valid)
        return;
    PluginRenderAPI *api = pass.api;
    const std::array<float, 3> &foregroundThresholds = match.thresholds;
    const std::array<std::array<float, 4>, 3> &foregroundMeans = match.foregroundMeans;
    const std::array<std::array<float, 4>, 3> &backdropMeans = match.backdropMeans;
    const std::array<ChromaKeyMath::Mat3, 3> &transfers = match.transfers;
    const float strength = match.strength;
    cl_kernel apply = api->createKernel(chromaKeyGradingProgram, QStringLiteral("ApplyYUVTransform"));
    static_assert(GradingArgument_FirstBand + 3 * GradingArgument_BandStride == GradingArgument_LumaStrengths,
                  "three bands fill the parameters before the strengths");
    api->setKernelArg(apply, GradingArgument_Input, pass.chain.current());
    api->setKernelArg(apply, GradingArgument_Output, pass.chain.target());
    api->setKernelArg(apply, GradingArgument_Thresholds,
                      QVector4D(foregroundThresholds[0], foregroundThresholds[1], foregroundThresholds[2], 0.0f));
    for (size_t band = 0; band < 3; ++band) {
        const ChromaKeyMath::Mat3 &t = transfers[band];
        // Each band has a block of arguments of equal length, and the offsets for matrix, source
        // and target count from the start of that block.
        const cl_uint first = cl_uint(GradingArgument_FirstBand + band * GradingArgument_BandStride);
        // The matrix is symmetric: its columns are its rows.
        for (size_t row = 0; row < 3; ++row)
            api->setKernelArg(apply, first + GradingArgument_BandMatrix + cl_uint(row),
                              QVector4D(t[row], t[3 + row], t[6 + row], 0.0f));
        const std::array<float, 4> &source = foregroundMeans[band];
        const std::array<float, 4> &destination = backdropMeans[band];
        api->setKernelArg(apply, first + GradingArgument_BandSource, QVector4D(source[0], source[1], source[2], 0.0f));
        api->setKernelArg(apply, first + GradingArgument_BandTarget,
                          QVector4D(destination[0], destination[1], destination[2], 0.0f));
    }
    api->setKernelArg(apply, GradingArgument_LumaStrengths, QVector4D(strength, strength, strength, 0.0f));
    api->setKernelArg(apply, GradingArgument_ChromaStrengths, QVector4D(strength, strength, strength, 0.0f));
    api->setKernelArg(apply, GradingArgument_ColorSpace, pass.colorSpace);
    api->executeKernel(apply, pass.width, pass.height);
    pass.chain.swap();
}
