/*
 * Runs two probe kernels over arrays of colours and examines the buffers they fill. The blend
 * method drives one of them with a work item per colour pair, and three tests feed it: formula
 * results, finiteness and agreement with Compositor. The last also uses floatImage for its inputs
 * and readPixels for what the compositor drew. vectorCurvesMatchScalar drives the other kernel
 * itself and compares bits. A failed blend or read-back shows as an empty vector, so callers check
 * sizes before they index.
 */
#include "plugins/framework/include/SrgbTransfer.h"
#include "render/Compositor.h"
#include "render/RenderContext.h"
#include "render/RenderSettings.h"
#include "render/RenderTreeLayer.h"
#include "render/opencl/CLContext.h"
#include "render/opencl/CLImage.h"
#include "render/plugin-host/PluginHostRenderAPI.h"
#include "tests/plugins/PluginTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include <FreeImage.h>
#include <QGuiApplication>
#include <QVector4D>
#include <QtTest/QTest>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// The shared blend function of the colour library on the real OpenCL device: the expected colours
// come from the blend formulas worked out here; no mode may put a NaN or an infinity on the canvas;
// the host's compositor, which includes the same library, blends as the effects do.
class TestColorLibrary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void blendGivesTheFormulasResult_data();
    void blendGivesTheFormulasResult();
    void everyModeStaysFinite();
    void hostAndPlugInBlendAgree_data();
    void hostAndPlugInBlendAgree();
    void vectorCurvesMatchScalar_data();
    void vectorCurvesMatchScalar();
    void cleanupTestCase();

private:
    // The four vectors are parallel and must have equal lengths, since the count is taken from
    // base alone.
    std::vector<QVector4D> blend(const std::vector<QVector4D> &base, const std::vector<QVector4D> &blend,
                                 const std::vector<int> &modes, const std::vector<float> &opacities,
                                 int workingSpace = 0);
    // Returns null when the image cannot be allocated.
    std::unique_ptr<CLImage> floatImage(QSize size);
    std::vector<QVector4D> readPixels(CLImage &source);

    // The images and the compositor made from its contexts are local to a test, so they are gone
    // before cleanupTestCase resets it.
    std::unique_ptr<PluginTestEnvironment> m_environment;
};

namespace {

// Applies the sRGB curve whatever the working space is: 0.5 becomes about 0.214. Alpha must not
// pass through it, so the callers hand on w as it stands.
float colorLibraryLinear(float display)
{
    return SrgbTransfer::decode(display);
}

} // namespace

void TestColorLibrary::initTestCase()
{
    m_environment = std::make_unique<PluginTestEnvironment>();
    QVERIFY(m_environment->isReady());
}

void TestColorLibrary::cleanupTestCase()
{
    m_environment.reset();
}

