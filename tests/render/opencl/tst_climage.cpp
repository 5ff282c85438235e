/*
 * Checks the OpenCL image, buffer and lookup-table wrappers against reference values computed on
 * the CPU. One CLTestEnvironment is built before the first test and shared by them all; its
 * context, queue and programs serve every image made here. A typical test writes generated floats
 * into an image, lets the device reduce, copy or convert them, reads the result back and compares
 * it with the same arithmetic done in plain C++. Most tests end by taking the context's message
 * list and expecting it empty, so an error that was only logged still fails them.
 */
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include "project/ColorLut.h"
#include "render/opencl/CLBuffer.h"
#include "render/opencl/CLImage.h"
#include "render/opencl/CLKernel.h"
#include "render/opencl/CLLUT.h"
#include "render/opencl/CLProgram.h"

#include <QColor>
#include <QGuiApplication>
#include <QtTest/QtTest>

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Asks OpenCL for the dimensions of the memory object itself, so the tests compare what was really
// created and not what CLImage reports about itself. A failed query leaves 0x0, which matches no
// expected level.
QSize clImageTestLevelSize(cl_mem image)
{
    // OpenCL writes a size_t for both queries; an int here would be too small on a 64-bit system.
    size_t width = 0;
    size_t height = 0;
    clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof(width), &width, nullptr);
    clGetImageInfo(image, CL_IMAGE_HEIGHT, sizeof(height), &height, nullptr);
    return QSize(int(width), int(height));
}

// Gives the same scattered values on each run, four floats per texel. The unsigned product wraps,
// the remainder lies in 0..999, and dividing by 999 lets both ends of the range be reached. Index
// 0 gives low; index 1 has remainder 761, so -0.5..1.5 yields about 1.023 there.
QVector<float> clImageTestPixels(QSize size, float low, float high)
{
    QVector<float> pixels(size.width() * size.height() * 4);
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = low + (high - low) * float((i * 2654435761u) % 1000u) / 999.0f;
    return pixels;
}

// Rounds a float to what a half-float texel can hold, so an expected value carries the same loss
// as the stored one.
float halfOf(float value)
{
    return CLTestHalf::toFloat(CLTestHalf::fromFloat(value));
}

// One level of the half-size chain computed on the CPU: texels beyond the source count as zero.
QVector<float> downsampleOnCpu(const QVector<float> &source, QSize sourceSize, QSize *size)
{
    *size = QSize((sourceSize.width() + 1) / 2, (sourceSize.height() + 1) / 2);
    // Sizes round up, so 5 becomes 3 and 1 stays 1. The source size is taken by value, which lets
    // a caller pass the same variable as both the source size and the output without disturbing
    // the lookups below.
    QVector<float> result(size->width() * size->height() * 4);
    // Only the upper edges need a test, because the coordinates asked for are 2 * x and 2 * x + 1
    // and never negative.
    const auto texel = [&](int x, int y, int c) {
        if (x >= sourceSize.width() || y >= sourceSize.height())
            return 0.0f;
        return source[(y * sourceSize.width() + x) * 4 + c];
    };
    for (int y = 0; y < size->height(); ++y) {
        for (int x = 0; x < size->width(); ++x) {
            for (int c = 0; c < 4; ++c) {
                // The sum is divided by four even where some of the four texels lie outside. A
                // lone texel of 1.0 therefore becomes 0.25, then 0.0625, instead of keeping its
                // value.
                const float sum = texel(2 * x, 2 * y, c) + texel(2 * x + 1, 2 * y, c) + texel(2 * x, 2 * y + 1, c) +
                                  texel(2 * x + 1, 2 * y + 1, c);
                // Rounding at each level matters, since the device reads the next level from
                // stored halves and not from full floats.
                result[(y * size->width() + x) * 4 + c] = halfOf(sum * 0.25f);
            }
        }
    }
    return result;
}

// A half has 11 significant bits, so the step at 0.25 is 0.25 / 1024, about 0.00024. The floor of
// 1e-7 takes over near zero, where the relative limit would vanish while the smallest half step is
// still about 6e-8.
bool closeToHalf(float actual, float expected)
{
    // One unit in the last place of a half at the value's magnitude.
    return std::abs(actual - expected) <= std::max(1e-7f, std::abs(expected) / 1024.0f);
}

