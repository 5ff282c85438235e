/*
 * Runs the histogram and blur helpers on images built here and repeats the same work on the CPU
 * for comparison. Histograms are checked against HistogramReference, blurs against two passes of a
 * plain box mean. The environment made in initTestCase supplies the context and the images; the
 * tests release those images themselves, after the helpers that read them are finished.
 */
#include "CLGaussianBlur.h"
#include "CLHistogram.h"
#include "CLImagePingPong.h"
#include "render/RenderContext.h"
#include "render/opencl/CLContext.h"
#include "render/plugin-host/PluginHostRenderAPI.h"
#include "tests/plugins/HistogramReference.h"
#include "tests/plugins/PluginTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QtTest/QTest>

#include <cmath>
#include <memory>

// The GPU histogram and blur helpers on the real OpenCL device, against counts and averages
// computed here.
class TestCLHistogram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void binsEqualCpuCounts_data();
    void binsEqualCpuCounts();
    void emptyAreaQueuesNothing();
    void blurMatchesBoxAverages_data();
    void blurMatchesBoxAverages();
    void cleanupTestCase();

private:
    std::unique_ptr<PluginTestEnvironment> m_environment;
};

void TestCLHistogram::initTestCase()
{
    m_environment = std::make_unique<PluginTestEnvironment>();
    QVERIFY(m_environment->isReady());
}

void TestCLHistogram::cleanupTestCase()
{
    m_environment.reset();
}

void TestCLHistogram::binsEqualCpuCounts_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("encode");
    QTest::newRow("luminance, encoded") << 97 << 31 << 2 << true;
    QTest::newRow("rgba, linear") << 64 << 8 << 0 << false;
    // A one-row area: the per-row image must stay two-dimensional.
    QTest::newRow("one row") << 50 << 1 << 2 << true;
    QTest::newRow("one pixel") << 1 << 1 << 0 << false;
    QTest::newRow("wide") << 3000 << 2 << 2 << false;
}

void TestCLHistogram::binsEqualCpuCounts()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, mode);
    QFETCH(bool, encode);
    // Values at bin centres, a few beyond 0..1, transparent and half-transparent pixels.
    std::vector<float> pixels;
    for (int i = 0; i < width * height; ++i) {
        // The factors 7, 13 and 29 are odd, so each channel passes through all 256 bins once in
        // 256 pixels, in a different order.
        const int bins[3] = {(i * 7) % 256, (i * 13 + 5) % 256, (i * 29 + 11) % 256};
        for (int bin : bins) {
            // The centre keeps small rounding differences between device and CPU from moving a
            // value into the next bin: bin 128 gives 128.5 / 256 = 0.50195.
            const double display = (bin + 0.5) / 256.0;
            // Undoes the power part of the sRGB curve, so that encoding leads back to the display
            // value.
            pixels.push_back(float(encode ? std::pow((display + 0.055) / 1.055, 2.4) : display));
        }
        // Multiples of 11 come first, so pixel 55 is transparent although it is also a multiple of
        // 5. Pixel 0 is transparent too, which makes the one-pixel row a picture without any
        // coverage.
        pixels.push_back(i % 11 == 0 ? 0.0f : i % 5 == 0 ? 0.5f : 1.0f);
        if (i % 17 == 3)
            pixels[size_t(i) * 4] = 3.0f;
        if (i % 19 == 4)
            pixels[size_t(i) * 4 + 1] = -0.5f;
    }
    // The layer image is larger than the area, as the host allocates it.
    const QSize imageSize(width + 5, height + 3);
    // The margin is filled with 0.7 in all channels, so reading beyond the given width and height
    // would add counts that the reference lacks.
    std::vector<float> image(size_t(imageSize.width() * imageSize.height()) * 4, 0.7f);
    // Copied row by row, because a row of the image is five pixels longer than a row of the area.
    for (int y = 0; y < height; ++y)
        std::copy(pixels.begin() + y * width * 4, pixels.begin() + (y + 1) * width * 4,
                  image.begin() + y * imageSize.width() * 4);
    cl_mem input = m_environment->createImage(imageSize, image);

    PluginHostRenderAPI api(m_environment->context());
    std::vector<float> first;
    std::vector<float> second;
    {
        CLHistogram histogram(&api, input, width, height, 0, mode, encode);
        first = histogram.bins(false);
        // Asking twice must give the same counts; a second run that added to the first would show
        // here.
        second = histogram.bins(false);
    }
    // Released once the histogram that reads it is gone.
    clReleaseMemObject(input);
    QVERIFY2(api.errors().isEmpty(), qPrintable(api.errors().join(QLatin1Char('\n'))));
    const std::vector<float> expected = HistogramReference::counts(pixels, width, height, mode, encode);
    QCOMPARE(first.size(), expected.size());
    for (size_t i = 0; i < first.size(); ++i) {
        // An absolute tolerance for counts up to 1 and a relative one above, as large float sums
        // lose precision.
        if (std::abs(first[i] - expected[i]) > 1e-4f * std::max(1.0f, expected[i]))
            QFAIL(qPrintable(QStringLiteral("bin %1 channel %2: %3, expected %4")
                                 .arg(i / 4).arg(i % 4).arg(first[i]).arg(expected[i])));
    }
    QCOMPARE(second, first);
}