std::vector<QVector4D> TestColorLibrary::blend(const std::vector<QVector4D> &base, const std::vector<QVector4D> &blend,
                                               const std::vector<int> &modes, const std::vector<float> &opacities,
                                               int workingSpace)
{
    PluginHostRenderAPI api(m_environment->context());
    cl_kernel kernel = api.createKernel(QStringLiteral("BlendProbe"), QStringLiteral("Blend"));
    const size_t count = base.size();
    // A QVector4D is four packed floats, so the vector's memory can go to the kernel as it is.
    cl_mem baseBuffer = api.createBuffer(base.data(), count * sizeof(QVector4D));
    cl_mem blendBuffer = api.createBuffer(blend.data(), count * sizeof(QVector4D));
    cl_mem modeBuffer = api.createBuffer(modes.data(), count * sizeof(int));
    cl_mem opacityBuffer = api.createBuffer(opacities.data(), count * sizeof(float));
    // The kernel fills this buffer and there is no data to pass in, so it is created through
    // OpenCL directly and released with clReleaseMemObject instead of through api.
    cl_mem resultBuffer = clCreateBuffer(m_environment->context()->clContext()->context(), CL_MEM_WRITE_ONLY,
                                         count * sizeof(QVector4D), nullptr, nullptr);
    api.setKernelArg(kernel, 0, baseBuffer);
    api.setKernelArg(kernel, 1, blendBuffer);
    api.setKernelArg(kernel, 2, modeBuffer);
    api.setKernelArg(kernel, 3, opacityBuffer);
    api.setKernelArg(kernel, 4, resultBuffer);
    api.setKernelArg(kernel, 5, workingSpace);
    const size_t global[1] = {count};
    api.executeKernel(kernel, 1, global, nullptr, nullptr);
    std::vector<QVector4D> result(count);
    // The blocking read returns only when the data has arrived, so result is complete and the
    // buffers can be released straight after it.
    clEnqueueReadBuffer(m_environment->context()->clContext()->commandQueue(), resultBuffer, CL_TRUE, 0,
                        count * sizeof(QVector4D), result.data(), 0, nullptr, nullptr);
    for (cl_mem buffer : {baseBuffer, blendBuffer, modeBuffer, opacityBuffer})
        api.releaseBuffer(buffer);
    clReleaseMemObject(resultBuffer);
    // Checked after the release, so that this early return leaves no buffer behind.
    if (!api.errors().isEmpty())
        return {};
    return result;
}

void TestColorLibrary::blendGivesTheFormulasResult_data()
{
    // Colours in display terms here; the kernel gets them linear.
    QTest::addColumn<QVector4D>("base");
    QTest::addColumn<QVector4D>("blend");
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("opacity");
    QTest::addColumn<QVector4D>("expected");
    const QVector4D white(1, 1, 1, 1);
    // Brighter than white, as high dynamic range layers hold: limited to exactly 1 before the mix.
    const QVector4D bright(1.2f, 1.2f, 1.2f, 1);
    const QVector4D grey(0.5f, 0.5f, 0.5f, 1);
    // Dodge divides the base by one minus the blend, so white over black comes down to 0 / 0. This
    // row settles it as black, and the next one shows that a grey base goes to white.
    QTest::newRow("dodge, white over black") << QVector4D(0, 0, 0, 1) << bright << 9 << 1.0f << QVector4D(0, 0, 0, 1);
    QTest::newRow("dodge, white over grey") << grey << bright << 9 << 1.0f << white;
    QTest::newRow("dodge, transparent white over grey")
        << grey << QVector4D(1.2f, 1.2f, 1.2f, 0) << 9 << 1.0f << grey;
    // 0.2 / (1 - 0.5) = 0.4, 0.3 gives 0.6 in the same way, and 0.6 gives 1.2, which is limited to
    // 1.
    QTest::newRow("dodge, half") << QVector4D(0.2f, 0.3f, 0.6f, 1) << QVector4D(0.5f, 0.5f, 0.5f, 1) << 9 << 1.0f
                                 << QVector4D(0.4f, 0.6f, 1.0f, 1);
    // Burn is 1 - (1 - base) / blend, so a black blend would divide by zero and has to come out
    // black. In the next row 1 - 0.5 / 0.02 = -24 is limited to 0, and half coverage then mixes it
    // with 0.5 to 0.25.
    QTest::newRow("burn, black blend") << grey << QVector4D(0, 0, 0, 1) << 5 << 1.0f << QVector4D(0, 0, 0, 1);
    // Half covered by a nearly black burn, grey darkens to half its value, not below black.
    QTest::newRow("burn, nearly black blend half covering") << grey << QVector4D(0.02f, 0.02f, 0.02f, 0.5f) << 5 << 1.0f
                                                            << QVector4D(0.25f, 0.25f, 0.25f, 1);
    QTest::newRow("divide, black blend") << grey << QVector4D(0, 0, 0, 1) << 20 << 1.0f << white;
    // The mix works on display values: white at half opacity over black gives 0.5, where mixing
    // linear light would give about 0.735 in display terms.
    QTest::newRow("normal, half opacity") << QVector4D(0, 0, 0, 1) << white << 0 << 0.5f
                                          << QVector4D(0.5f, 0.5f, 0.5f, 1);
    // A transparent base adds no colour of its own, so the blend colour comes through unchanged
    // and alpha is 1 * 0.8.
    QTest::newRow("any mode over transparent") << QVector4D(0.3f, 0.3f, 0.3f, 0) << QVector4D(0.2f, 0.4f, 0.6f, 1)
                                               << 4 << 0.8f << QVector4D(0.2f, 0.4f, 0.6f, 0.8f);
    QTest::newRow("unknown mode is red") << grey << grey << 99 << 1.0f << QVector4D(1, 0, 0, 1);
}