// Lets a unique_ptr own a FreeImage bitmap. The bitmaps returned by readBack and
// halfTexelsToBitmap belong to the caller, and this frees them even when a failed check leaves the
// test early.
struct BitmapDeleter
{
    void operator()(FIBITMAP *bitmap) const { FreeImage_Unload(bitmap); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

} // namespace

class TestCLImage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once before the tests, cleanupTestCase once after them, and init
    // before each test and each data row.
    void initTestCase();
    void cleanupTestCase();
    void init();
    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row. The names have to match, or QFETCH finds no data.
    void halfSizeChainSizes_data();
    void halfSizeChainSizes();
    void downsampledValues_data();
    void downsampledValues();
    void largeOddImage();
    void halfFloatRoundTrip();
    void readBack_data();
    void readBack();
    void readBackEveryHalf();
    void fillDropsChain();
    void copyOverlap();
    void unsupportedOrderFallsBackToRgba();
    void allocationBeyondLimits();
    void bufferUploadAndFill();
    void bufferRefusesInvalidLengths();
    void lookupTable();

private:
    // Makes an image description without device memory; allocation waits for the first use. The
    // image holds raw pointers into m_env, so it must be destroyed before m_env is, which holds as
    // long as tests keep images in local variables.
    std::unique_ptr<CLImage> makeImage(QSize size, int type = CLChannelType_Half, int order = CLChannelOrder_RGBA)
    {
        return std::make_unique<CLImage>(m_env->cl.get(), m_env->programs.get(), size, order, type,
                                         CLHostAccess_ReadWrite, CLKernelAccess_ReadWrite);
    }

    std::unique_ptr<CLTestEnvironment> m_env;
};

// When this fails, Qt Test runs none of the tests. The failure text comes from m_env->cl, so that
// object has to exist even if the environment is not ready.
void TestCLImage::initTestCase()
{
    m_env = std::make_unique<CLTestEnvironment>();
    QVERIFY2(m_env->isReady(), qPrintable(m_env->cl->errorText()));
}

void TestCLImage::cleanupTestCase()
{
    m_env.reset();
}

// Taking the messages also empties the list. What a failed test left behind would otherwise break
// the empty-list check of the next one.
void TestCLImage::init()
{
    m_env->cl->takeMessages();
}

// Each list starts with level 0, and each side follows (n + 1) / 2: 5x3 gives 3x2, then 2x1, then
// 1x1. The repeated 1x1 entries pin down that the chain does not stop at one texel: a deeper level
// can still be asked for.
void TestCLImage::halfSizeChainSizes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QSize>>("levels");
    QTest::newRow("5x3") << QSize(5, 3) << QList<QSize>{{5, 3}, {3, 2}, {2, 1}, {1, 1}, {1, 1}};
    QTest::newRow("1x1") << QSize(1, 1) << QList<QSize>{{1, 1}, {1, 1}, {1, 1}};
    QTest::newRow("16x4") << QSize(16, 4) << QList<QSize>{{16, 4}, {8, 2}, {4, 1}, {2, 1}};
}

// Follows an image through its life: a size without memory, a full chain, level 0 alone, then
// nothing.
void TestCLImage::halfSizeChainSizes()
{
    QFETCH(QSize, size);
    QFETCH(QList<QSize>, levels);
    auto image = makeImage(size);
    QVERIFY(!image->isAllocated());
    QCOMPARE(image->size(), size);

    // Asking for a deep level builds every level above it, once.
    cl_mem deepest = image->image(levels.size() - 1);
    QVERIFY(image->isAllocated());
    QCOMPARE(image->levelCount(), levels.size());
    // The same handle must come back, which shows that a second request reuses the level instead
    // of building it again.
    QCOMPARE(image->image(levels.size() - 1), deepest);
    for (int level = 0; level < levels.size(); ++level)
        QCOMPARE(clImageTestLevelSize(image->image(level)), levels.at(level));

    // Drops the reduced levels but keeps level 0 and its memory; release below frees that too.
    image->releaseLevels();
    QCOMPARE(image->levelCount(), 1);
    QVERIFY(image->isAllocated());
    image->release();
    QCOMPARE(image->levelCount(), 0);
    QVERIFY(!image->isAllocated());
    QCOMPARE(m_env->cl->takeMessages(), QStringList());
}

