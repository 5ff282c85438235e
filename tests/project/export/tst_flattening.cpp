/*
 * Checks flattenOverWhite(), which lays a bitmap with alpha over white in place, against a
 * separate reference calculation. Each table row names a pixel layout and a working colour space;
 * a one-line bitmap of three pixels is built in that layout, read back as doubles, flattened and
 * read again. Both reads go through the same helper, so rounding on storage is already part of the
 * expected value. A last test covers bitmaps without alpha and input that must be refused.
 */
#include "project/ColorManagement.h"
#include "project/export/Flattening.h"
#include "tests/support/ReferenceFlattening.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QtTest/QTest>

#include <FreeImage.h>

#include <array>
#include <cmath>
#include <memory>

using namespace Project::Export;

namespace {

// Lets unique_ptr release bitmaps through FreeImage, which allocated them; plain delete would be
// wrong. It also frees them when a failed QVERIFY leaves the test early.
struct BitmapDeleter
{
    void operator()(FIBITMAP *bitmap) const { FreeImage_Unload(bitmap); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

using ReferenceFlattening::Pixel;

// Three pixels of one colour, transparent, half covered and opaque, in the layout of the kind:
// "RGBA16", "RGBA float" or "BGRA8" (FreeImage's 32-bit order on this machine).
const Pixel flatteningColour{0.6, 0.25, 0.05, 0.0};
// These alphas replace the fourth value of the colour above, which is only a placeholder.
const double flatteningAlphas[3] = {0.0, 0.5, 1.0};

// The caller owns the bitmap. A kind that is neither of the two named ones becomes a 32-bit
// bitmap, whereas flatteningRead() answers zeros for a kind it does not know, so a new layout has
// to be added to both.
FIBITMAP *flatteningBitmap(const QString &kind)
{
    FIBITMAP *bitmap = kind == QLatin1String("RGBA16")       ? FreeImage_AllocateT(FIT_RGBA16, 3, 1, 64)
                       : kind == QLatin1String("RGBA float") ? FreeImage_AllocateT(FIT_RGBAF, 3, 1, 128)
                                                             : FreeImage_Allocate(3, 1, 32);
    BYTE *line = FreeImage_GetScanLine(bitmap, 0);
    for (int x = 0; x < 3; ++x) {
        const Pixel p{flatteningColour[0], flatteningColour[1], flatteningColour[2], flatteningAlphas[x]};
        if (kind == QLatin1String("RGBA16")) {
            // This layout stores red, green, blue and alpha in that order, so the channel index is
            // the offset. lround() takes halves upwards here: alpha 0.5 is 32767.5 and is stored
            // as 32768.
            for (int c = 0; c < 4; ++c)
                reinterpret_cast<WORD *>(line)[x * 4 + c] = WORD(std::lround(p[size_t(c)] * 65535.0));
        } else if (kind == QLatin1String("RGBA float")) {
            for (int c = 0; c < 4; ++c)
                reinterpret_cast<float *>(line)[x * 4 + c] = float(p[size_t(c)]);
        } else {
            // The byte order of 32-bit bitmaps depends on the platform, so FreeImage's offsets are
            // used instead of the channel index. Rounding is coarser here: 0.25 becomes 64, and
            // alpha 0.5 becomes 128, which reads back as about 0.502.
            line[x * 4 + FI_RGBA_RED] = BYTE(std::lround(p[0] * 255.0));
            line[x * 4 + FI_RGBA_GREEN] = BYTE(std::lround(p[1] * 255.0));
            line[x * 4 + FI_RGBA_BLUE] = BYTE(std::lround(p[2] * 255.0));
            line[x * 4 + FI_RGBA_ALPHA] = BYTE(std::lround(p[3] * 255.0));
        }
    }
    return bitmap;
}

// Undoes the scaling of flatteningBitmap() and always returns red, green, blue, alpha, whatever
// the layout. Full alpha comes back as exactly 1.0 (65535 / 65535.0 or 255 / 255.0), which the
// tests compare without a tolerance.
Pixel flatteningRead(FIBITMAP *bitmap, const QString &kind, int x)
{
    const BYTE *line = FreeImage_GetScanLine(bitmap, 0);
    Pixel p{};
    for (int c = 0; c < 4; ++c) {
        if (kind == QLatin1String("RGBA16"))
            p[size_t(c)] = reinterpret_cast<const WORD *>(line)[x * 4 + c] / 65535.0;
        else if (kind == QLatin1String("RGBA float"))
            p[size_t(c)] = reinterpret_cast<const float *>(line)[x * 4 + c];
    }
    if (kind == QLatin1String("BGRA8")) {
        const int offsets[4] = {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE, FI_RGBA_ALPHA};
        for (int c = 0; c < 4; ++c)
            p[size_t(c)] = line[x * 4 + offsets[c]] / 255.0;
    }
    return p;
}

} // namespace

class FlatteningTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots, so FreeImage is set up before the first
    // bitmap is allocated.
    void initTestCase() { FreeImage_Initialise(); }
    void laysTheColourOverWhite_data();
    void laysTheColourOverWhite();
    void leavesPicturesWithoutAlphaAndRefusesOthers();
};

void FlatteningTest::laysTheColourOverWhite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("working");
    // A level of the layout, or a 16-bit one where the layout has finer ones.
    QTest::addColumn<double>("step");
    QTest::newRow("render read back, sRGB") << "RGBA16" << int(ColorManagement::SRGB) << 1.0 / 65535.0;
    QTest::newRow("render read back, ProPhoto") << "RGBA16" << int(ColorManagement::PROPHOTO) << 1.0 / 65535.0;
    QTest::newRow("floats") << "RGBA float" << int(ColorManagement::SRGB) << 1.0 / 65535.0;
    // One level is 1/255 here, so the blended pixels may be off by 1.5/255, about 0.006, against
    // about 0.00002 in the 16-bit rows.
    QTest::newRow("eight bits") << "BGRA8" << int(ColorManagement::SRGB) << 1.0 / 255.0;
}

