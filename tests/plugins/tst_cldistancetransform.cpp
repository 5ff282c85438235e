/*
 * Places seeds in two device buffers, one for offsets along x and one for offsets along y, runs
 * the transform with a scale for each axis, and reads back a squared distance per pixel. The
 * expected value is the smallest squared distance over the list of seeds, worked out in double
 * precision. The seeds come from hand-written lists, a repeatable scatter or a circle's outline.
 * The environment is shared by the rows, while buffers and transform are made anew for each.
 */
#include "CLDistanceTransform.h"
#include "render/RenderContext.h"
#include "render/opencl/CLContext.h"
#include "render/plugin-host/PluginHostRenderAPI.h"
#include "tests/plugins/PluginTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// The exact distance transform on the real OpenCL device, against the distance to every seed
// measured here one by one.
class TestCLDistanceTransform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void matchesBruteForce_data();
    void matchesBruteForce();
    void cleanupTestCase();

private:
    std::unique_ptr<PluginTestEnvironment> m_environment;
};

namespace {

// One seed: its pixel and its offset along x (a row seed) or along y.
struct DistanceTestSeed
{
    int x;
    int y;
    // In pixels from the pixel's centre, so 0.5 lies on the border with the next pixel.
    float offset;
    bool alongY;
};
using DistanceTestSeeds = std::vector<DistanceTestSeed>;

// A repeatable spread of seeds of both kinds over about one pixel in density, offsets anywhere in
// [-0.5, 0.5], the ends included.
DistanceTestSeeds distanceTestScatter(int width, int height, int density)
{
    DistanceTestSeeds seeds;
    // A fixed start value makes the same arguments give the same seeds. The unsigned arithmetic
    // wraps, which the generator needs.
    unsigned state = 12345u;
    const auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        // Drops the low eight bits, which repeat after short cycles in a generator of this kind.
        return (state >> 8) & 0xffffu;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (int(next() % unsigned(density)) != 0)
                continue;
            const unsigned kind = next() % 8u;
            // Two of eight kinds take an exact end of the range, which a random offset would
            // rarely hit. For those next() is not called for the offset, so changing this line
            // shifts the seeds that follow.
            const float offset = kind == 0 ? -0.5f : kind == 1 ? 0.5f : float(next()) / 65535.0f - 0.5f;
            seeds.push_back({x, y, offset, next() % 2u == 0});
        }
    }
    return seeds;
}

// Where a circle's boundary crosses each row and column, as an edge detector would place its seeds.
DistanceTestSeeds distanceTestCircle(double cx, double cy, double radius)
{
    DistanceTestSeeds seeds;
    // The circle must lie inside the picture: its pixels are not clipped here, and
    // matchesBruteForce uses them directly as buffer indices.
    for (int y = 0; y < int(cy + radius) + 2; ++y) {
        const double dy = y + 0.5 - cy;
        // The circle does not cross this row's centre line, or just touches it; skipping it also
        // keeps the root below positive.
        if (std::abs(dy) >= radius)
            continue;
        for (const double side : {-1.0, 1.0}) {
            // Subtracting 0.5 makes whole numbers fall on pixel centres. For centre (19.3, 15.8),
            // radius 11.2 and row 15, dy is -0.3 and the left crossing is 19.3 - 11.196 - 0.5 =
            // 7.604, giving pixel 8 with offset -0.396.
            const double x = cx + side * std::sqrt(radius * radius - dy * dy) - 0.5;
            const int pixel = int(std::lround(x));
            seeds.push_back({pixel, y, float(x - pixel), false});
        }
    }
    // The same with the axes swapped: crossings of the columns' centre lines, with offsets along
    // y.
    for (int x = 0; x < int(cx + radius) + 2; ++x) {
        const double dx = x + 0.5 - cx;
        if (std::abs(dx) >= radius)
            continue;
        for (const double side : {-1.0, 1.0}) {
            const double y = cy + side * std::sqrt(radius * radius - dx * dx) - 0.5;
            const int pixel = int(std::lround(y));
            seeds.push_back({x, pixel, float(y - pixel), true});
        }
    }
    return seeds;
}

} // namespace

// QTest::addColumn and QFETCH need the type known to Qt's meta-type system.
Q_DECLARE_METATYPE(DistanceTestSeeds)

void TestCLDistanceTransform::initTestCase()
{
    m_environment = std::make_unique<PluginTestEnvironment>();
    QVERIFY(m_environment->isReady());
}

void TestCLDistanceTransform::cleanupTestCase()
{
    m_environment.reset();
}