// The sizes cover different edge cases: 1x1 has three of its four source texels outside at each
// level, 3x5 is odd both ways, and 9x4 is odd in width only, going through 5x2 and 3x1 to 2x1.
void TestCLImage::downsampledValues_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1x1") << QSize(1, 1);
    QTest::newRow("3x5") << QSize(3, 5);
    QTest::newRow("9x4") << QSize(9, 4);
}

// Compares three device-made levels with the CPU chain, texel by texel.
void TestCLImage::downsampledValues()
{
    QFETCH(QSize, size);
    auto image = makeImage(size);
    // The source is rounded to halves first, because the image stores halves and the CPU chain has
    // to start from the same numbers.
    QVector<float> expected = clImageTestPixels(size, 0.0f, 1.0f);
    for (float &value : expected)
        value = halfOf(value);
    m_env->writeImage(image->image(0), size, expected);

    QSize levelSize = size;
    for (int level = 1; level <= 3; ++level) {
        // Each expected level comes from the previous expected level, not from device pixels, so a
        // wrong level on the device cannot become its own reference.
        expected = downsampleOnCpu(expected, levelSize, &levelSize);
        const QVector<float> actual = m_env->readImage(image->image(level), levelSize);
        QCOMPARE(clImageTestLevelSize(image->image(level)), levelSize);
        for (int i = 0; i < actual.size(); ++i) {
            QVERIFY2(closeToHalf(actual[i], expected[i]),
                     qPrintable(QStringLiteral("level %1 value %2: %3 instead of %4")
                                    .arg(level)
                                    .arg(i)
                                    .arg(actual[i])
                                    .arg(expected[i])));
        }
    }
    QCOMPARE(m_env->cl->takeMessages(), QStringList());
}

// A full-size render target of odd size: the last column and row of level 1 average with the
// transparent border, and the read-back keeps every row.
void TestCLImage::largeOddImage()
{
    // (4001 + 1) / 2 is 2001 and (2999 + 1) / 2 is 1500, so both the last column and the last row
    // of level 1 reach past the source.
    const QSize size(4001, 2999);
    auto image = makeImage(size);
    // QColor keeps 16 bits per channel, so 0.5 is really about 0.500008. Storing it as a half
    // brings it back to exactly 0.5, which is why the checks below can be exact.
    image->fill(QColor::fromRgbF(0.5, 0.25, 1.0, 1.0));
    cl_mem level1 = image->image(1);
    QCOMPARE(clImageTestLevelSize(level1), QSize(2001, 1500));
    const QVector<float> pixels = m_env->readImage(level1, QSize(2001, 1500));
    const auto alphaAt = [&](int x, int y) { return pixels[(y * 2001 + x) * 4 + 3]; };
    QCOMPARE(alphaAt(0, 0), 1.0f);
    // The last texel that lies wholly inside: it averages columns 3998 and 3999 with rows 2996 and
    // 2997. Column 2000 pairs 4000 with the missing 4001 and gets half, and the corner has one
    // real texel of four, hence 0.25.
    QCOMPARE(alphaAt(1999, 1498), 1.0f);
    QCOMPARE(alphaAt(2000, 10), 0.5f);
    QCOMPARE(alphaAt(10, 1499), 0.5f);
    QCOMPARE(alphaAt(2000, 1499), 0.25f);
    QCOMPARE(pixels[(700 * 2001 + 900) * 4 + 1], 0.25f);

    BitmapPtr bitmap(image->readBack());
    QVERIFY(bitmap);
    QCOMPARE(int(FreeImage_GetWidth(bitmap.get())), 4001);
    QCOMPARE(int(FreeImage_GetHeight(bitmap.get())), 2999);
    // First, middle and last rows, with red and green taken from the last column, so a cut-off row
    // or column would show. Red 0.5 * 65535 is 32767.5, which rounds to 32768; green 16383.75
    // rounds to 16384.
    for (int y : {0, 1500, 2998}) {
        const auto *row = reinterpret_cast<const FIRGBA16 *>(FreeImage_GetScanLine(bitmap.get(), y));
        QCOMPARE(int(row[4000].red), 32768);
        QCOMPARE(int(row[4000].green), 16384);
        QCOMPARE(int(row[0].blue), 65535);
        QCOMPARE(int(row[0].alpha), 65535);
    }
    QCOMPARE(m_env->cl->takeMessages(), QStringList());
}