void TestColorLibrary::blendGivesTheFormulasResult()
{
    QFETCH(QVector4D, base);
    QFETCH(QVector4D, blend);
    QFETCH(int, mode);
    QFETCH(float, opacity);
    QFETCH(QVector4D, expected);
    // Brings base, blend and expected colour alike to linear light, so the tolerance below applies
    // to linear values.
    const auto linear = [](const QVector4D &c) {
        return QVector4D(colorLibraryLinear(c.x()), colorLibraryLinear(c.y()), colorLibraryLinear(c.z()), c.w());
    };
    // The fetched variable blend hides the method of that name, hence the explicit this.
    const std::vector<QVector4D> result = this->blend({linear(base)}, {linear(blend)}, {mode}, {opacity});
    QCOMPARE(result.size(), size_t(1));
    const QVector4D wanted = linear(expected);
    for (int k = 0; k < 4; ++k)
        QVERIFY2(std::abs(result[0][k] - wanted[k]) < 2e-3f,
                 qPrintable(QStringLiteral("channel %1: %2, expected %3").arg(k).arg(result[0][k]).arg(wanted[k])));
}

void TestColorLibrary::everyModeStaysFinite()
{
    // Every mode over the corners of the colour cube and beyond it, transparent and opaque, at
    // three opacities.
    const float levels[] = {0.0f, 1.0f, 1.5f};
    std::vector<QVector4D> base, blend;
    std::vector<int> modes;
    std::vector<float> opacities;
    // 22 modes, 27 combinations of levels, 3 opacities and 2 pairs make 3564 cases, which go to
    // the kernel in one run. The index of a result leads back to its mode through the parallel
    // vector.
    for (int mode = 0; mode <= 21; ++mode) {
        for (float b : levels) {
            for (float s : levels) {
                for (float alpha : levels) {
                    for (float opacity : {0.0f, 0.5f, 1.0f}) {
                        // This pair leaves the cube on both sides: at a level of 1.5 the base's
                        // middle channel is -0.5, and so is the blend's alpha. The second pair is
                        // grey on grey over an opaque base.
                        base.emplace_back(b, 1.0f - b, b, alpha);
                        blend.emplace_back(s, s, 1.0f - s, 1.0f - alpha);
                        modes.push_back(mode);
                        opacities.push_back(opacity);
                        base.emplace_back(b, b, b, 1.0f);
                        blend.emplace_back(s, s, s, alpha);
                        modes.push_back(mode);
                        opacities.push_back(opacity);
                    }
                }
            }
        }
    }
    const std::vector<QVector4D> result = this->blend(base, blend, modes, opacities);
    QCOMPARE(result.size(), base.size());
    for (size_t i = 0; i < result.size(); ++i) {
        for (int k = 0; k < 4; ++k)
            QVERIFY2(std::isfinite(result[i][k]), qPrintable(QStringLiteral("mode %1, case %2").arg(modes[i]).arg(i)));
    }
}

