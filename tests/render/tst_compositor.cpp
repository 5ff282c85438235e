/*
 * Compares the OpenCL compositor with a reference worked out on the CPU in double precision. The
 * free helpers build the operand pixels and compute the expected blend: convert and encode, apply
 * the mode, weight by coverage, decode. A pixel test calls begin(), may write a backdrop into the
 * current image, composites a layer, then reads back what finish() returns. The environment, the
 * compositor and one layer id are shared by the tests, so each starts its own canvas and init()
 * drains old messages. Further tests cover the render scale, the sampling levels, a call made out
 * of order and the reading of OpenGL errors.
 */
#include "plugins/framework/include/SrgbTransfer.h"
#include "tests/render/RenderTestEnvironment.h"
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include "project/Layer.h"
#include "render/CLMemoryManager.h"
#include "render/Compositor.h"
#include "render/RenderContext.h"
#include "render/RenderSettings.h"
#include "render/RenderTreeLayer.h"
#include "render/opencl/CLBuffer.h"
#include "render/opencl/CLImage.h"
#include "render/opencl/CLKernel.h"
#include "render/opencl/CLProgram.h"
#include "render/opencl/CLProgramManager.h"

#include <QGuiApplication>
#include <QMetaEnum>
#include <QOpenGLFunctions>
#include <QtTest/QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace {

// A linear colour that is not premultiplied by its alpha. The default value is transparent black,
// which the tests use for pixels outside a layer.
struct Rgba
{
    double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
};

// Values as the device stores them in half-float images.
Rgba compositorTestQuantise(const Rgba &c)
{
    // Rounding the operands first keeps storage error out of the comparison: 0.1, for example,
    // becomes about 0.099976 in a half float, and the reference then works from that same number.
    auto q = [](double v) { return double(CLTestHalf::toFloat(CLTestHalf::fromFloat(float(v)))); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

double compositorTestEncode(double x)
{
    return SrgbTransfer::encode(x);
}

double compositorTestDecode(double x)
{
    return SrgbTransfer::decode(x);
}

// The nine numbers are read row by row; alpha passes through unchanged.
Rgba compositorTestMatrix(const Rgba &c, const double m[9])
{
    return {m[0] * c.r + m[1] * c.g + m[2] * c.b, m[3] * c.r + m[4] * c.g + m[5] * c.b,
            m[6] * c.r + m[7] * c.g + m[8] * c.b, c.a};
}

// Each row of both matrices adds up to 1 within 0.0005, so a neutral grey stays neutral when
// converted. Changing a coefficient here shifts the expected values of all the ProPhoto rows.
const double compositorTestProPhotoToSrgb[9] = {2.0342, -0.7274, -0.3068, -0.2289, 1.2318, -0.0028,
                                                -0.0086, -0.1533, 1.1614};
const double compositorTestSrgbToProPhoto[9] = {0.5294, 0.3301, 0.1406, 0.0984, 0.8735, 0.0281,
                                                0.0169, 0.1177, 0.8658};

// Textbook HSL (sector form), written apart from the kernel's delta form.
void compositorTestToHsl(const Rgba &c, double *h, double *s, double *l)
{
    const double maximum = std::max({c.r, c.g, c.b});
    const double minimum = std::min({c.r, c.g, c.b});
    const double chroma = maximum - minimum;
    *l = (maximum + minimum) / 2.0;
    // Nearly grey colours get hue and saturation 0. This also protects the divisions below: for
    // components within 0 to 1, a lightness of exactly 0 or 1 means chroma 0 and leaves here.
    if (chroma <= 0.001) {
        *h = 0.0;
        *s = 0.0;
        return;
    }
    *s = chroma / (1.0 - std::fabs(2.0 * *l - 1.0));
    double sector;
    // The exact comparison works because the maximum is a copy of one of the three values; on a
    // tie red wins over green. Adding 6 keeps the red sector from going negative: (1, 0, 0.5)
    // gives -0.5 + 6 = 5.5, a hue of about 0.917.
    if (maximum == c.r)
        sector = std::fmod((c.g - c.b) / chroma + 6.0, 6.0);
    else if (maximum == c.g)
        sector = (c.b - c.r) / chroma + 2.0;
    else
        sector = (c.r - c.g) / chroma + 4.0;
    *h = sector / 6.0;
}

// The inverse of compositorTestToHsl(). Sector 5.5 with saturation 1 and lightness 0.5 gives
// chroma 1 and x 0.5, hence (1, 0, 0.5) again. The alpha of 0 is a filler that the blend does not
// read.
Rgba compositorTestFromHsl(double h, double s, double l)
{
    const double chroma = (1.0 - std::fabs(2.0 * l - 1.0)) * s;
    // A hue of exactly 1 wraps round to sector 0, which is red again.
    const double sector = std::fmod(h * 6.0, 6.0);
    const double x = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    switch (int(sector)) {
    case 0: r = chroma; g = x; break;
    case 1: r = x; g = chroma; break;
    case 2: g = chroma; b = x; break;
    case 3: g = x; b = chroma; break;
    case 4: r = x; b = chroma; break;
    default: r = chroma; b = x; break;
    }
    // Shifts the three components together so that the middle of their range is the requested
    // lightness.
    const double m = l - chroma / 2.0;
    return {r + m, g + m, b + m, 0.0};
}

// The formula of one colour channel for the modes that treat red, green and blue alike. b is the
// backdrop and s the layer, both sRGB-encoded and within 0 to 1.
double compositorTestChannel(int mode, double b, double s)
{
    switch (mode) {
    case Project::Layer::BlendMode_Subtract: return std::max(b - s, 0.0);
    case Project::Layer::BlendMode_Darken: return std::min(s, b);
    case Project::Layer::BlendMode_Multiply: return b * s;
    // A black layer value would divide by zero, so it is defined as 0, even over a white backdrop.
    case Project::Layer::BlendMode_ColorBurn: return s <= 0.0 ? 0.0 : std::clamp(1.0 - (1.0 - b) / s, 0.0, 1.0);
    // The sum may reach 2 and stays unclamped here. It enters the coverage mix as it is, and
    // compositorTestBlend() clamps after decoding, so clamping early would change half-covered
    // pixels.
    case Project::Layer::BlendMode_Add: return b + s;
    case Project::Layer::BlendMode_Lighten: return std::max(s, b);
    case Project::Layer::BlendMode_Screen: return 1.0 - (1.0 - b) * (1.0 - s);
    case Project::Layer::BlendMode_ColorDodge:
        // A full layer value would divide by zero: black then stays black and anything brighter
        // becomes 1.
        if (s >= 1.0)
            return b <= 0.0 ? 0.0 : 1.0;
        return std::min(1.0, b / (1.0 - s));
    // Overlay and HardLight use the same two formulas; overlay chooses by the backdrop, HardLight
    // by the layer.
    case Project::Layer::BlendMode_Overlay: return b < 0.5 ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b);
    case Project::Layer::BlendMode_SoftLight:
        // For b = 0.25 and s = 0.75 the second branch gives 0.5 * 0.5 + 0.5 * 0.25 = 0.375.
        return s < 0.5 ? 2 * b * s + b * b * (1 - 2 * s) : std::sqrt(b) * (2 * s - 1) + 2 * b * (1 - s);
    case Project::Layer::BlendMode_HardLight: return s < 0.5 ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b);
    case Project::Layer::BlendMode_Difference: return std::fabs(s - b);
    case Project::Layer::BlendMode_Exclusion: return b + s - 2 * b * s;
    case Project::Layer::BlendMode_Average: return (b + s) / 2;
    case Project::Layer::BlendMode_Divide:
        if (s > 0.0)
            return std::min(1.0, b / s);
        // Division by a zero layer value: 0 over 0 counts as 0, anything else as 1.
        return b <= 0.0 ? 0.0 : 1.0;
    default: return s;
    }
}