// Values stored in a half-float image come back as the nearest half, whatever their range.
void TestCLImage::halfFloatRoundTrip()
{
    const QSize size(7, 3);
    // Picks awkward cases: 65504 is the largest finite half, 1e-5 and 6.1e-5 fall in the subnormal
    // range, 2049 lies midway between the halves 2048 and 2050, and 0.5009765 sits just below a
    // half, so cutting off bits instead of rounding would give a different result.
    const QVector<float> special = {0.0f, 1.0f, -2.0f, 65504.0f, 1e-5f, 0.1f, 3.14159f, -0.333f,
                                    6.1e-5f, 2049.0f, 0.5009765f, 1.0f / 3.0f};
    QVector<float> pixels = clImageTestPixels(size, -4.0f, 4.0f);
    // The twelve values overwrite the first three texels; the other eighteen keep the generated
    // ones.
    std::copy(special.begin(), special.end(), pixels.begin());
    auto image = makeImage(size);
    m_env->writeImage(image->image(), size, pixels);
    const QVector<float> actual = m_env->readImage(image->image(), size);
    for (int i = 0; i < pixels.size(); ++i) {
        // No tolerance here: the stored value has to be the very half that halfOf picks.
        QVERIFY2(actual[i] == halfOf(pixels[i]),
                 qPrintable(QStringLiteral("%1 stored as %2, expected %3").arg(pixels[i]).arg(actual[i]).arg(halfOf(pixels[i]))));
    }
}

// Half and 16-bit images both give a 16-bit bitmap, float images a float bitmap and 8-bit images a
// 32-bit one. The enum is cast because the column holds an int.
void TestCLImage::readBack_data()
{
    QTest::addColumn<int>("channelType");
    QTest::addColumn<QSize>("size");
    QTest::newRow("half 3x5") << int(CLChannelType_Half) << QSize(3, 5);
    QTest::newRow("half 1x1") << int(CLChannelType_Half) << QSize(1, 1);
    QTest::newRow("unorm16 3x5") << int(CLChannelType_UNorm16) << QSize(3, 5);
    QTest::newRow("float 3x5") << int(CLChannelType_Float) << QSize(3, 5);
    QTest::newRow("unorm8 3x5") << int(CLChannelType_UNorm8) << QSize(3, 5);
}

void TestCLImage::readBack()
{
    QFETCH(int, channelType);
    QFETCH(QSize, size);
    auto image = makeImage(size, channelType);
    // An image that was never allocated has no pixels to give, so the result is null.
    QVERIFY(!image->readBack());

    // Values above 1 and below 0 in the source: 16-bit and 8-bit results clamp them.
    QVector<float> pixels = clImageTestPixels(size, -0.5f, 1.5f);
    m_env->writeImage(image->image(), size, pixels);
    // The reference is what the image holds, not what was written. A normalised image has already
    // clamped 1.023 to 1.0 at this point, while a half image still holds it, so only the
    // conversion in readBack is measured.
    const QVector<float> stored = m_env->readImage(image->image(), size);

    BitmapPtr bitmap(image->readBack());
    QVERIFY(bitmap);
    QCOMPARE(int(FreeImage_GetWidth(bitmap.get())), size.width());
    QCOMPARE(int(FreeImage_GetHeight(bitmap.get())), size.height());
    for (int y = 0; y < size.height(); ++y) {
        // Image row y has to land in scanline y. FreeImage counts scanlines from the bottom, so
        // image row 0 is the lowest row of the bitmap.
        const BYTE *row = FreeImage_GetScanLine(bitmap.get(), y);
        for (int x = 0; x < size.width(); ++x) {
            const float *source = stored.constData() + (y * size.width() + x) * 4;
            for (int c = 0; c < 4; ++c) {
                const float clamped = qBound(0.0f, source[c], 1.0f);
                switch (channelType) {
                case CLChannelType_Float:
                    QCOMPARE(FreeImage_GetImageType(bitmap.get()), FIT_RGBAF);
                    // Float bitmaps carry the value unclamped and bit for bit, so this compares
                    // with source and not with clamped.
                    QCOMPARE(reinterpret_cast<const float *>(row)[x * 4 + c], source[c]);
                    break;
                case CLChannelType_UNorm8: {
                    QCOMPARE(FreeImage_GetImageType(bitmap.get()), FIT_BITMAP);
                    QCOMPARE(int(FreeImage_GetBPP(bitmap.get())), 32);
                    // FreeImage's 8-bit channel order depends on the platform, so the position is
                    // looked up. The 16-bit and float types keep red, green, blue, alpha and can
                    // be indexed by c directly.
                    static const int bitmapChannel[4] = {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE, FI_RGBA_ALPHA};
                    QCOMPARE(int(row[x * 4 + bitmapChannel[c]]), int(std::lround(clamped * 255.0f)));
                    break;
                }
                default:
                    QCOMPARE(FreeImage_GetImageType(bitmap.get()), FIT_RGBA16);
                    // One level of slack covers different rounding of ties. Values above 1 get no
                    // slack: they must saturate at 65535 exactly, since a wrapped result would
                    // turn white into black.
                    QVERIFY(std::abs(int(reinterpret_cast<const WORD *>(row)[x * 4 + c]) -
                                     int(std::lround(clamped * 65535.0f))) <= 1);
                    if (source[c] > 1.0f)
                        QCOMPARE(int(reinterpret_cast<const WORD *>(row)[x * 4 + c]), 65535);
                }
            }
        }
    }
    QCOMPARE(m_env->cl->takeMessages(), QStringList());
}