std::unique_ptr<CLImage> TestColorLibrary::floatImage(QSize size)
{
    RenderContext *context = m_environment->context();
    auto image = std::make_unique<CLImage>(context->clContext(), context->programManager(), size, CLChannelOrder_RGBA,
                                           CLChannelType_Float, CLHostAccess_ReadWrite, CLKernelAccess_ReadWrite);
    if (!image->allocate())
        return nullptr;
    return image;
}

// The compositor's half-float pixels through the image's own read-back, 16 bits a channel.
std::vector<QVector4D> TestColorLibrary::readPixels(CLImage &source)
{
    FIBITMAP *bitmap = source.readBack();
    if (!bitmap)
        return {};
    std::vector<QVector4D> pixels;
    // Reads one scan line, so the source must be one pixel high. Dividing by 65535 maps the
    // channel to 0 to 1 in steps of about 1.5e-5, far finer than the tolerance of the comparison.
    const auto *row = reinterpret_cast<const FIRGBA16 *>(FreeImage_GetScanLine(bitmap, 0));
    for (int x = 0; x < source.size().width(); ++x)
        pixels.emplace_back(row[x].red / 65535.0f, row[x].green / 65535.0f, row[x].blue / 65535.0f,
                            row[x].alpha / 65535.0f);
    // The bitmap is freed here, after its values have been copied.
    FreeImage_Unload(bitmap);
    return pixels;
}

void TestColorLibrary::hostAndPlugInBlendAgree_data()
{
    QTest::addColumn<int>("workingSpace");
    QTest::addColumn<float>("opacity");
    // Each working space runs at full and at partial opacity, since below 1 the mix with the
    // backdrop counts too.
    for (int workingSpace : {0, 1}) {
        for (float opacity : {1.0f, 0.4f})
            QTest::addRow("%s, opacity %.1f", workingSpace ? "ProPhoto" : "sRGB", double(opacity))
                << workingSpace << opacity;
    }
}