// Gives the colour for the area that both pixels cover. The four HSL modes need all three channels
// at once and recombine hue, saturation and lightness from the two operands; the remaining modes
// go channel by channel. The returned alpha has no meaning, because the caller works out coverage
// itself.
Rgba compositorTestMixed(int mode, const Rgba &b, const Rgba &s, bool dissolveTakesLayer)
{
    double hb, sb, lb, hs, ss, ls;
    switch (mode) {
    case Project::Layer::BlendMode_Normal: return s;
    case Project::Layer::BlendMode_Dissolve: return dissolveTakesLayer ? s : b;
    case Project::Layer::BlendMode_Hue:
    case Project::Layer::BlendMode_Saturation:
    case Project::Layer::BlendMode_Color:
    case Project::Layer::BlendMode_Luminosity:
        compositorTestToHsl(b, &hb, &sb, &lb);
        compositorTestToHsl(s, &hs, &ss, &ls);
        // Hue takes just the hue from the layer, Saturation just the saturation, Color both of
        // these, and Luminosity just the lightness; the backdrop supplies the rest.
        if (mode == Project::Layer::BlendMode_Hue)
            return compositorTestFromHsl(hs, sb, lb);
        if (mode == Project::Layer::BlendMode_Saturation)
            return compositorTestFromHsl(hb, ss, lb);
        if (mode == Project::Layer::BlendMode_Color)
            return compositorTestFromHsl(hs, ss, lb);
        return compositorTestFromHsl(hb, sb, ls);
    default:
        return {compositorTestChannel(mode, b.r, s.r), compositorTestChannel(mode, b.g, s.g),
                compositorTestChannel(mode, b.b, s.b), 0.0};
    }
}

// The whole blend of one pixel: sRGB-encoded operands, the mode's colour where both cover,
// coverage-weighted mix, decoded result.
Rgba compositorTestBlend(int mode, Rgba b, Rgba s, double opacity, int profile, bool dissolveTakesLayer)
{
    // The matrix has to come before the encoding, since it is meant for linear values. Clamping
    // comes last, so ProPhoto colours outside sRGB are cut off: pure green maps to a red of
    // -0.7274 and a green of 1.2318, which end as 0 and 1.
    auto prepare = [profile](Rgba c) {
        if (profile == 1)
            c = compositorTestMatrix(c, compositorTestProPhotoToSrgb);
        c = {compositorTestEncode(c.r), compositorTestEncode(c.g), compositorTestEncode(c.b), c.a};
        return Rgba{std::clamp(c.r, 0.0, 1.0), std::clamp(c.g, 0.0, 1.0), std::clamp(c.b, 0.0, 1.0),
                    std::clamp(c.a, 0.0, 1.0)};
    };
    b = prepare(b);
    s = prepare(s);
    // Over a fully transparent backdrop the weight of this colour is 0 as well, so the choice does
    // not alter the sum.
    const Rgba c = b.a == 0.0 ? s : compositorTestMixed(mode, b, s, dissolveTakesLayer);
    // Splits the pixel into three areas. With both alphas 0.5 and opacity 1, layer alone, backdrop
    // alone and both together each weigh 0.25, and the resulting alpha is 0.75.
    const double a = s.a * opacity;
    const double layerOnly = a * (1.0 - b.a);
    const double backdropOnly = b.a * (1.0 - a);
    const double both = a * b.a;
    const double alpha = layerOnly + backdropOnly + both;
    Rgba out{layerOnly * s.r + backdropOnly * b.r + both * c.r, layerOnly * s.g + backdropOnly * b.g + both * c.g,
             layerOnly * s.b + backdropOnly * b.b + both * c.b, alpha};
    // The weighted sum is premultiplied, so dividing by alpha turns it back into a plain colour. A
    // fully transparent result skips the division and stays 0 instead of becoming NaN.
    if (alpha != 0.0) {
        out.r /= alpha;
        out.g /= alpha;
        out.b /= alpha;
    }
    // The clamp comes after decoding but before the return to ProPhoto, which keeps the limit at
    // the sRGB range for both profiles.
    out = {std::clamp(compositorTestDecode(out.r), 0.0, 1.0), std::clamp(compositorTestDecode(out.g), 0.0, 1.0),
           std::clamp(compositorTestDecode(out.b), 0.0, 1.0), std::clamp(out.a, 0.0, 1.0)};
    if (profile == 1)
        out = compositorTestMatrix(out, compositorTestSrgbToProPhoto);
    return out;
}