// Every half-float value read back as the nearest 16-bit level of its value clamped to 0..1: the
// bitmap an export encodes from, so a level off here is a level off in every exported file.
void TestCLImage::readBackEveryHalf()
{
    // 256 * 64 texels of four channels make 65536 values, one for each 16-bit pattern, including
    // infinities, NaNs and subnormals.
    const QSize size(256, 64);
    std::vector<uint16_t> halves(size_t(size.width() * size.height() * 4));
    for (size_t i = 0; i < halves.size(); ++i)
        halves[i] = uint16_t(i);
    auto image = makeImage(size);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {size_t(size.width()), size_t(size.height()), 1};
    // Writes the raw patterns directly, as going through floats could alter NaNs. The call blocks,
    // so halves is free to be read again afterwards.
    QCOMPARE(clEnqueueWriteImage(m_env->cl->commandQueue(), image->image(), CL_TRUE, origin, region, 0, 0,
                                 halves.data(), 0, nullptr, nullptr),
             CL_SUCCESS);

    BitmapPtr bitmap(image->readBack());
    QVERIFY(bitmap);
    QCOMPARE(FreeImage_GetImageType(bitmap.get()), FIT_RGBA16);
    for (int y = 0; y < size.height(); ++y) {
        const auto *row = reinterpret_cast<const WORD *>(FreeImage_GetScanLine(bitmap.get(), y));
        for (int i = 0; i < size.width() * 4; ++i) {
            // The index equals the pattern: row 15, channel 0 is 15 * 1024 = 15360, or 0x3C00,
            // which is 1.0 and must read back as 65535.
            const uint16_t half = halves[size_t(y * size.width() * 4 + i)];
            // The conversion OpenCL defines for a write to a 16-bit normalised image: the value
            // times 65535 in single precision, rounded to the nearest even level, saturated; NaN as 0.
            const float value = CLTestHalf::toFloat(half);
            // A NaN fails the comparison and so becomes 0 along with zero and the negatives;
            // infinity is cut to 1. Writing it as a plain min and max could let the NaN through.
            const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
            const int expected = int(std::nearbyint(clamped * 65535.0f));
            if (row[i] != expected)
                QFAIL(qPrintable(QStringLiteral("half 0x%1 (%2) read back as %3, expected %4")
                                     .arg(half, 4, 16, QLatin1Char('0')).arg(double(value)).arg(row[i]).arg(expected)));
        }
    }

    // The same texels read from elsewhere, as from a texture the image was copied into, make the same bitmap.
    const QByteArray texels(reinterpret_cast<const char *>(halves.data()), int(halves.size() * sizeof(uint16_t)));
    // Takes tightly packed texels of four halves, eight bytes each, without needing an image or a
    // context.
    BitmapPtr fromTexels(CLImage::halfTexelsToBitmap(texels, size));
    QVERIFY(fromTexels);
    QCOMPARE(FreeImage_GetImageType(fromTexels.get()), FIT_RGBA16);
    // Compared row by row over the pixel bytes only, as a FreeImage scanline may have padding
    // after them.
    for (int y = 0; y < size.height(); ++y)
        QCOMPARE(memcmp(FreeImage_GetScanLine(fromTexels.get(), y), FreeImage_GetScanLine(bitmap.get(), y),
                        size_t(size.width()) * 8),
                 0);
    // One texel too few for the size has to give null, not a bitmap with a stretch of unset
    // pixels.
    QVERIFY(!CLImage::halfTexelsToBitmap(texels.left(texels.size() - 8), size));
    QCOMPARE(m_env->cl->takeMessages(), QStringList());
}