void TestCLHistogram::emptyAreaQueuesNothing()
{
    cl_mem input = m_environment->createImage(QSize(4, 4));
    PluginHostRenderAPI api(m_environment->context());
    {
        // A width of 0 with a height of 4: one empty side must be enough to give no bins, no
        // texture and no error.
        CLHistogram histogram(&api, input, 0, 4, 0, CLHistogram::RGBLuminance, true);
        QVERIFY(histogram.bins(true).empty());
        QVERIFY(!histogram.toTexture());
    }
    clReleaseMemObject(input);
    QVERIFY(api.errors().isEmpty());
}

void TestCLHistogram::blurMatchesBoxAverages_data()
{
    QTest::addColumn<float>("radius");
    QTest::addColumn<bool>("clampEdges");
    QTest::newRow("brute force, clamped") << 5.0f << true;
    QTest::newRow("brute force, fractional, fading") << 6.6f << false;
    QTest::newRow("sliding window, clamped") << 40.0f << true;
    QTest::newRow("sliding window, fading") << 34.0f << false;
}

void TestCLHistogram::blurMatchesBoxAverages()
{
    QFETCH(float, radius);
    QFETCH(bool, clampEdges);
    // One row pass pair: a horizontal blur of a row with steps, against two box means computed
    // here with whole-pixel windows (an even box radius leaves no fractional ends).
    const int width = 150;
    const int height = 3;
    std::vector<float> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Steps every 20 pixels: odd stretches are 1, even ones a slow ramp, such as 0.245 at
            // x = 45. The steps show the blur's width, and the ramp shows a shift.
            const float v = (x / 20) % 2 ? 1.0f : 0.2f + 0.001f * x;
            pixels.insert(pixels.end(), {v, v * 0.5f, 1.0f - v, 1.0f});
        }
    }
    cl_mem input = m_environment->createImage(QSize(width, height), pixels);
    PluginHostRenderAPI api(m_environment->context());
    CLImagePingPong images(&api, input, width, height);
    CLGaussianBlur(&api, images, width, height, radius, CLGaussianBlur::Horizontal, clampEdges);
    // The blur must have written to a work image; otherwise the unblurred input would be compared
    // below.
    QVERIFY(images.current() != input);
    // Work images have no host access: the result is copied out first.
    cl_mem result = m_environment->createImage(QSize(width, height));
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(width), size_t(height), 1};
    QCOMPARE(clEnqueueCopyImage(m_environment->context()->clContext()->commandQueue(), images.current(), result,
                                origin, origin, region, 0, nullptr, nullptr),
             CL_SUCCESS);
    const std::vector<float> blurred = m_environment->readImage(result, QSize(width, height));
    clReleaseMemObject(result);
    // The work images go before the input they were started from.
    images.releaseImages();
    clReleaseMemObject(input);
    QVERIFY2(api.errors().isEmpty(), qPrintable(api.errors().join(QLatin1Char('\n'))));

    // Each of the two box passes has half the radius. Radius 5 gives n = 2 and f = 0.5, so five
    // whole pixels, two half ones and a divisor of 6; radius 40 gives n = 20, f = 0 and a divisor
    // of 41.
    const double boxRadius = radius * 0.5;
    const int n = int(std::floor(boxRadius));
    const double f = boxRadius - n;
    std::vector<double> line(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        line[size_t(x)] = pixels[size_t(x) * 4];
    // Outside the row, clamping repeats the edge pixel. Without it the value is 0 while the
    // divisor stays the same, so the result fades towards the edges.
    const auto at = [&](const std::vector<double> &values, int x) {
        if (x < 0 || x >= width)
            return clampEdges ? values[size_t(std::min(std::max(x, 0), width - 1))] : 0.0;
        return values[size_t(x)];
    };
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<double> next(static_cast<size_t>(width));
        for (int x = 0; x < width; ++x) {
            double sum = 0.0;
            for (int k = -n; k <= n; ++k)
                sum += at(line, x + k);
            sum += f * (at(line, x - n - 1) + at(line, x + n + 1));
            next[size_t(x)] = sum / (2 * n + 1 + 2 * f);
        }
        // Replaced after the pass is complete, because the sums must read values from before it.
        line = next;
    }
    for (int x = 0; x < width; ++x) {
        // The brute-force kernel weighs its fractional ends by interpolation, which lies between
        // the nearest pixels; whole-pixel radii agree exactly.
        const double tolerance = f == 0.0 ? 1e-4 : 0.02;
        // Compares red in the middle row, hence width + x. The three rows are alike and the blur
        // is horizontal, so one row stands for the others.
        if (std::abs(blurred[size_t(width + x) * 4] - line[size_t(x)]) > tolerance)
            QFAIL(qPrintable(QStringLiteral("pixel %1: %2, expected %3").arg(x).arg(blurred[size_t(width + x) * 4]).arg(line[size_t(x)])));
    }
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestCLHistogram)
#include "tst_clhistogram.moc"