// The largest error over the four channels, with device pointing at the first of four floats. It
// is meant for finite values, which blendModes() checks beforehand.
double compositorTestDifference(const Rgba &a, const float *device)
{
    return std::max({std::fabs(a.r - device[0]), std::fabs(a.g - device[1]), std::fabs(a.b - device[2]),
                     std::fabs(a.a - device[3])});
}

// Operand pairs that matter at the edges (white, black, transparent, half-covered, the grey of
// the multiply example), then random ones from a fixed seed.
void compositorTestOperands(int count, QVector<Rgba> *backdrop, QVector<Rgba> *layer)
{
    // This linear value encodes to about 0.5, so multiplying the grey by itself gives an encoded
    // 0.25.
    const double grey = 0.2140;
    // In each pair the backdrop comes first and the layer second. The list fills the first 14
    // pixels.
    const QVector<QPair<Rgba, Rgba>> special = {
        {{1, 1, 1, 1}, {1, 1, 1, 1}},         {{0, 0, 0, 1}, {1, 1, 1, 1}},
        {{1, 1, 1, 1}, {0, 0, 0, 1}},         {{0, 0, 0, 1}, {0, 0, 0, 1}},
        {{grey, grey, grey, 1}, {grey, grey, grey, 1}},
        {{0.3, 0.6, 0.1, 0}, {0.8, 0.2, 0.5, 1}}, {{0.3, 0.6, 0.1, 1}, {0.8, 0.2, 0.5, 0}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},         {{0.3, 0.6, 0.1, 0.5}, {0.8, 0.2, 0.5, 0.5}},
        {{0.5, 0.2, 0, 1}, {1, 0, 0.5, 1}},   {{0, 0.5, 1, 1}, {1, 1, 0, 1}},
        {{1, 1, 1, 0.25}, {1, 1, 1, 0.75}},   {{0, 0, 0, 0.25}, {1, 1, 1, 0.75}},
        {{0.25, 0.25, 0.25, 1}, {0.9, 0.1, 0.1, 1}},
    };
    // With a fixed seed a failing pixel number leads to the same operands in the next run.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < count; ++i) {
        Rgba b, s;
        if (i < special.size()) {
            b = special.at(i).first;
            s = special.at(i).second;
        } else {
            // Most random pixels are opaque. A fifth of the backdrops and a seventh of the layers
            // get a random alpha, and at multiples of 35 both do.
            b = {unit(random), unit(random), unit(random), i % 5 == 0 ? unit(random) : 1.0};
            s = {unit(random), unit(random), unit(random), i % 7 == 0 ? unit(random) : 1.0};
        }
        backdrop->append(compositorTestQuantise(b));
        layer->append(compositorTestQuantise(s));
    }
}

} // namespace

class TestCompositor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void renderScale_data();
    void renderScale();
    void samplingLevels_data();
    void samplingLevels();
    void blendModes_data();
    void blendModes();
    void placement_data();
    void placement();
    void halfSizeLevel();
    void filteredSamples_data();
    void filteredSamples();
    void adjustmentLayerMixesThroughItsMask();
    void transparentLayersAndUnknownMode();
    void compositeBeforeBegin();
    void glErrorsAreRead();

private:
    void writeImage(CLImage *image, const QVector<Rgba> &pixels);
    QVector<float> readImage(CLImage *image);
    RenderTreeLayer plainLayer(QSize size) const;
    void beginTransparent(QSize canvas);

    // The context is also held by the environment and the compositor, so cleanupTestCase() lets go
    // of them in the reverse order of their creation.
    std::unique_ptr<RenderTestEnvironment> m_environment;
    std::shared_ptr<RenderContext> m_context;
    std::unique_ptr<Compositor> m_compositor;
    // One id for the layer images of all tests: the memory manager may hand back an image that
    // still holds an earlier test's pixels, which is why writeImage() comes before each use.
    QUuid m_layerId = QUuid::createUuid();
};

// Loading the compositor's program here makes a build failure show up once, before the tests,
// instead of as wrong pixels in each of them.
void TestCompositor::initTestCase()
{
    m_environment = std::make_unique<RenderTestEnvironment>();
    QVERIFY2(m_environment->error().isEmpty(), qPrintable(m_environment->error()));
    m_context = m_environment->context;
    m_compositor = std::make_unique<Compositor>(m_context);
    QVERIFY(m_context->programManager()->loadProgram(QStringLiteral("kernels/Compositor"))->isValid());
}

void TestCompositor::cleanupTestCase()
{
    m_compositor.reset();
    m_context.reset();
    m_environment.reset();
}

// The tests that require an empty message list would otherwise fail for something an earlier test
// reported.
void TestCompositor::init()
{
    m_context->clContext()->takeMessages();
}

// Uploads the colours as floats and lets a test kernel store them, so the same code fills
// half-float, float and 8-bit images.
void TestCompositor::writeImage(CLImage *image, const QVector<Rgba> &pixels)
{
    QVector<float> values;
    for (const Rgba &c : pixels)
        values << float(c.r) << float(c.g) << float(c.b) << float(c.a);
    CLBuffer buffer(m_context->clContext(), 0, CLHostAccess_Write, CLKernelAccess_Read);
    buffer.upload(values.constData(), size_t(values.size()) * sizeof(float));
    CLKernel *kernel = m_context->programManager()
                           ->loadProgram(QStringLiteral("tests/Arithmetic"))
                           ->createKernel(QStringLiteral("BufferToImage"));
    kernel->setArg(0, buffer.buffer());
    kernel->setArg(1, image->image());
    kernel->setArg(2, image->size());
    kernel->run(image->size());
    // Waits until the pixels are in the image, while the local upload buffer still exists.
    clFinish(m_context->clContext()->commandQueue());
    // Smaller levels made from earlier pixels are dropped. Without this, a reused image could be
    // sampled at half size from stale content.
    image->releaseLevels();
}