// Fills an image that already has reduced levels. Were they kept, level 1 would still show the
// first colour.
void TestCLImage::fillDropsChain()
{
    const QSize size(6, 4);
    auto image = makeImage(size);
    image->fill(QColor::fromRgbF(1.0, 0.0, 0.0, 1.0));
    QVERIFY(image->image(2));
    QCOMPARE(image->levelCount(), 3);
    image->fill(QColor::fromRgbF(0.0, 0.5, 0.0, 0.5));
    QCOMPARE(image->levelCount(), 1);
    // Level 1 is rebuilt on request from the new colour. 6x4 halves evenly to 3x2, so no edge dims
    // the first texel and it equals the fill.
    const QVector<float> level1 = m_env->readImage(image->image(1), QSize(3, 2));
    QCOMPARE(level1[0], 0.0f);
    QCOMPARE(level1[1], 0.5f);
    QCOMPARE(level1[3], 0.5f);
}

// Source and target each exceed the other in one direction, so only 60x50 texels are shared. Float
// channels let the copied values be compared exactly.
void TestCLImage::copyOverlap()
{
    auto source = makeImage(QSize(100, 50), CLChannelType_Float);
    auto target = makeImage(QSize(60, 80), CLChannelType_Float);
    const QVector<float> sourcePixels = clImageTestPixels(QSize(100, 50), 0.0f, 1.0f);
    m_env->writeImage(source->image(), QSize(100, 50), sourcePixels);
    target->fill(QColor::fromRgbF(0.0, 0.0, 1.0, 1.0));
    // Builds a reduced level so that the copy has something to drop; the level count below checks
    // that it did.
    target->image(1);

    target->copyFrom(*source);
    QCOMPARE(target->levelCount(), 1);
    QCOMPARE(target->size(), QSize(60, 80));
    const QVector<float> result = m_env->readImage(target->image(), QSize(60, 80));
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 60; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Rows 50 to 79 keep the blue fill, with blue and alpha at 1. The two images have
                // different row lengths: texel (10, 20) is entry 2010 in the source but 1210 in
                // the result.
                const float expected = y < 50 ? sourcePixels[(y * 100 + x) * 4 + c] : (c >= 2 ? 1.0f : 0.0f);
                QCOMPARE(result[(y * 60 + x) * 4 + c], expected);
            }
        }
    }
    QCOMPARE(m_env->cl->takeMessages(), QStringList());
}

void TestCLImage::unsupportedOrderFallsBackToRgba()
{
    auto image = makeImage(QSize(4, 4), CLChannelType_Half, CLChannelOrder_BGRA);
    QVERIFY(image->allocate());
    cl_image_format format{};
    clGetImageInfo(image->image(), CL_IMAGE_FORMAT, sizeof(format), &format, nullptr);
    // Support varies between devices, so the device is asked and either outcome is accepted. Only
    // the channel order may change; the half-float type has to stay.
    const bool supported = m_env->cl->isImageFormatSupported(CL_MEM_READ_WRITE, cl_image_format{CL_BGRA, CL_HALF_FLOAT});
    QCOMPARE(format.image_channel_order, cl_channel_order(supported ? CL_BGRA : CL_RGBA));
    QCOMPARE(format.image_channel_data_type, cl_channel_type(CL_HALF_FLOAT));
}