// Each pixel becomes what the compositor makes of it over a white background, alpha becomes opaque, and
// an opaque pixel keeps its colour to the bit.
void FlatteningTest::laysTheColourOverWhite()
{
    QFETCH(QString, kind);
    QFETCH(int, working);
    QFETCH(double, step);
    BitmapPtr bitmap(flatteningBitmap(kind));
    // Flattening overwrites the bitmap, so the stored pixels are kept first. The reference starts
    // from these rounded values and not from flatteningColour, or storage rounding would count as
    // an error.
    Pixel before[3];
    for (int x = 0; x < 3; ++x)
        before[x] = flatteningRead(bitmap.get(), kind, x);
    QVERIFY(flattenOverWhite(bitmap.get(), working, ColorManagement::PERCEPTUAL));

    for (int x = 0; x < 3; ++x) {
        const Pixel written = flatteningRead(bitmap.get(), kind, x);
        const double alpha = before[x][3];
        // The opaque pixel is expected unchanged and skips the reference, so even a rounding step
        // from converting it there and back would fail.
        const Pixel expected =
            alpha == 1.0 ? before[x] : ReferenceFlattening::overWhite(before[x], working == ColorManagement::PROPHOTO);
        for (int c = 0; c < 3; ++c) {
            // Blended channels may differ by one and a half levels, which leaves room for rounding
            // in both calculations. The opaque pixel gets none.
            const double tolerance = alpha == 1.0 ? 0.0 : 1.5 * step;
            QVERIFY2(std::abs(written[size_t(c)] - expected[size_t(c)]) <= tolerance,
                     qPrintable(QStringLiteral("alpha %1, channel %2: %3, expected %4")
                                    .arg(alpha)
                                    .arg(c)
                                    .arg(written[size_t(c)])
                                    .arg(expected[size_t(c)])));
        }
        QCOMPARE(written[3], 1.0);
    }
}

void FlatteningTest::leavesPicturesWithoutAlphaAndRefusesOthers()
{
    // With no alpha there is nothing to flatten, yet the call must return true: the result says
    // that the picture is now opaque, not that it was changed. The marked red byte shows that the
    // pixels were left alone.
    BitmapPtr rgb(FreeImage_Allocate(2, 2, 24));
    FreeImage_GetScanLine(rgb.get(), 0)[FI_RGBA_RED] = 17;
    QVERIFY(flattenOverWhite(rgb.get(), ColorManagement::SRGB, ColorManagement::PERCEPTUAL));
    QCOMPARE(int(FreeImage_GetScanLine(rgb.get(), 0)[FI_RGBA_RED]), 17);

    // A 16-bit grey bitmap and a null pointer are both answered with false, so a caller has to
    // check the result.
    BitmapPtr grey(FreeImage_AllocateT(FIT_UINT16, 2, 2, 16));
    QVERIFY(!flattenOverWhite(grey.get(), ColorManagement::SRGB, ColorManagement::PERCEPTUAL));
    QVERIFY(!flattenOverWhite(nullptr, ColorManagement::SRGB, ColorManagement::PERCEPTUAL));
}

BRELVO_TEST_MAIN_WITH(QCoreApplication, FlatteningTest)
#include "tst_flattening.moc"