// Returns four floats per pixel, row by row: pixel (x, y) starts at 4 * (y * width + x). The read
// blocks, so the array is filled before the buffer is released.
QVector<float> TestCompositor::readImage(CLImage *image)
{
    const QSize size = image->size();
    QVector<float> pixels(size.width() * size.height() * 4);
    cl_int status = CL_SUCCESS;
    cl_mem buffer = clCreateBuffer(m_context->clContext()->context(), CL_MEM_WRITE_ONLY,
                                   size_t(pixels.size()) * sizeof(float), nullptr, &status);
    CLKernel *kernel = m_context->programManager()
                           ->loadProgram(QStringLiteral("tests/Arithmetic"))
                           ->createKernel(QStringLiteral("ImageToBuffer"));
    kernel->setArg(0, image->image());
    kernel->setArg(1, buffer);
    kernel->setArg(2, size);
    kernel->run(size);
    clEnqueueReadBuffer(m_context->clContext()->commandQueue(), buffer, CL_TRUE, 0,
                        size_t(pixels.size()) * sizeof(float), pixels.data(), 0, nullptr, nullptr);
    clReleaseMemObject(buffer);
    return pixels;
}

// Sets just the name and the size. The tests rely on the remaining defaults to put the layer
// upright and unscaled in the middle of the canvas with full opacity.
RenderTreeLayer TestCompositor::plainLayer(QSize size) const
{
    RenderTreeLayer layer;
    layer.name = QStringLiteral("layer");
    layer.width = float(size.width());
    layer.height = float(size.height());
    return layer;
}

// Starts a canvas on which uncovered pixels stay 0 in all four channels. The canvases used with it
// are so small that they render whole, so result pixels match canvas pixels one to one.
void TestCompositor::beginTransparent(QSize canvas)
{
    RenderSettings settings;
    settings.rect = QRect(QPoint(0, 0), canvas);
    m_compositor->begin(canvas, QColor(0, 0, 0, 0), settings);
}

void TestCompositor::renderScale_data()
{
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<float>("requested");
    QTest::addColumn<float>("scale");
    QTest::addColumn<QSize>("renderSize");

    // At 0.1 the result would be 400 x 300. The floor is 640 x 480 = 307,200 pixels, and the
    // square root of 307,200 / 12,000,000 is the 0.16 expected here.
    QTest::newRow("large canvas, small zoom: raised to the minimum pixels")
        << QSize(4000, 3000) << 0.1f << 0.16f << QSize(640, 480);
    // With 300,000 pixels this canvas is below the floor already at full size, so the scale stops
    // at 1 instead of enlarging.
    QTest::newRow("small canvas renders whole") << QSize(600, 500) << 0.1f << 1.0f << QSize(600, 500);
    QTest::newRow("enough pixels at the zoom") << QSize(4000, 3000) << 0.5f << 0.5f << QSize(2000, 1500);
    QTest::newRow("full size") << QSize(1200, 1800) << 1.0f << 1.0f << QSize(1200, 1800);
    QTest::newRow("zero zoom from a damaged request") << QSize(4000, 3000) << 0.0f << 0.16f << QSize(640, 480);
}

void TestCompositor::renderScale()
{
    QFETCH(QSize, canvas);
    QFETCH(float, requested);
    QFETCH(float, scale);
    QFETCH(QSize, renderSize);

    QCOMPARE(Compositor::renderScaleFor(canvas, requested), scale);
    RenderSettings settings;
    settings.scale = requested;
    // begin() has to arrive at the same scale as the static function, and scale() reports the
    // raised value, not the requested one.
    m_compositor->begin(canvas, Qt::black, settings);
    QCOMPARE(m_compositor->renderSize(), renderSize);
    QCOMPARE(m_compositor->currentImage()->size(), renderSize);
    QCOMPARE(m_compositor->scale(), scale);
    QVERIFY2(m_context->clContext()->takeMessages().isEmpty(), "no OpenCL failure");
}

void TestCompositor::samplingLevels_data()
{
    QTest::addColumn<float>("scaleX");
    QTest::addColumn<float>("scaleY");
    QTest::addColumn<int>("level");
    QTest::addColumn<QPoint>("steps");

    QTest::newRow("full size") << 1.0f << 1.0f << 0 << QPoint(1, 1);
    QTest::newRow("enlarged") << 3.0f << 2.0f << 0 << QPoint(1, 1);
    // The level follows the axis that is reduced less, here y, so no detail is lost along it. The
    // extra reduction of x is made up by taking two samples in that direction.
    QTest::newRow("x reduced further than y") << 0.25f << 1.0f << 0 << QPoint(2, 1);
    // Level 1 already halves both axes. What is left for x is a factor of 2, which one sample
    // handles; a second sample appears when a factor of 4 is left, as in the rows before and
    // after.
    QTest::newRow("both reduced") << 0.25f << 0.5f << 1 << QPoint(1, 1);
    QTest::newRow("y reduced further") << 0.5f << 0.125f << 1 << QPoint(1, 2);
    // The sign mirrors the layer but does not change how far it is reduced.
    QTest::newRow("mirrored by a negative scale") << -0.5f << 0.5f << 1 << QPoint(1, 1);
}

void TestCompositor::samplingLevels()
{
    QFETCH(float, scaleX);
    QFETCH(float, scaleY);
    QFETCH(int, level);
    QFETCH(QPoint, steps);
    QCOMPARE(Compositor::samplingLevel(scaleX, scaleY), level);
    QCOMPARE(Compositor::samplingSteps(scaleX, scaleY), steps);
}