// An image beyond the device's limits is refused with a message, and the context stays usable.
void TestCLImage::allocationBeyondLimits()
{
    const QSize limit = m_env->cl->maxImage2DSize();
    // One texel too wide is enough to be refused, while the height of 8 keeps the request small in
    // bytes.
    auto huge = makeImage(QSize(limit.width() + 1, 8));
    QVERIFY(!huge->allocate());
    QVERIFY(!huge->isAllocated());
    // After the refusal each use has to fail quietly: null for a level or a bitmap, and a fill
    // that does nothing but report.
    QVERIFY(!huge->image(1));
    QVERIFY(!huge->readBack());
    huge->fill(Qt::red);
    const QStringList messages = m_env->cl->takeMessages();
    QVERIFY(!messages.isEmpty());
    // The number of messages and the error name after CL_ are left open, as they may differ
    // between drivers; only the start is fixed.
    for (const QString &message : messages)
        QVERIFY2(message.startsWith(QLatin1String("CLImage: Could not allocate memory for source image: CL_")),
                 qPrintable(message));

    auto small = makeImage(QSize(2, 2));
    small->fill(Qt::white);
    QCOMPARE(m_env->readImage(small->image(), QSize(2, 2)).first(), 1.0f);
    QCOMPARE(m_env->cl->takeMessages(), QStringList());
}

void TestCLImage::bufferUploadAndFill()
{
    // A size of 0 creates no device buffer; the first upload decides the size.
    CLBuffer buffer(m_env->cl.get(), 0, CLHostAccess_ReadWrite, CLKernelAccess_ReadWrite);
    QVERIFY(!buffer.buffer());
    QCOMPARE(buffer.byteSize(), 0);

    QVector<quint32> data(1000);
    for (int i = 0; i < data.size(); ++i)
        data[i] = quint32(i * 2654435761u);
    buffer.upload(data.constData(), size_t(data.size()) * 4);
    QCOMPARE(buffer.byteSize(), 4000);
    QVector<quint32> read(1000);
    QCOMPARE(clEnqueueReadBuffer(m_env->cl->commandQueue(), buffer.buffer(), CL_TRUE, 0, 4000, read.data(), 0, nullptr,
                                 nullptr),
             CL_SUCCESS);
    QCOMPARE(read, data);

    const quint32 pattern = 0xdeadbeef;
    // Repeats the four bytes over the whole buffer, so all 1000 values must match, not just the
    // first.
    buffer.fill(&pattern, sizeof(pattern));
    clEnqueueReadBuffer(m_env->cl->commandQueue(), buffer.buffer(), CL_TRUE, 0, 4000, read.data(), 0, nullptr, nullptr);
    QCOMPARE(read, QVector<quint32>(1000, pattern));

    // Another kernel access drops the device buffer; the next upload creates it read-only.
    buffer.setKernelAccess(CLKernelAccess_Read);
    QVERIFY(!buffer.hasBuffer());
    // A shorter upload also sets the size: 400 bytes here, although the buffer held 4000 before.
    buffer.upload(data.constData(), 400);
    cl_mem_flags flags = 0;
    clGetMemObjectInfo(buffer.buffer(), CL_MEM_FLAGS, sizeof(flags), &flags, nullptr);
    // The mask keeps only the kernel access bits, because the flags can also carry the host
    // access.
    QCOMPARE(flags & (CL_MEM_READ_ONLY | CL_MEM_READ_WRITE | CL_MEM_WRITE_ONLY), cl_mem_flags(CL_MEM_READ_ONLY));
    QCOMPARE(buffer.byteSize(), 400);

    // A null pointer with a valid length drops the buffer.
    buffer.upload(nullptr, 400);
    QVERIFY(!buffer.hasBuffer());
    QCOMPARE(buffer.size(), size_t(0));
    QCOMPARE(m_env->cl->takeMessages(), QStringList());
}

void TestCLImage::bufferRefusesInvalidLengths()
{
    const quint64 maximum = m_env->cl->maxAllocationSize();
    CLBuffer buffer(m_env->cl.get(), 0, CLHostAccess_Write, CLKernelAccess_Read);
    const char data[16] = {1};
    buffer.upload(data, 16);
    buffer.upload(data, 0);
    // The array has only 16 bytes, so the length has to be refused before any data is read.
    buffer.upload(data, size_t(maximum) + 1);
    QCOMPARE(m_env->cl->takeMessages(),
             (QStringList{QStringLiteral("CLBuffer: Attempted to upload an invalid amount of data to OpenCL buffer (0/%1)")
                              .arg(maximum),
                          QStringLiteral("CLBuffer: Attempted to upload an invalid amount of data to OpenCL buffer (%1/%2)")
                              .arg(maximum + 1)
                              .arg(maximum)}));
    // Refused uploads leave the earlier contents in place, so the first 16 bytes still count.
    QCOMPARE(buffer.byteSize(), 16);
}