void TestCLDistanceTransform::matchesBruteForce_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<DistanceTestSeeds>("seeds");
    QTest::addColumn<float>("scaleX");
    QTest::addColumn<float>("scaleY");
    QTest::newRow("one seed") << 17 << 13 << DistanceTestSeeds{{8, 6, 0.25f, false}} << 1.0f << 1.0f;
    QTest::newRow("two far seeds on a long strip")
        << 701 << 9 << DistanceTestSeeds{{3, 0, -0.5f, false}, {690, 8, 0.3f, true}} << 1.0f << 1.0f;
    // Columns past the last whole group of eight, and rows beyond the envelope work items' count.
    QTest::newRow("dense scatter") << 43 << 37 << distanceTestScatter(43, 37, 3) << 1.0f << 1.0f;
    QTest::newRow("sparse scatter") << 61 << 47 << distanceTestScatter(61, 47, 40) << 1.0f << 1.0f;
    QTest::newRow("tall strip") << 5 << 1100 << distanceTestScatter(5, 1100, 300) << 1.0f << 1.0f;
    QTest::newRow("circle") << 40 << 33 << distanceTestCircle(19.3, 15.8, 11.2) << 1.0f << 1.0f;
    // Unequal scales can change which seed is nearest, so distances cannot be scaled after an
    // unscaled search.
    QTest::newRow("circle, stretched") << 40 << 33 << distanceTestCircle(19.3, 15.8, 11.2) << 0.5f << 2.0f;
    QTest::newRow("one column") << 1 << 30 << DistanceTestSeeds{{0, 20, -0.2f, true}, {0, 4, 0.5f, false}} << 1.0f
                                << 1.0f;
    QTest::newRow("one row") << 30 << 1 << DistanceTestSeeds{{20, 0, 0.4f, false}, {3, 0, -0.3f, true}} << 1.0f << 1.0f;
    QTest::newRow("no seeds") << 9 << 7 << DistanceTestSeeds{} << 1.0f << 1.0f;
}

void TestCLDistanceTransform::matchesBruteForce()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(DistanceTestSeeds, seeds);
    QFETCH(float, scaleX);
    QFETCH(float, scaleY);
    const size_t pixels = size_t(width) * size_t(height);
    // A pixel without a seed must hold noSeed, since 0 is a valid offset. Rows must not give one
    // pixel two seeds of the same kind: the later would replace the earlier in the buffer, while
    // the loop over seeds would still measure both.
    std::vector<float> rowSeeds(pixels, CLDistanceTransform::noSeed);
    std::vector<float> columnSeeds(pixels, CLDistanceTransform::noSeed);
    for (const DistanceTestSeed &seed : seeds)
        (seed.alongY ? columnSeeds : rowSeeds)[size_t(seed.y) * size_t(width) + size_t(seed.x)] = seed.offset;

    // Outlives the transform, so that errors reported during its destruction are still there to be
    // checked.
    PluginHostRenderAPI api(m_environment->context());
    cl_command_queue queue = m_environment->context()->clContext()->commandQueue();
    std::vector<float> distances(pixels);
    {
        CLDistanceTransform transform(&api, width, height);
        QVERIFY(transform.isValid());
        // Both buffers must be filled before compute(). The writes block, so the host vectors are
        // done with when the calls return.
        QCOMPARE(clEnqueueWriteBuffer(queue, transform.rowSeeds(), CL_TRUE, 0, pixels * sizeof(float), rowSeeds.data(),
                                      0, nullptr, nullptr),
                 CL_SUCCESS);
        QCOMPARE(clEnqueueWriteBuffer(queue, transform.columnSeeds(), CL_TRUE, 0, pixels * sizeof(float),
                                      columnSeeds.data(), 0, nullptr, nullptr),
                 CL_SUCCESS);
        transform.compute(scaleX, scaleY);
        QCOMPARE(clEnqueueReadBuffer(queue, transform.squaredDistances(), CL_TRUE, 0, pixels * sizeof(float),
                                     distances.data(), 0, nullptr, nullptr),
                 CL_SUCCESS);
    }
    QVERIFY2(api.errors().isEmpty(), qPrintable(api.errors().join(QLatin1Char('\n'))));

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Stays infinite without seeds, which is what the transform has to return then.
            double nearest = std::numeric_limits<double>::infinity();
            for (const DistanceTestSeed &seed : seeds) {
                // The offset counts along one axis only, and the scale applies after it. A seed 2
                // pixels away in x and 3 in y, at scales 0.5 and 2, gives 1 + 36 = 37.
                const double dx = scaleX * (seed.x + (seed.alongY ? 0.0 : double(seed.offset)) - x);
                const double dy = scaleY * (seed.y + (seed.alongY ? double(seed.offset) : 0.0) - y);
                nearest = std::min(nearest, dx * dx + dy * dy);
            }
            const float got = distances[size_t(y) * size_t(width) + size_t(x)];
            // Infinity minus infinity is NaN, so the infinite case needs its own test. Otherwise
            // the tolerance is 1e-5, relative once the squared distance exceeds 1.
            const bool same = std::isinf(nearest) ? std::isinf(got) && got > 0.0f
                                                  : std::abs(got - nearest) <= 1e-5 * std::max(1.0, nearest);
            if (!same)
                QFAIL(qPrintable(QStringLiteral("(%1, %2): squared distance %3, expected %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(double(got), 0, 'g', 9)
                                     .arg(nearest, 0, 'g', 9)));
        }
    }
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestCLDistanceTransform)
#include "tst_cldistancetransform.moc"