void TestCompositor::blendModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<int>("profile");

    const QMetaEnum modes = QMetaEnum::fromType<Project::Layer::BlendMode>();
    // A mode added to the enum fails here first. Otherwise it would fall through to the default of
    // compositorTestChannel() and be compared with the plain layer colour.
    QCOMPARE(modes.keyCount(), 21);
    // Two profiles, two opacities and 21 modes make 84 rows.
    for (int profile : {0, 1}) {
        for (double opacity : {1.0, 0.5}) {
            for (int i = 0; i < modes.keyCount(); ++i) {
                QTest::addRow("%s opacity %.1f %s", modes.key(i), opacity, profile ? "ProPhoto" : "sRGB")
                    << modes.value(i) << opacity << profile;
            }
        }
    }
}

// Two known layers composited, read back and compared per pixel with the mode's formula in
// double precision. Tolerance 0.003 per channel (linear values): the device computes in single
// precision and stores half floats (relative step 1/2048).
void TestCompositor::blendModes()
{
    QFETCH(int, mode);
    QFETCH(double, opacity);
    QFETCH(int, profile);

    const QSize size(16, 16);
    QVector<Rgba> backdrop, layerPixels;
    // 256 pairs: the 14 chosen ones and 242 random ones.
    compositorTestOperands(size.width() * size.height(), &backdrop, &layerPixels);

    beginTransparent(size);
    // The backdrop must be written between begin() and composite(), because begin() starts the
    // canvas afresh.
    writeImage(m_compositor->currentImage(), backdrop);
    CLImage *layerImage = m_context->memoryManager()->image(m_layerId, size);
    writeImage(layerImage, layerPixels);

    RenderTreeLayer layer = plainLayer(size);
    layer.blendMode = mode;
    layer.opacity = float(opacity);
    QSizeF ratio(1.0, 1.0);
    m_compositor->composite(layer, layerImage, &ratio, profile, nullptr);
    const QVector<float> result = readImage(m_compositor->finish());
    QVERIFY2(m_context->clContext()->takeMessages().isEmpty(), "no OpenCL failure");

    int layerChosen = 0;
    for (int i = 0; i < backdrop.size(); ++i) {
        const float *device = result.constData() + 4 * i;
        // This has to come before the tolerance check: comparisons with NaN are false, so a NaN
        // could slip through as a match.
        for (int c = 0; c < 4; ++c)
            QVERIFY2(std::isfinite(device[c]), qPrintable(QStringLiteral("pixel %1 is not finite").arg(i)));
        const Rgba expected = compositorTestBlend(mode, backdrop.at(i), layerPixels.at(i), opacity, profile, true);
        double difference = compositorTestDifference(expected, device);
        if (mode == Project::Layer::BlendMode_Dissolve) {
            // The noise threshold is not reproducible off the device; the pixel is one of the two.
            const Rgba other = compositorTestBlend(mode, backdrop.at(i), layerPixels.at(i), opacity, profile, false);
            const double otherDifference = compositorTestDifference(other, device);
            // Counts the pixel just when its two candidates differ clearly in red; where they
            // nearly agree, the nearer one says nothing about which was taken.
            if (difference < otherDifference && std::fabs(expected.r - other.r) > 0.01)
                ++layerChosen;
            difference = std::min(difference, otherDifference);
        }
        if (difference > 0.003) {
            const Rgba &b = backdrop.at(i);
            const Rgba &s = layerPixels.at(i);
            QFAIL(qPrintable(QStringLiteral("pixel %1: backdrop (%2 %3 %4 %5) layer (%6 %7 %8 %9) expected "
                                            "(%10 %11 %12 %13) got (%14 %15 %16 %17)")
                                 .arg(i)
                                 .arg(b.r).arg(b.g).arg(b.b).arg(b.a)
                                 .arg(s.r).arg(s.g).arg(s.b).arg(s.a)
                                 .arg(expected.r).arg(expected.g).arg(expected.b).arg(expected.a)
                                 .arg(device[0]).arg(device[1]).arg(device[2]).arg(device[3])));
        }
    }
    // Without this count, a dissolve that kept the backdrop everywhere would still match one
    // candidate at each pixel.
    if (mode == Project::Layer::BlendMode_Dissolve)
        QVERIFY2(layerChosen > 0, "dissolve takes the layer's colour somewhere");
}

void TestCompositor::placement_data()
{
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<int>("flips");
    QTest::addColumn<float>("rotation");
    QTest::addColumn<QPointF>("anchor");
    QTest::addColumn<QPointF>("origin");
    // Where layer pixel (i, j) lands, as canvas x = a + b i + c j, y = d + e i + f j.
    QTest::addColumn<QVector<int>>("map");

    // An 8 x 4 layer on a 16 x 16 canvas: centred, it covers columns 4..11 and rows 6..9.
    QTest::newRow("centred") << 0.0f << 0.0f << 0 << 0.0f << QPointF() << QPointF() << QVector<int>{4, 1, 0, 6, 0, 1};
    // Column 4 + 2 and row 6 - 3: a negative y moves the layer up.
    QTest::newRow("moved") << 2.0f << -3.0f << 0 << 0.0f << QPointF() << QPointF() << QVector<int>{6, 1, 0, 3, 0, 1};
    // Flip value 1 mirrors columns, so layer column i lands on 11 - i; value 2 in the next row
    // mirrors rows, so row j lands on 9 - j.
    QTest::newRow("flipped horizontally")
        << 0.0f << 0.0f << 1 << 0.0f << QPointF() << QPointF() << QVector<int>{11, -1, 0, 6, 0, 1};
    QTest::newRow("flipped vertically")
        << 0.0f << 0.0f << 2 << 0.0f << QPointF() << QPointF() << QVector<int>{4, 1, 0, 9, 0, -1};
    // A half turn mirrors both axes: layer pixel (0, 0) lands on (11, 9).
    QTest::newRow("half turn") << 0.0f << 0.0f << 0 << 180.0f << QPointF() << QPointF()
                               << QVector<int>{11, -1, 0, 9, 0, -1};
    // q = A + R(90)(p - O): canvas (x, y) shows layer pixel (11 - y, x - 6).
    QTest::newRow("quarter turn") << 0.0f << 0.0f << 0 << 90.0f << QPointF() << QPointF()
                                  << QVector<int>{6, 0, 1, 11, -1, 0};
    // Anchor and origin run from -1 to 1 with 0 in the middle: the layer's top left corner is
    // placed on the canvas's top left corner.
    QTest::newRow("anchored at a corner, placed at the canvas corner")
        << 0.0f << 0.0f << 0 << 0.0f << QPointF(-1, -1) << QPointF(-1, -1) << QVector<int>{0, 1, 0, 0, 0, 1};
    // The bottom right corners meet, so the layer starts at column 16 - 8 = 8 and row 16 - 4 = 12.
    QTest::newRow("anchored at the opposite corner, placed at the opposite corner")
        << 0.0f << 0.0f << 0 << 0.0f << QPointF(1, 1) << QPointF(1, 1) << QVector<int>{8, 1, 0, 12, 0, 1};
}