void TestCLImage::lookupTable()
{
    ColorManagement::ColorLut table;
    table.size = 64;
    // 64 steps per axis and four channels make 1048576 floats.
    table.data.resize(size_t(64 * 64 * 64 * 4));
    // Spread over -0.5 .. 1.5: values beyond 0..1 stay as they are.
    for (size_t i = 0; i < table.data.size(); ++i)
        table.data[i] = float(int((i * 40503u) & 0xffffu) - 16384) / 32768.0f;

    CLLUT lut(m_env->cl.get(), 64);
    QCOMPARE(lut.byteSize(), 0);
    lut.upload(table);
    // The table is stored as four halves per entry, eight bytes, half of what the float source
    // takes.
    QCOMPARE(lut.byteSize(), qint64(64 * 64 * 64 * 8));

    // The origin, one step along each axis, the far corner and a mixed point: swapped axes would
    // fetch a different entry for the single steps and the mixed point.
    const QVector<cl_int4> points = {{{0, 0, 0, 0}}, {{1, 0, 0, 0}}, {{0, 1, 0, 0}}, {{0, 0, 1, 0}},
                                     {{63, 63, 63, 0}}, {{17, 42, 5, 0}}};
    cl_int status = CL_SUCCESS;
    // The points are copied during the call, so the vector is not written to; the cast is there
    // because the parameter is a non-const pointer.
    cl_mem pointBuffer = clCreateBuffer(m_env->cl->context(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                        sizeof(cl_int4) * size_t(points.size()), const_cast<cl_int4 *>(points.constData()),
                                        &status);
    cl_mem out = clCreateBuffer(m_env->cl->context(), CL_MEM_WRITE_ONLY, sizeof(cl_float4) * size_t(points.size()),
                                nullptr, &status);
    CLKernel *read = m_env->programs->loadProgram(QStringLiteral("tests/Arithmetic"))->createKernel(QStringLiteral("ReadLut"));
    read->setArg(0, lut.image());
    read->setArg(1, pointBuffer);
    read->setArg(2, out);
    read->setArg(3, int(points.size()));
    read->run(QSize(points.size(), 1));
    QVector<cl_float4> values(points.size());
    // The blocking read waits for the results, so both buffers can be released right after it.
    clEnqueueReadBuffer(m_env->cl->commandQueue(), out, CL_TRUE, 0, sizeof(cl_float4) * size_t(values.size()),
                        values.data(), 0, nullptr, nullptr);
    clReleaseMemObject(pointBuffer);
    clReleaseMemObject(out);

    // Red varies fastest, then green, then blue.
    for (int p = 0; p < points.size(); ++p) {
        // For the point (17, 42, 5) this is (5 * 64 + 42) * 64 + 17 = 23185, times four channels:
        // 92740.
        const size_t entry = size_t((points[p].s[2] * 64 + points[p].s[1]) * 64 + points[p].s[0]) * 4;
        for (int c = 0; c < 4; ++c) {
            const float expected = table.data[entry + size_t(c)];
            // Half floats hold 11 significant bits.
            QVERIFY2(std::abs(values[p].s[c] - expected) <= std::abs(expected) / 2048.0f + 1e-7f,
                     qPrintable(QStringLiteral("point %1 (%2 %3 %4), channel %5: %6, expected %7")
                                    .arg(p)
                                    .arg(points[p].s[0]).arg(points[p].s[1]).arg(points[p].s[2])
                                    .arg(c)
                                    .arg(double(values[p].s[c]))
                                    .arg(double(expected))));
        }
    }

    // A table of another grid size is ignored without a message.
    ColorManagement::ColorLut other;
    other.size = 32;
    other.data.assign(size_t(32 * 32 * 32 * 4), 0.0f);
    lut.upload(other);
    QCOMPARE(m_env->cl->takeMessages(), QStringList());
    lut.release();
    QCOMPARE(lut.byteSize(), 0);
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestCLImage)
#include "tst_climage.moc"