// The same pixel pairs blended by the compositor, through a real composite over a backdrop, and by
// the effects' library function: every mode but dissolve (whose noise follows the pixel's place)
// gives the same colours. Among the pairs a nearly black colour burn layer covers its base partly,
// where a burn without its lower bound would drag the result below black.
void TestColorLibrary::hostAndPlugInBlendAgree()
{
    QFETCH(int, workingSpace);
    QFETCH(float, opacity);
    const auto linear = [](float r, float g, float b, float a) {
        return QVector4D(colorLibraryLinear(r), colorLibraryLinear(g), colorLibraryLinear(b), a);
    };
    const QVector4D bases[] = {linear(0.5f, 0.5f, 0.5f, 1), linear(0.2f, 0.5f, 0.8f, 1),
                               linear(0.9f, 0.3f, 0.1f, 0.7f), linear(0.6f, 0.6f, 0.6f, 0.5f)};
    const QVector4D layers[] = {linear(0.02f, 0.02f, 0.02f, 0.5f), linear(0.7f, 0.2f, 0.4f, 1),
                                linear(0.1f, 0.8f, 0.3f, 0.6f), linear(1, 1, 1, 1)};
    std::vector<float> basePixels, layerPixels;
    // Each base meets each layer, 16 pixels in a single row: pixel i has base i / 4 and layer i %
    // 4, so pixel 6 is the second base under the third layer.
    for (const QVector4D &base : bases) {
        for (const QVector4D &layer : layers) {
            for (int k = 0; k < 4; ++k) {
                basePixels.push_back(base[k]);
                layerPixels.push_back(layer[k]);
            }
        }
    }
    const QSize size(int(basePixels.size() / 4), 1);
    std::unique_ptr<CLImage> baseImage = floatImage(size);
    std::unique_ptr<CLImage> layerImage = floatImage(size);
    QVERIFY(baseImage && layerImage);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(size.width()), 1, 1};
    cl_command_queue queue = m_environment->context()->clContext()->commandQueue();
    // A row pitch of 0 tells OpenCL that the floats are tightly packed, and the blocking write is
    // done with the vector on return.
    QCOMPARE(clEnqueueWriteImage(queue, baseImage->image(), CL_TRUE, origin, region, 0, 0, basePixels.data(), 0,
                                 nullptr, nullptr),
             CL_SUCCESS);
    QCOMPARE(clEnqueueWriteImage(queue, layerImage->image(), CL_TRUE, origin, region, 0, 0, layerPixels.data(), 0,
                                 nullptr, nullptr),
             CL_SUCCESS);

    Compositor compositor(m_environment->sharedContext());
    RenderTreeLayer layer;
    layer.width = float(size.width());
    layer.height = float(size.height());
    RenderSettings settings;
    settings.rect = QRect(QPoint(0, 0), size);
    for (int mode = 0; mode <= 20; ++mode) {
        // Leaves out dissolve, whose noise the two sides would not share.
        if (mode == 1)
            continue;
        // The backdrop is the bases drawn normally over nothing; the effects blend over what it holds.
        compositor.begin(size, QColor(0, 0, 0, 0), settings);
        QSizeF ratio(1.0, 1.0);
        layer.blendMode = 0;
        layer.opacity = 1.0f;
        compositor.composite(layer, baseImage.get(), &ratio, workingSpace, nullptr);
        // Reading the canvas back, instead of reusing basePixels, gives both sides the same
        // backdrop, with the rounding of the compositor's storage in it. The layer is then
        // composited onto this same canvas, with no new begin in between, and finish is called
        // again.
        const std::vector<QVector4D> backdrop = readPixels(*compositor.finish());
        layer.blendMode = mode;
        layer.opacity = opacity;
        compositor.composite(layer, layerImage.get(), &ratio, workingSpace, nullptr);
        const std::vector<QVector4D> host = readPixels(*compositor.finish());
        // A failed read-back yields an empty vector, so both sizes are checked before any pixel is
        // indexed.
        QCOMPARE(host.size(), size_t(size.width()));
        QCOMPARE(backdrop.size(), host.size());

        // The layer's own float values, the same ones that were written to layerImage for the
        // compositor.
        std::vector<QVector4D> layerColors;
        for (size_t i = 0; i < host.size(); ++i)
            layerColors.emplace_back(layerPixels[4 * i], layerPixels[4 * i + 1], layerPixels[4 * i + 2],
                                     layerPixels[4 * i + 3]);
        const std::vector<QVector4D> plugIn =
            blend(backdrop, layerColors, std::vector<int>(host.size(), mode),
                  std::vector<float>(host.size(), opacity), workingSpace);
        QCOMPARE(plugIn.size(), host.size());
        for (size_t i = 0; i < host.size(); ++i) {
            for (int k = 0; k < 4; ++k) {
                QVERIFY2(std::abs(host[i][k] - plugIn[i][k]) < 2e-3f,
                         qPrintable(QStringLiteral("mode %1, pixel %2, channel %3: host %4, plug-in %5")
                                        .arg(mode)
                                        .arg(i)
                                        .arg(k)
                                        .arg(host[i][k])
                                        .arg(plugIn[i][k])));
            }
        }
    }
}

void TestColorLibrary::vectorCurvesMatchScalar_data()
{
    QTest::addColumn<int>("workingSpace");
    QTest::newRow("sRGB") << 0;
    QTest::newRow("ROMM") << 1;
    QTest::newRow("linear") << 2;
}