// Every canvas pixel the layer covers shows the layer pixel the hand-worked map names, every
// other one stays transparent.
void TestCompositor::placement()
{
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(int, flips);
    QFETCH(float, rotation);
    QFETCH(QPointF, anchor);
    QFETCH(QPointF, origin);
    QFETCH(QVector<int>, map);

    const QSize layerSize(8, 4);
    QVector<Rgba> pixels;
    // Red tells the column and green the row, so a misplaced pixel is recognised by its colour.
    // Counting from 1 keeps both above 0 and apart from the empty canvas.
    for (int j = 0; j < layerSize.height(); ++j) {
        for (int i = 0; i < layerSize.width(); ++i)
            pixels.append(compositorTestQuantise({(i + 1) / 8.0, (j + 1) / 4.0, 0.5, 1.0}));
    }
    CLImage *layerImage = m_context->memoryManager()->image(m_layerId, layerSize);
    writeImage(layerImage, pixels);

    const QSize canvas(16, 16);
    beginTransparent(canvas);
    RenderTreeLayer layer = plainLayer(layerSize);
    layer.x = x;
    layer.y = y;
    layer.flips = flips;
    layer.rotation = rotation;
    layer.anchorX = float(anchor.x());
    layer.anchorY = float(anchor.y());
    layer.originX = float(origin.x());
    layer.originY = float(origin.y());
    QSizeF ratio(1.0, 1.0);
    m_compositor->composite(layer, layerImage, &ratio, 0, nullptr);
    const QVector<float> result = readImage(m_compositor->finish());

    // Holds the index of the layer pixel expected at each canvas pixel; -1 marks those that must
    // stay transparent.
    QVector<int> expectedIndex(canvas.width() * canvas.height(), -1);
    for (int j = 0; j < layerSize.height(); ++j) {
        for (int i = 0; i < layerSize.width(); ++i) {
            const int cx = map[0] + map[1] * i + map[2] * j;
            const int cy = map[3] + map[4] * i + map[5] * j;
            // A wrong map entry fails here instead of writing outside the index array.
            QVERIFY(cx >= 0 && cy >= 0 && cx < canvas.width() && cy < canvas.height());
            expectedIndex[cy * canvas.width() + cx] = j * layerSize.width() + i;
        }
    }
    for (int p = 0; p < expectedIndex.size(); ++p) {
        const float *device = result.constData() + 4 * p;
        const Rgba expected = expectedIndex[p] < 0 ? Rgba() : pixels.at(expectedIndex[p]);
        // The tolerance is far below the step of 0.125 between neighbouring columns, so a shift by
        // one pixel cannot pass.
        QVERIFY2(compositorTestDifference(expected, device) < 0.002,
                 qPrintable(QStringLiteral("canvas pixel (%1, %2): expected (%3 %4 %5) got (%6 %7 %8 %9)")
                                .arg(p % canvas.width())
                                .arg(p / canvas.width())
                                .arg(expected.r).arg(expected.g).arg(expected.a)
                                .arg(device[0]).arg(device[1]).arg(device[2]).arg(device[3])));
    }
}

// A layer shown at half size is read from the half-size level: each canvas pixel is the mean of
// a 2 x 2 block of the layer.
void TestCompositor::halfSizeLevel()
{
    const QSize layerSize(8, 4);
    QVector<Rgba> pixels;
    // Red grows with the square of the column and green jumps from row to row, so the mean of a
    // block differs from a single pixel picked out of it.
    for (int j = 0; j < layerSize.height(); ++j) {
        for (int i = 0; i < layerSize.width(); ++i)
            pixels.append(compositorTestQuantise({i * i / 64.0, (j * 3 % 4) / 4.0, 0.25, 1.0}));
    }
    CLImage *layerImage = m_context->memoryManager()->image(m_layerId, layerSize);
    writeImage(layerImage, pixels);

    const QSize canvas(16, 16);
    beginTransparent(canvas);
    RenderTreeLayer layer = plainLayer(layerSize);
    // A scale of 0.5 on both axes selects level 1, as samplingLevels() checks.
    layer.scaleX = 0.5f;
    layer.scaleY = 0.5f;
    QSizeF ratio(1.0, 1.0);
    m_compositor->composite(layer, layerImage, &ratio, 0, nullptr);
    const QVector<float> result = readImage(m_compositor->finish());

    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const float *device = result.constData() + 4 * (y * canvas.width() + x);
            Rgba expected;
            // At half size the layer is 4 x 2 pixels; centred on 16 x 16 it covers columns 6 to 9
            // and rows 7 to 8.
            if (x >= 6 && x < 10 && y >= 7 && y < 9) {
                // Canvas pixel (7, 8) gives i = 2 and j = 2, the block of layer columns 2 to 3 and
                // rows 2 to 3.
                const int i = 2 * (x - 6);
                const int j = 2 * (y - 7);
                for (int dj = 0; dj < 2; ++dj) {
                    for (int di = 0; di < 2; ++di) {
                        const Rgba &c = pixels.at((j + dj) * layerSize.width() + i + di);
                        expected.r += c.r / 4;
                        expected.g += c.g / 4;
                        expected.b += c.b / 4;
                        expected.a += c.a / 4;
                    }
                }
            }
            QVERIFY2(compositorTestDifference(expected, device) < 0.003,
                     qPrintable(QStringLiteral("canvas pixel (%1, %2): expected %3 got %4")
                                    .arg(x).arg(y).arg(expected.r).arg(device[0])));
        }
    }
}

// An adjustment layer in Normal mode is mixed linearly with its opacity times the mask, alpha
// included, and not through the blend formulas.
void TestCompositor::filteredSamples_data()
{
    QTest::addColumn<int>("channelType");
    QTest::addColumn<float>("shift");
    QTest::addColumn<float>("rotation");
    // Three storage formats with three placements each: on the texel centres, halfway between two
    // columns, and turned so that the weights vary from pixel to pixel.
    for (int type : {int(CLChannelType_Half), int(CLChannelType_Float), int(CLChannelType_UNorm8)}) {
        QTest::addRow("type %d, whole pixels", type) << type << 0.0f << 0.0f;
        QTest::addRow("type %d, half a pixel across", type) << type << 0.5f << 0.0f;
        QTest::addRow("type %d, turned 30 degrees", type) << type << 0.25f << 30.0f;
    }
}

// Layer images of any format, placed off the pixel grid, are filtered bilinearly: each canvas
// pixel is the weighted mean of the four texels about the point it maps to, texels beyond the
// layer transparent. The expected values come from that formula in double precision.
void TestCompositor::filteredSamples()
{
    QFETCH(int, channelType);
    QFETCH(float, shift);
    QFETCH(float, rotation);

    const QSize size(12, 10);
    QVector<Rgba> pixels;
    // All values are multiples of 1/255, which an 8-bit image stores without loss. The operands
    // are therefore not rounded to half floats; that small error fits into the tolerance.
    for (int j = 0; j < size.height(); ++j) {
        for (int i = 0; i < size.width(); ++i)
            pixels.append({(i * 17 % 255) / 255.0, (j * 29 % 255) / 255.0, ((i + j) * 40 % 255) / 255.0,
                           (i + j) % 3 == 0 ? 1.0 : 153 / 255.0});
    }
    // The image is made directly, because the channel type has to vary and the memory manager's
    // call takes just an id and a size.
    CLImage layerImage(m_context->clContext(), m_context->programManager(), size, CLChannelOrder_RGBA, channelType,
                       CLHostAccess_ReadWrite, CLKernelAccess_ReadWrite);
    writeImage(&layerImage, pixels);

    beginTransparent(size);
    RenderTreeLayer layer = plainLayer(size);
    layer.x = shift;
    layer.rotation = rotation;
    QSizeF ratio(1.0, 1.0);
    m_compositor->composite(layer, &layerImage, &ratio, 0, nullptr);
    const QVector<float> result = readImage(m_compositor->finish());
    QVERIFY2(m_context->clContext()->takeMessages().isEmpty(), "no OpenCL failure");

    // This matrix leads from canvas positions to layer positions, so the loop below can ask for
    // each canvas pixel which layer point it shows.
    const QMatrix4x4 transform = m_compositor->layerTransform(layer, 1.0f, 1.0f);
    const auto texel = [&](int i, int j) {
        return i < 0 || j < 0 || i >= size.width() || j >= size.height() ? Rgba() : pixels.at(j * size.width() + i);
    };
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Pixels are mapped by their centres, hence the added 0.5.
            const QPointF q = transform.map(QPointF(x + 0.5, y + 0.5));
            Rgba expected;
            // The sampled area ends at the layer's left and top edges but reaches half a pixel
            // past the right and bottom ones, where the last texels fade into transparency.
            if (q.x() >= 0.0 && q.y() >= 0.0 && q.x() < size.width() + 0.5 && q.y() < size.height() + 0.5) {
                // Texel centres lie at half positions, so 3.5 gives u = 3 and texel 3 alone. With
                // the layer moved by half a pixel, canvas column 3 maps to 3.0, giving u = 2.5 and
                // equal parts of texels 2 and 3.
                const double u = q.x() - 0.5;
                const double v = q.y() - 0.5;
                // Rounding down matters near the edge: u = -0.2 must give texel -1, which is
                // transparent, whereas a plain cast would give 0.
                const int i = int(std::floor(u));
                const int j = int(std::floor(v));
                const double a = u - i;
                const double b = v - j;
                const Rgba corners[4] = {texel(i, j), texel(i + 1, j), texel(i, j + 1), texel(i + 1, j + 1)};
                const double weights[4] = {(1 - a) * (1 - b), a * (1 - b), (1 - a) * b, a * b};
                // Colour and alpha are averaged separately. A sample halfway over the edge thus
                // gets half the colour and half the alpha of the edge texel.
                for (int k = 0; k < 4; ++k) {
                    expected.r += weights[k] * corners[k].r;
                    expected.g += weights[k] * corners[k].g;
                    expected.b += weights[k] * corners[k].b;
                    expected.a += weights[k] * corners[k].a;
                }
            }
            const float *device = result.constData() + 4 * (y * size.width() + x);
            QVERIFY2(compositorTestDifference(expected, device) < 0.003,
                     qPrintable(QStringLiteral("canvas pixel (%1, %2): expected (%3 %4 %5 %6) got (%7 %8 %9 %10)")
                                    .arg(x).arg(y)
                                    .arg(expected.r).arg(expected.g).arg(expected.b).arg(expected.a)
                                    .arg(device[0]).arg(device[1]).arg(device[2]).arg(device[3])));
        }
    }
}