void TestColorLibrary::vectorCurvesMatchScalar()
{
    QFETCH(int, workingSpace);
    // Values around every curve's linear segment, tiny and large ones, and powers below and above 1.
    const float values[] = {0.0f,      1e-7f,   0.0019f,  0.001953f, 0.002f, 0.0031308f, 0.0032f,
                            0.031248f, 0.0313f, 0.04045f, 0.0405f,   0.2f,   0.5f,       0.73f,
                            1.0f,      1.7f,    12.5f,    3.0e4f,    0.06f,  0.999f};
    std::vector<QVector4D> colours;
    std::vector<QVector4D> exponents;
    const int count = int(sizeof(values) / sizeof(values[0]));
    for (int i = 0; i < count; ++i) {
        // Shifts of 7, 13 and 3 modulo the 20 values put each value in every lane once and four
        // different values in each vector, so one vector can need both the linear and the curved
        // part. Colour 0 is (0, 0.031248, 0.73, 0.001953).
        colours.emplace_back(values[i], values[(i + 7) % count], values[(i + 13) % count], values[(i + 3) % count]);
        // The third lane runs from 0.3 to 1.1 and starts again after nine colours; the fourth is 1
        // / 1.53, about 0.654.
        exponents.emplace_back(0.41666f, 2.4f, 0.3f + 0.1f * float(i % 9), 1.0f / (0.95f * 0.4f + 1.15f));
    }
    PluginHostRenderAPI api(m_environment->context());
    cl_kernel kernel = api.createKernel(QStringLiteral("BlendProbe"), QStringLiteral("TransferLanes"));
    cl_mem colourBuffer = api.createBuffer(colours.data(), colours.size() * sizeof(QVector4D));
    cl_mem exponentBuffer = api.createBuffer(exponents.data(), exponents.size() * sizeof(QVector4D));
    // Room for six vectors per colour: a scalar and a vector result for each of the three
    // functions.
    cl_mem resultBuffer = clCreateBuffer(m_environment->context()->clContext()->context(), CL_MEM_WRITE_ONLY,
                                         colours.size() * 6 * sizeof(QVector4D), nullptr, nullptr);
    api.setKernelArg(kernel, 0, colourBuffer);
    api.setKernelArg(kernel, 1, exponentBuffer);
    api.setKernelArg(kernel, 2, resultBuffer);
    api.setKernelArg(kernel, 3, workingSpace);
    const size_t global[1] = {colours.size()};
    api.executeKernel(kernel, 1, global, nullptr, nullptr);
    std::vector<QVector4D> result(colours.size() * 6);
    QCOMPARE(clEnqueueReadBuffer(m_environment->context()->clContext()->commandQueue(), resultBuffer, CL_TRUE, 0,
                                 result.size() * sizeof(QVector4D), result.data(), 0, nullptr, nullptr),
             CL_SUCCESS);
    api.releaseBuffer(colourBuffer);
    api.releaseBuffer(exponentBuffer);
    clReleaseMemObject(resultBuffer);
    QVERIFY2(api.errors().isEmpty(), qPrintable(api.errors().join(QLatin1Char('\n'))));
    const char *names[3] = {"encode", "decode", "power"};
    for (size_t i = 0; i < colours.size(); ++i) {
        for (int function = 0; function < 3; ++function) {
            // Results lie in pairs, the scalar one first: for colour 2 and function 1, decode,
            // they are at 6 * 2 + 2 = 14 and at 15.
            const QVector4D scalar = result[6 * i + 2 * size_t(function)];
            const QVector4D vector = result[6 * i + 2 * size_t(function) + 1];
            for (int lane = 0; lane < 4; ++lane) {
                const float a = scalar[lane];
                const float b = vector[lane];
                // Compares bits, with no tolerance: 0 and -0 count as different, and NaNs with the
                // same bits as equal. The message prints nine digits, enough to tell any two
                // floats apart.
                if (std::memcmp(&a, &b, sizeof(float)) != 0)
                    QFAIL(qPrintable(QStringLiteral("%1 of %2: vector %3, scalar %4")
                                         .arg(QLatin1String(names[function]))
                                         .arg(double(colours[i][lane]), 0, 'g', 9)
                                         .arg(double(vector[lane]), 0, 'g', 9)
                                         .arg(double(scalar[lane]), 0, 'g', 9)));
            }
        }
    }
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestColorLibrary)
#include "tst_colorlibrary.moc"