void TestCompositor::adjustmentLayerMixesThroughItsMask()
{
    const QSize size(8, 8);
    QVector<Rgba> backdrop(size.width() * size.height(), Rgba{0.2, 0.4, 0.6, 0.5});
    QVector<Rgba> adjusted(size.width() * size.height(), Rgba{0.9, 0.1, 0.3, 1.0});
    // One colour fills each image, so rounding the first pixel is enough.
    backdrop = QVector<Rgba>(backdrop.size(), compositorTestQuantise(backdrop.first()));
    adjusted = QVector<Rgba>(adjusted.size(), compositorTestQuantise(adjusted.first()));
    QVector<quint16> maskValues;
    // The steps wrap round at 65536, which spreads the 64 mask values over the whole 16-bit range:
    // pixel 15 has 61485 and pixel 16 has 48. Pixel 0 has 0, where the backdrop must stay as it
    // was.
    for (int i = 0; i < size.width() * size.height(); ++i)
        maskValues.append(quint16((i * 4099) % 65536));

    CLBuffer mask(m_context->clContext(), 0, CLHostAccess_ReadWrite, CLKernelAccess_Read);
    mask.upload(maskValues.constData(), size_t(maskValues.size()) * sizeof(quint16));

    struct Case
    {
        int blendMode;
        bool withMask;
    };
    // Mode 0 is tried with and without a mask. The third case shows that an adjustment layer in
    // another mode goes through the ordinary blend.
    for (const Case &testCase : {Case{0, true}, Case{0, false}, Case{4, false}}) {
        beginTransparent(size);
        // begin() has started a new canvas for this case, so the backdrop has to be written again.
        writeImage(m_compositor->currentImage(), backdrop);
        CLImage *layerImage = m_context->memoryManager()->image(m_layerId, size);
        writeImage(layerImage, adjusted);
        RenderTreeLayer layer = plainLayer(size);
        layer.type = 3;
        layer.opacity = 0.75f;
        layer.blendMode = testCase.blendMode;
        QSizeF ratio(1.0, 1.0);
        m_compositor->composite(layer, layerImage, &ratio, 0, testCase.withMask ? &mask : nullptr);
        const QVector<float> result = readImage(m_compositor->finish());

        for (int i = 0; i < maskValues.size(); ++i) {
            const Rgba &b = backdrop.at(i);
            const Rgba &s = adjusted.at(i);
            Rgba expected;
            if (testCase.blendMode == 0) {
                // A mask value of 65535 counts as 1, and a missing mask does too. Pixel 1 has 4099
                // / 65535 * 0.75, about 0.047, which moves alpha from 0.5 to about 0.523.
                const double t = (testCase.withMask ? maskValues.at(i) / 65535.0 : 1.0) * 0.75;
                expected = {b.r + (s.r - b.r) * t, b.g + (s.g - b.g) * t, b.b + (s.b - b.b) * t,
                            b.a + (s.a - b.a) * t};
            } else {
                expected = compositorTestBlend(testCase.blendMode, b, s, 0.75, 0, true);
            }
            QVERIFY2(compositorTestDifference(expected, result.constData() + 4 * i) < 0.003,
                     qPrintable(QStringLiteral("mode %1, pixel %2").arg(testCase.blendMode).arg(i)));
        }
    }
}

// A layer without opacity changes nothing; a mode the program does not know marks the overlap red.
void TestCompositor::transparentLayersAndUnknownMode()
{
    const QSize size(4, 4);
    const QVector<Rgba> backdrop(16, compositorTestQuantise({0.1, 0.2, 0.3, 1.0}));
    const QVector<Rgba> layerPixels(16, compositorTestQuantise({0.7, 0.7, 0.7, 1.0}));
    beginTransparent(size);
    writeImage(m_compositor->currentImage(), backdrop);
    // The pointer is kept because the check below is about identity: with opacity 0 the compositor
    // must not move on to another image.
    CLImage *before = m_compositor->currentImage();
    CLImage *layerImage = m_context->memoryManager()->image(m_layerId, size);
    writeImage(layerImage, layerPixels);

    RenderTreeLayer layer = plainLayer(size);
    layer.opacity = 0.0f;
    QSizeF ratio(1.0, 1.0);
    m_compositor->composite(layer, layerImage, &ratio, 0, nullptr);
    QCOMPARE(m_compositor->currentImage(), before);

    layer.opacity = 1.0f;
    layer.blendMode = 42;
    // The canvas was not begun again, so this layer meets the same backdrop. Both are opaque,
    // which makes the overlap the whole canvas.
    m_compositor->composite(layer, layerImage, &ratio, 0, nullptr);
    const QVector<float> result = readImage(m_compositor->finish());
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 4; ++c)
            QVERIFY2(std::fabs(result[4 * i + c] - red[c]) < 0.002,
                     qPrintable(QStringLiteral("pixel %1, channel %2: %3").arg(i).arg(c).arg(double(result[4 * i + c]))));
    }
}

// Uses a compositor of its own, since the shared one has begun canvases in earlier tests. The call
// must leave one message with the context and no image, and must not crash.
void TestCompositor::compositeBeforeBegin()
{
    Compositor fresh(m_context);
    RenderTreeLayer layer = plainLayer(QSize(4, 4));
    QSizeF ratio(1.0, 1.0);
    CLImage *layerImage = m_context->memoryManager()->image(m_layerId, QSize(4, 4));
    fresh.composite(layer, layerImage, &ratio, 0, nullptr);
    const QStringList messages = m_context->clContext()->takeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().startsWith(QStringLiteral("Compositor: ")));
    QCOMPARE(fresh.currentImage(), static_cast<CLImage *>(nullptr));
}

void TestCompositor::glErrorsAreRead()
{
    // The first call makes sure that no older error is pending; the last one shows that reading an
    // error also clears it.
    QVERIFY(glErrorString().isEmpty());
    // 0xFFFF is not a capability that can be enabled, so OpenGL records an invalid enum error and
    // changes nothing else.
    m_environment->gl.functions()->glEnable(0xFFFF);
    QCOMPARE(glErrorString(), QStringList{QStringLiteral("Invalid Enum")});
    QVERIFY(glErrorString().isEmpty());
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestCompositor)
#include "tst_compositor.moc"
