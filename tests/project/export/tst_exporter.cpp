/*
 * Exports small synthetic bitmaps through Exporter and inspects the files that land on disk.
 * makeBitmap() builds the picture, makeFormat() the output settings, and runExport() waits for the
 * background export and returns its error list, empty on success. The results are then read back
 * by independent means: Qt or libtiff for pixels, Little CMS for the expected colours, exiftool
 * for headers, tags and profiles. The tests share one output folder, which init() empties before
 * each run, so a check on the folder's content sees only what that run wrote.
 */
#include "app/Settings.h"
#include "project/ColorManagement.h"
#include "project/export/Exporter.h"
#include "project/export/FormatJPEG.h"
#include "project/export/FormatPNG.h"
#include "project/export/FormatTIFF.h"
#include "project/export/MetadataWriter.h"
#include "tests/support/ClaimedResolutions.h"
#include "tests/support/ReaderWarnings.h"
#include "tests/support/ReferenceProfiles.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTime>
#include <QtTest/QTest>

#include <FreeImage.h>
#include <lcms2.h>
#include <tiffio.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

using namespace Project::Export;

namespace {

// The bitmap a render hands to the exporter: 16-bit RGBA, linear in the working space. The left
// third is one solid colour, the rest a gradient along x; unless asked otherwise alpha is opaque, else
// it falls along the gradient to transparent over the last columns.
const int bitmapWidth = 96;
const int bitmapHeight = 32;
// Two 16-pixel JPEG blocks wide, so the first block has solid colour on its right side too and the
// edge at column 32 does not reach it.
const int solidWidth = 32;

// One pixel of the source picture, used both to fill the bitmap and to compute the expected
// colours, so the two cannot drift apart.
struct Linear
{
    quint16 r, g, b, a;
};

// Past the solid part, step runs from 0 to 63. The factors are chosen to fit 16 bits: 63 * 1040 is
// 65520, so red rises to just below full and green falls to 15, while blue ends at 49100. A wider
// bitmap or a larger factor would wrap around in quint16.
Linear sourcePixel(int x, bool alphaGradient)
{
    if (x < solidWidth)
        return {30000, 12000, 52000, 65535};
    const int step = x - solidWidth;
    // At step 59 alpha is 65535 - 64900 = 635; at step 60 the difference turns negative and qMax
    // holds it at 0. The last four columns are therefore fully transparent.
    const quint16 alpha = alphaGradient ? quint16(qMax(0, 65535 - step * 1100)) : quint16(65535);
    return {quint16(step * 1040), quint16(65535 - step * 1040), quint16(5000 + step * 700), alpha};
}

// The caller owns the result and has to unload it, which BitmapPtr does. All rows are alike, so
// FreeImage's bottom-up row order makes no difference here and any row can stand for the whole
// picture.
FIBITMAP *makeBitmap(bool alphaGradient)
{
    FIBITMAP *bitmap = FreeImage_AllocateT(FIT_RGBA16, bitmapWidth, bitmapHeight, 64);
    for (int y = 0; y < bitmapHeight; ++y) {
        auto *line = reinterpret_cast<FIRGBA16 *>(FreeImage_GetScanLine(bitmap, y));
        for (int x = 0; x < bitmapWidth; ++x) {
            const Linear p = sourcePixel(x, alphaGradient);
            line[x] = {p.r, p.g, p.b, p.a};
        }
    }
    return bitmap;
}

// Lets unique_ptr release bitmaps with FreeImage_Unload, which also covers the early returns a
// failing QCOMPARE or QVERIFY makes.
struct BitmapDeleter
{
    void operator()(FIBITMAP *bitmap) const { FreeImage_Unload(bitmap); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

using ReferenceProfiles::adobeRgb;
using ReferenceProfiles::linearRomm;
using ReferenceProfiles::linearSrgb;

// Expected 8-bit values of every column, through Little CMS.
std::vector<QRgb> expectedRow(int working, int target, bool alphaGradient)
{
    // Any working space but PROPHOTO is taken as linear sRGB, and any target but Adobe RGB as
    // sRGB. A target of NONE thus still expects sRGB pixels, only without a profile in the file.
    cmsHPROFILE source = working == ColorManagement::PROPHOTO ? linearRomm() : linearSrgb();
    cmsHPROFILE output = target == ColorManagement::E_ADOBERGB ? adobeRgb() : cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_RGB_16, output, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
    std::vector<QRgb> row;
    for (int x = 0; x < bitmapWidth; ++x) {
        const Linear p = sourcePixel(x, alphaGradient);
        quint16 in[3] = {p.r, p.g, p.b};
        quint16 out[3] = {0, 0, 0};
        cmsDoTransform(transform, in, out, 1);
        // 65535 is 255 * 257, so dividing by 257 maps the 16-bit range exactly onto 0 to 255.
        // Adding 0.5 rounds to nearest: 30000 / 257 is 116.73 and gives 117. Alpha skips the
        // colour transform and takes this step alone.
        auto eight = [](quint16 v) { return int(v / 257.0 + 0.5); };
        row.push_back(qRgba(eight(out[0]), eight(out[1]), eight(out[2]), eight(p.a)));
    }
    cmsDeleteTransform(transform);
    cmsCloseProfile(source);
    cmsCloseProfile(output);
    return row;
}

// Pixels of the middle row as the file's own decoder (Qt for PNG and JPEG, libtiff for TIFF) reads them.
std::vector<QRgb> readRow(const QString &path)
{
    std::vector<QRgb> row;
    if (path.endsWith(QLatin1String(".tiff"))) {
        // A file that cannot be opened or decoded yields an empty row rather than an error, so
        // callers have to check the size before they index into it.
        TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
        if (!tiff)
            return row;
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        std::vector<uint32_t> raster(size_t(width) * height);
        // The orientation is asked for because libtiff's plain RGBA reader puts the bottom row
        // first. Its packed pixels order the channels differently from QRgb, hence the repacking
        // through the TIFFGet macros.
        if (TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t v = raster[size_t(height / 2) * width + x];
                row.push_back(qRgba(TIFFGetR(v), TIFFGetG(v), TIFFGetB(v), TIFFGetA(v)));
            }
        }
        TIFFClose(tiff);
        return row;
    }
    // ARGB32 holds colours not multiplied by alpha, so they can be compared directly even where
    // the picture is nearly transparent. An unreadable file gives a null image of width 0 and so
    // an empty row.
    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < image.width(); ++x)
        row.push_back(image.pixel(x, image.height() / 2));
    return row;
}

// With -j, exiftool prints an array with one object per file, and the callers pass one file. If
// the tool is missing or prints nothing, the result is an empty object, so lookups find no tag and
// the comparison that follows fails.
QJsonObject exiftool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), QStringList{QStringLiteral("-j")} + arguments);
    process.waitForFinished(TestLimits::waitMs());
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array().first().toObject();
}

// The -b option gives the raw profile bytes, fit for a byte-by-byte comparison. No output means no
// profile, but a tool that did not run looks just the same.
QByteArray embeddedProfile(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-icc_profile"), path});
    process.waitForFinished(TestLimits::waitMs());
    return process.readAllStandardOutput();
}

// "channels x bits" of the file as exiftool reports its header.
QString layout(const QString &path)
{
    // The -n option keeps values as numbers; without it ColorType would come as words and toInt()
    // would give 0.
    const QJsonObject info = exiftool({QStringLiteral("-n"), path});
    if (info.contains(QStringLiteral("ColorType"))) {
        const int type = info.value(QStringLiteral("ColorType")).toInt();
        // PNG case: colour type 6 is RGB with alpha and 2 is RGB. Any other type, such as a
        // palette, counts as 0 channels and so matches no expected layout.
        return QStringLiteral("%1x%2").arg(type == 6 ? 4 : type == 2 ? 3 : 0).arg(info.value(QStringLiteral("BitDepth")).toInt());
    }
    // JPEG case: the header states the number of components and a single bit depth, giving 3x8 for
    // a colour picture.
    if (info.contains(QStringLiteral("ColorComponents")))
        return QStringLiteral("%1x%2").arg(info.value(QStringLiteral("ColorComponents")).toInt()).arg(info.value(QStringLiteral("BitsPerSample")).toInt());
    // TIFF case: the depth is listed once per sample, such as "8 8 8 8", and the first entry is
    // taken. Going through QVariant also accepts a lone number, which exiftool writes without
    // quotes.
    const QString bits = info.value(QStringLiteral("BitsPerSample")).toVariant().toString().section(QLatin1Char(' '), 0, 0);
    return QStringLiteral("%1x%2").arg(info.value(QStringLiteral("SamplesPerPixel")).toInt()).arg(bits);
}

// Bytes that Little CMS cannot read as a profile give an empty string, which no expected name
// matches.
QString profileDescription(const QByteArray &icc)
{
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    if (!profile)
        return QString();
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof(text));
    cmsCloseProfile(profile);
    return QString::fromLatin1(text);
}

// "jpeg", "jpeg for the web", "png32" (with alpha), "png32 opaque" (with alpha, from a render without
// transparency), "png24" (without) or "tiff".
std::unique_ptr<Format> makeFormat(const QString &kind, int profile)
{
    std::unique_ptr<Format> format;
    if (kind.startsWith(QLatin1String("jpeg"))) {
        auto *jpeg = new FormatJPEG;
        // Full quality keeps the compression loss small enough for the tolerance of 2 levels in
        // the pixel test.
        jpeg->setQuality(100);
        jpeg->setSaveForWeb(kind.endsWith(QLatin1String("web")));
        format.reset(jpeg);
    } else if (kind.startsWith(QLatin1String("png"))) {
        auto *png = new FormatPNG;
        // The prefix test also catches "png32 opaque", so that kind gets an alpha channel as well.
        // Only the test itself tells the two apart, when it picks the bitmap.
        png->setIncludeTransparency(kind.startsWith(QLatin1String("png32")));
        format.reset(png);
    } else {
        // Any kind that is neither jpeg nor png ends up here, so a misspelt name silently tests
        // TIFF.
        format.reset(new FormatTIFF);
    }
    format->setEmbeddedColorProfile(ColorManagement::EmbeddedColorProfile(profile));
    return format;
}

// The bitmap and the format stay the caller's, and several tests export the same bitmap more than
// once. Waiting here keeps the pointers valid for as long as the export may use them, and keeps
// the local Exporter alive until it has finished.
QList<QString> runExport(FIBITMAP *bitmap, int working, const QString &path, const Format *format,
                         const MetadataWriter &metadata = MetadataWriter(), double dotsPerInch = 300.0)
{
    Exporter exporter;
    QFuture<QList<QString>> future =
        exporter.exportImage(bitmap, {working, ColorManagement::PERCEPTUAL, dotsPerInch}, path, format, metadata);
    future.waitForFinished();
    return future.result();
}

} // namespace

// QtTest runs the slots in the order declared, with init() before each test function and again
// before each data row.
class ExporterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void pixelsProfilesAndDepth_data();
    void pixelsProfilesAndDepth();
    void invalidInput();
    void unwritableDestination_data();
    void unwritableDestination();
    void fullDisk();
    void replacesAnExistingFileOnlyWhenComplete();
    void creatorAndCopyright();
    void roundsSixteenBitsToTheNearestLevel_data();
    void roundsSixteenBitsToTheNearestLevel();
    void identicalRendersGiveIdenticalFiles();
    void filesClaimTheCanvasResolution_data();
    void filesClaimTheCanvasResolution();
    void writesNothingThroughPlantedLinks();

private:
    // Emptied and made anew by init(), so nothing kept here lasts from one test or data row to the
    // next.
    QString m_folder;
    // Set while fullDisk() may have its small filesystem mounted and empty otherwise, which tells
    // cleanupTestCase() whether there is something to unmount.
    QString m_mountPoint;
};

void ExporterTest::initTestCase()
{
    FreeImage_Initialise();
    m_folder = TestSupport::testRoot() + QStringLiteral("/out");
}

void ExporterTest::init()
{
    // Several tests list the folder and compare the whole listing, so a file left by an earlier
    // row would make them fail.
    QDir(m_folder).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder));
}

void ExporterTest::cleanupTestCase()
{
    if (!m_mountPoint.isEmpty())
        QProcess::execute(QStringLiteral("umount"), {m_mountPoint});
}

void ExporterTest::pixelsProfilesAndDepth_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("working");
    QTest::addColumn<QString>("expectedLayout");
    QTest::addColumn<QString>("expectedProfile");
    QTest::addColumn<int>("checkedColumns");
    QTest::addColumn<int>("tolerance");

    using namespace ColorManagement;
    // JPEG is lossy: only the first 16 columns (one whole block of the solid colour, away from the
    // ringing at its edge) are compared, with one more level for the YCbCr round trip of its
    // chroma; it never carries a profile.
    QTest::newRow("jpeg, asks Adobe RGB, gets sRGB") << "jpeg" << int(E_ADOBERGB) << int(SRGB) << "3x8" << "" << 16 << 2;
    QTest::newRow("png with alpha, Adobe RGB") << "png32" << int(E_ADOBERGB) << int(SRGB) << "4x8" << "Adobe RGB (1998)" << bitmapWidth << 1;
    // The alpha channel asked for, also where the canvas lets nothing show through.
    QTest::newRow("png with alpha from an opaque render") << "png32 opaque" << int(E_SRGB) << int(SRGB) << "4x8"
                                                          << "sRGB" << bitmapWidth << 1;
    QTest::newRow("png without alpha, Adobe RGB") << "png24" << int(E_ADOBERGB) << int(SRGB) << "3x8" << "Adobe RGB (1998)" << bitmapWidth << 1;
    // Some of these colours, such as the pure green near column 32, lie outside sRGB, so the row
    // also compares how the exporter and Little CMS clip them.
    QTest::newRow("png sRGB from a ProPhoto render") << "png32" << int(E_SRGB) << int(PROPHOTO) << "4x8" << "sRGB" << bitmapWidth << 1;
    QTest::newRow("png without alpha from a ProPhoto render") << "png24" << int(E_SRGB) << int(PROPHOTO) << "3x8"
                                                              << "sRGB" << bitmapWidth << 1;
    // Without a profile the pixels are still expected in sRGB, as expectedRow() treats any target
    // but Adobe RGB.
    QTest::newRow("png without profile") << "png24" << int(NONE) << int(SRGB) << "3x8" << "" << bitmapWidth << 1;
    QTest::newRow("tiff sRGB") << "tiff" << int(E_SRGB) << int(SRGB) << "4x8" << "sRGB" << bitmapWidth << 1;
}

void ExporterTest::pixelsProfilesAndDepth()
{
    QFETCH(QString, kind);
    QFETCH(int, profile);
    QFETCH(int, working);
    QFETCH(QString, expectedLayout);
    QFETCH(QString, expectedProfile);
    QFETCH(int, checkedColumns);
    QFETCH(int, tolerance);

    // A file with alpha keeps the render's transparency; one without takes opaque pixels, as the render
    // hands them over flattened over white. (libtiff's reader hands colours back multiplied by their
    // alpha, so the TIFF's stay opaque.)
    const bool alphaGradient = kind == QLatin1String("png32");
    BitmapPtr bitmap(makeBitmap(alphaGradient));
    std::unique_ptr<Format> format = makeFormat(kind, profile);
    const QString path = m_folder + QStringLiteral("/picture.") + format->extension();

    QCOMPARE(runExport(bitmap.get(), working, path, format.get()), QList<QString>());
    // The listing must hold the exported file and nothing else, so a temporary file left behind
    // fails here.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    QCOMPARE(layout(path), expectedLayout);

    const QByteArray icc = embeddedProfile(path);
    if (expectedProfile.isEmpty()) {
        QVERIFY2(icc.isEmpty(), "the file carries a colour profile");
    } else {
        // The profile must be embedded byte for byte as embeddableProfileData() supplies it. The
        // description check after it shows that these bytes are also the right profile, not merely
        // the same one twice.
        const std::vector<unsigned char> source = embeddableProfileData(profile);
        QCOMPARE(icc, QByteArray(reinterpret_cast<const char *>(source.data()), int(source.size())));
        QCOMPARE(profileDescription(icc), expectedProfile);
    }

    const bool hasAlpha = expectedLayout.startsWith(QLatin1Char('4'));
    // Asks the format for its profile instead of using the row's: JPEG does not keep the Adobe RGB
    // it was given, and its pixels have to be compared as sRGB.
    const std::vector<QRgb> expected = expectedRow(working, format->embeddedColorProfile(), alphaGradient);
    const std::vector<QRgb> actual = readRow(path);
    // Has to come before the loop, since readRow() returns an empty row for an unreadable file and
    // the loop would index past its end.
    QCOMPARE(int(actual.size()), bitmapWidth);
    for (int x = 0; x < checkedColumns; ++x) {
        const QRgb e = expected[size_t(x)];
        const QRgb a = actual[size_t(x)];
        // The largest difference of any one channel decides, so errors in several channels do not
        // add up. Alpha counts only where the file is meant to have it.
        const int difference = qMax(qMax(qAbs(qRed(e) - qRed(a)), qAbs(qGreen(e) - qGreen(a))),
                                    qMax(qAbs(qBlue(e) - qBlue(a)), hasAlpha ? qAbs(qAlpha(e) - qAlpha(a)) : 0));
        QVERIFY2(difference <= tolerance, qPrintable(QStringLiteral("column %1: expected %2, file holds %3")
                                                 .arg(x)
                                                 .arg(QString::number(e, 16), QString::number(a, 16))));
    }
}

void ExporterTest::invalidInput()
{
    std::unique_ptr<Format> png = makeFormat(QStringLiteral("png32"), ColorManagement::NONE);
    const QString path = m_folder + QStringLiteral("/none.png");
    // A missing bitmap and, below, a missing format have to come back as messages naming the path,
    // not as a crash in the background job.
    QCOMPARE(runExport(nullptr, ColorManagement::SRGB, path, png.get()),
             QList<QString>{QStringLiteral("Could not prepare \"%1\" for export, invalid image data.").arg(path)});
    BitmapPtr bitmap(makeBitmap(false));
    QCOMPARE(runExport(bitmap.get(), ColorManagement::SRGB, path, nullptr),
             QList<QString>{QStringLiteral("Could not prepare \"%1\" for export, invalid output format.").arg(path)});
    // Pixels that let something show through, for files that would show what they hide: refused, never
    // written without their alpha.
    BitmapPtr translucent(makeBitmap(true));
    // The two kinds without an alpha channel. The same bitmap passes as png32 in
    // pixelsProfilesAndDepth(), so it is the format that causes the refusal.
    for (const QString &kind : {QStringLiteral("jpeg"), QStringLiteral("png24")}) {
        std::unique_ptr<Format> format = makeFormat(kind, ColorManagement::E_SRGB);
        const QString flat = m_folder + QStringLiteral("/flat.") + format->extension();
        QCOMPARE(
            runExport(translucent.get(), ColorManagement::SRGB, flat, format.get()),
            QList<QString>{QStringLiteral("Could not prepare \"%1\" for export, its picture holds transparency the "
                                          "format cannot keep.")
                               .arg(flat)});
    }
    // Covers all the refusals above at once: none of them may leave even an empty file.
    QVERIFY(QDir(m_folder).entryList(QDir::Files).isEmpty());
}

void ExporterTest::unwritableDestination_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << QStringLiteral("/missing/folder") << QStringLiteral("No such file or directory");
    // A file where the folder should be: refused even to a privileged user.
    QTest::newRow("file in place of the folder") << QStringLiteral("/blocker") << QStringLiteral("Not a directory");
}

void ExporterTest::unwritableDestination()
{
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    // Made for both rows, though only the second runs into it, so that the listing at the end is
    // the same for both.
    QFile blocker(m_folder + QStringLiteral("/blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = m_folder + folder + QStringLiteral("/x.png");
    BitmapPtr bitmap(makeBitmap(false));
    std::unique_ptr<Format> png = makeFormat(QStringLiteral("png24"), ColorManagement::E_SRGB);
    QCOMPARE(runExport(bitmap.get(), ColorManagement::SRGB, path, png.get()),
             QList<QString>{QStringLiteral("Could not export \"%1\", file error: %2.").arg(path, reason)});
    // Directories are listed too, which shows that the exporter did not create the missing folder
    // on its way to the error.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("blocker")});
}

void ExporterTest::replacesAnExistingFileOnlyWhenComplete()
{
    BitmapPtr bitmap(makeBitmap(false));
    std::unique_ptr<Format> png = makeFormat(QStringLiteral("png24"), ColorManagement::E_SRGB);

    const QString path = m_folder + QStringLiteral("/earlier.png");
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    // Not image data, so the file loading as a picture afterwards proves that its content was
    // replaced.
    earlier.write("an earlier export");
    earlier.close();
    QCOMPARE(runExport(bitmap.get(), ColorManagement::SRGB, path, png.get()), QList<QString>());
    QVERIFY(!QImage(path).isNull());

    // A target the finished file cannot replace stays as it was, and no partial file is left.
    const QString occupied = m_folder + QStringLiteral("/occupied.png");
    // A folder that bears the target's name and is not empty: a file cannot take its place, even
    // for a privileged user.
    QVERIFY(QDir().mkpath(occupied + QStringLiteral("/content")));
    QCOMPARE(runExport(bitmap.get(), ColorManagement::SRGB, occupied, png.get()),
             QList<QString>{QStringLiteral("Could not export \"%1\", file error: Is a directory.").arg(occupied)});
    QVERIFY(QFileInfo(occupied + QStringLiteral("/content")).isDir());
    // Only files are listed, so the folder occupied.png does not appear, while a leftover
    // temporary file would.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList{QStringLiteral("earlier.png")});
}

// Needs the right to mount, and is skipped where that is refused. The disk must run full during
// the write, not before it, so that the export has already begun when the error arises.
void ExporterTest::fullDisk()
{
    // A tiny filesystem that fills in the middle of the write.
    m_mountPoint = m_folder + QStringLiteral("/full");
    QVERIFY(QDir().mkpath(m_mountPoint));
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=4k"), QStringLiteral("tmpfs"), m_mountPoint})
        != 0) {
        // Nothing was mounted, so the field is cleared to keep cleanupTestCase() from unmounting
        // this path.
        m_mountPoint.clear();
        QSKIP("mounting a small tmpfs is not permitted here, so a full disk cannot be made");
    }
    // Uncompressed: 96 x 32 x 4 bytes do not fit in 4 KiB.
    auto *tiff = new FormatTIFF;
    // Compression could shrink the regular picture below the limit and let the export succeed.
    // Uncompressed, its pixels alone take 12288 bytes against the 4096 available.
    tiff->setCompressionFormat(FormatTIFF::None);
    std::unique_ptr<Format> format(tiff);
    BitmapPtr bitmap(makeBitmap(false));
    const QString path = m_mountPoint + QStringLiteral("/big.tiff");
    // Kept in a variable and compared only after the unmount, because a failing QCOMPARE leaves
    // the function at once and the filesystem would stay mounted.
    const QList<QString> errors = runExport(bitmap.get(), ColorManagement::SRGB, path, format.get());
    QProcess::execute(QStringLiteral("umount"), {m_mountPoint});
    const QString mountPoint = m_mountPoint;
    m_mountPoint.clear();
    QCOMPARE(errors, QList<QString>{QStringLiteral("Could not export \"%1\", file error: No space left on device.").arg(path)});
    QVERIFY(QDir(mountPoint).entryList(QDir::Files).isEmpty());
}

void ExporterTest::creatorAndCopyright()
{
    App::Settings::instance().setValue(QStringLiteral("metadata/copyright"), QStringLiteral("© 2026 Studio North"), App::Override);
    // An empty creator has to leave its tag out altogether instead of writing an empty one, which
    // the Writer-Editor check below tests.
    App::Settings::instance().setValue(QStringLiteral("metadata/creator"), QString(), App::Override);
    BitmapPtr bitmap(makeBitmap(false));
    for (const QString &kind : {QStringLiteral("jpeg"), QStringLiteral("png24"), QStringLiteral("tiff")}) {
        std::unique_ptr<Format> format = makeFormat(kind, ColorManagement::E_SRGB);
        const QString path = m_folder + QStringLiteral("/meta.") + format->extension();
        QCOMPARE(runExport(bitmap.get(), ColorManagement::SRGB, path, format.get()), QList<QString>());
        const QJsonObject tags = exiftool({QStringLiteral("-G1"), path});
        QCOMPARE(tags.value(QStringLiteral("IFD0:Copyright")).toString(), QStringLiteral("© 2026 Studio North"));
        QCOMPARE(tags.value(QStringLiteral("IPTC:CopyrightNotice")).toString(), QStringLiteral("© 2026 Studio North"));
        QCOMPARE(tags.value(QStringLiteral("XMP-dc:Rights")).toString(), QStringLiteral("© 2026 Studio North"));
        QVERIFY2(!tags.contains(QStringLiteral("IPTC:Writer-Editor")), qPrintable(kind));
        QCOMPARE(tags.value(QStringLiteral("IFD0:Software")).toString(), QCoreApplication::applicationName());
        QCOMPARE(tags.value(QStringLiteral("IPTC:OriginatingProgram")).toString(), QCoreApplication::applicationName());
        // The version is a literal here, so this line has to change together with the version the
        // program writes.
        QCOMPARE(tags.value(QStringLiteral("IPTC:ProgramVersion")).toVariant().toString(), QStringLiteral("1.2.0"));
        QVERIFY(!tags.value(QStringLiteral("ExifIFD:DateTimeOriginal")).toString().isEmpty());
        // The capture date belongs in the Exif sub-directory, where readers look for it; the same
        // tag in IFD0 would be misplaced.
        QVERIFY(!tags.contains(QStringLiteral("IFD0:DateTimeOriginal")));
        // Formats that report NONE, and so have no profile to lose, are passed over.
        if (format->embeddedColorProfile() != ColorManagement::NONE)
            QVERIFY2(!embeddedProfile(path).isEmpty(), "writing the metadata dropped the colour profile");
        QCOMPARE(ReaderWarnings::exiftool(path), QStringList());
        if (kind == QLatin1String("tiff"))
            QCOMPARE(ReaderWarnings::libtiff(path), QStringList());
    }
    // The settings instance is shared by the whole process, so overrides left in place would also
    // reach the tests that run after this one.
    App::Settings::instance().clearOverrides();
}

void ExporterTest::roundsSixteenBitsToTheNearestLevel_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<bool>("coloursToo");
    // Into the working space itself every channel keeps its value; into sRGB the colours are
    // encoded, and the alpha channel still shows the depth conversion alone.
    QTest::newRow("linear sRGB, the library's path") << int(ColorManagement::E_SRGB_LINEAR) << true;
    QTest::newRow("sRGB, the matrix path") << int(ColorManagement::E_SRGB) << false;
}

void ExporterTest::roundsSixteenBitsToTheNearestLevel()
{
    QFETCH(int, profile);
    QFETCH(bool, coloursToo);
    // Every 16-bit level once: 256 x 256 pixels, red and alpha rising, green falling.
    BitmapPtr bitmap(FreeImage_AllocateT(FIT_RGBA16, 256, 256, 64));
    // The level is the pixel's running number: (0, 0) gives 0 and (255, 255) gives 255 * 256 + 255
    // = 65535, so none is missed or repeated.
    auto level = [](int x, int y) { return y * 256 + x; };
    for (int y = 0; y < 256; ++y) {
        auto *line = reinterpret_cast<FIRGBA16 *>(FreeImage_GetScanLine(bitmap.get(), y));
        for (int x = 0; x < 256; ++x) {
            const auto v = quint16(level(x, y));
            line[x] = {v, quint16(65535 - v), v, v};
        }
    }
    std::unique_ptr<Format> png = makeFormat(QStringLiteral("png32"), profile);
    const QString path = m_folder + QStringLiteral("/ramp.png");
    QCOMPARE(runExport(bitmap.get(), ColorManagement::SRGB, path, png.get()), QList<QString>());

    const QImage image(path);
    // Plain ARGB32 shows that the file has an alpha channel and that Qt has not multiplied the
    // colours by it, which would spoil the comparison at low alpha.
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    // Rounding to nearest puts the first step between 128 (0.498, giving 0) and 129 (0.502, giving
    // 1). Merely dropping the low byte would keep 0 up to 255 and fail here.
    auto eight = [](int v) { return int(std::lround(v / 257.0)); };
    for (int row = 0; row < 256; ++row) {
        // FreeImage keeps its rows bottom-up.
        const int y = 255 - row;
        for (int x = 0; x < 256; ++x) {
            const QRgb pixel = image.pixel(x, row);
            const int v = level(x, y);
            // Green was filled with 65535 - v, so it is checked against the rounded falling value.
            // When converting to sRGB the colours change by design and alpha alone decides.
            const bool fits = qAlpha(pixel) == eight(v)
                              && (!coloursToo
                                  || (qRed(pixel) == eight(v) && qGreen(pixel) == eight(65535 - v) && qBlue(pixel) == eight(v)));
            // Stops at the first wrong level; otherwise a systematic rounding error would report
            // thousands of pixels.
            if (!fits)
                QFAIL(qPrintable(QStringLiteral("level %1 became %2").arg(v).arg(QString::number(pixel, 16))));
        }
    }
}

void ExporterTest::identicalRendersGiveIdenticalFiles()
{
    BitmapPtr bitmap(makeBitmap(false));
    // One writer serves both exports, so the two files get the same metadata to start from.
    const MetadataWriter metadata;
    for (const QString &kind : {QStringLiteral("png24"), QStringLiteral("tiff")}) {
        std::unique_ptr<Format> format = makeFormat(kind, ColorManagement::E_ADOBERGB);
        const QString first = m_folder + QStringLiteral("/first.") + format->extension();
        const QString second = m_folder + QStringLiteral("/second.") + format->extension();
        QCOMPARE(runExport(bitmap.get(), ColorManagement::SRGB, first, format.get(), metadata), QList<QString>());
        QCOMPARE(runExport(bitmap.get(), ColorManagement::SRGB, second, format.get(), metadata), QList<QString>());
        QFile a(first);
        QFile b(second);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY2(a.readAll() == b.readAll(), qPrintable(kind));

        // Its profile was not dated when the program made it, so another run embeds the same bytes.
        const QByteArray icc = embeddedProfile(first);
        cmsHPROFILE profile = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
        QVERIFY(profile);
        struct tm created = {};
        // The creation date is part of the profile's header, so a date taken from the clock would
        // change the file's bytes from run to run. The struct counts years from 1900 and months
        // from 0, hence the two additions below.
        QVERIFY(cmsGetHeaderCreationDateTime(profile, &created));
        cmsCloseProfile(profile);
        QCOMPARE(QDate(created.tm_year + 1900, created.tm_mon + 1, created.tm_mday), QDate(2026, 1, 1));
        QCOMPARE(QTime(created.tm_hour, created.tm_min, created.tm_sec), QTime(0, 0));
    }
}

void ExporterTest::filesClaimTheCanvasResolution_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("dotsPerInch");
    // 0.3125 is exactly 5/16, which a tag stored as a fraction can hold, while a field for whole
    // numbers would round it to 0.
    for (const double dotsPerInch : {150.0, 0.3125}) {
        // The resolution goes into the row name to keep the names distinct, as in "jpeg, 0.3125
        // dpi".
        const QString resolution = QStringLiteral(", %1 dpi").arg(dotsPerInch);
        QTest::newRow(qPrintable(QStringLiteral("jpeg") + resolution)) << "jpeg" << dotsPerInch;
        // Without the image library's own markers, the resolution goes with the metadata alone.
        QTest::newRow(qPrintable(QStringLiteral("jpeg for the web") + resolution)) << "jpeg for the web" << dotsPerInch;
        QTest::newRow(qPrintable(QStringLiteral("png") + resolution)) << "png32" << dotsPerInch;
        QTest::newRow(qPrintable(QStringLiteral("tiff") + resolution)) << "tiff" << dotsPerInch;
    }
}

// Every tag that tells a resolution tells the canvas's as nearly as it can hold it, also where the
// metadata taken over from a source image claimed the source's own, and a resolution below one dot per
// inch is no resolution left unsaid.
void ExporterTest::filesClaimTheCanvasResolution()
{
    QFETCH(QString, kind);
    QFETCH(double, dotsPerInch);
    const QString source = m_folder + QStringLiteral("/camera.jpg");
    // A real JPEG is needed, as exiftool writes its tags into an existing picture. Its content and
    // size do not matter.
    QImage sourcePicture(8, 8, QImage::Format_RGB32);
    sourcePicture.fill(Qt::gray);
    QVERIFY(sourcePicture.save(source));
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"),
                   {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-XResolution=72"),
                    QStringLiteral("-YResolution=72"), QStringLiteral("-ResolutionUnit=inches"),
                    QStringLiteral("-XMP-tiff:XResolution=72"), QStringLiteral("-XMP-tiff:YResolution=72"),
                    QStringLiteral("-XMP-tiff:ResolutionUnit=inches"), source});
    QVERIFY(exiftool.waitForFinished(TestLimits::waitMs()) && exiftool.exitCode() == 0);
    // Makes sure the source does claim 72 dpi. Had the tags not been written, the test would pass
    // without any conflicting value to overcome.
    QCOMPARE(claimedResolutions(source).value(QStringLiteral("XMP-tiff:XResolution")), 72.0);
    MetadataWriter metadata;
    // From here the writer carries the source's metadata, and the export has to put the canvas's
    // resolution in place of the 72 dpi that came with it.
    QVERIFY(metadata.readFrom(source));

    BitmapPtr bitmap(makeBitmap(false));
    std::unique_ptr<Format> format = makeFormat(kind, ColorManagement::E_SRGB);
    const QString path = m_folder + QStringLiteral("/printed.") + format->extension();
    QCOMPARE(runExport(bitmap.get(), ColorManagement::SRGB, path, format.get(), metadata, dotsPerInch),
             QList<QString>());
    // An empty text means that the claims found in the file agree with dotsPerInch; otherwise it
    // describes the difference and becomes the failure message.
    const QString mismatch = resolutionMismatch(path, dotsPerInch);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void ExporterTest::writesNothingThroughPlantedLinks()
{
    // Links planted where a predictable temporary file would go, pointing at a file elsewhere.
    const QString elsewhere = TestSupport::testRoot() + QStringLiteral("/elsewhere");
    // This folder lies outside m_folder, so init() does not clear it, and leftovers of an earlier
    // run have to be removed here.
    QDir(elsewhere).removeRecursively();
    QVERIFY(QDir().mkpath(elsewhere));
    const QString victim = elsewhere + QStringLiteral("/victim.txt");
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    const QString path = m_folder + QStringLiteral("/picture.png");
    // The links are named picture.png.part, picture.png.tmp and picture.png~. Opening one of them
    // for writing would follow the link and overwrite victim.txt, which the comparison of its text
    // below would show.
    for (const QString &suffix : {QStringLiteral(".part"), QStringLiteral(".tmp"), QStringLiteral("~")})
        QVERIFY(QFile::link(victim, path + suffix));

    BitmapPtr bitmap(makeBitmap(false));
    std::unique_ptr<Format> png = makeFormat(QStringLiteral("png24"), ColorManagement::E_SRGB);
    QCOMPARE(runExport(bitmap.get(), ColorManagement::SRGB, path, png.get()), QList<QString>());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
    // The export itself has to be a regular file: moving one of the links to the final name would
    // also produce a readable path, but one that leads elsewhere.
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(QImage(path).size(), QSize(bitmapWidth, bitmapHeight));
    // The text check covers only the victim; this one shows that no further file was created
    // beside it.
    QCOMPARE(QDir(elsewhere).entryList(QDir::Files), QStringList{QStringLiteral("victim.txt")});
}

// QImage works without a GUI application, so a QCoreApplication is enough and no display is
// needed.
BRELVO_TEST_MAIN_WITH(QCoreApplication, ExporterTest)
#include "tst_exporter.moc"
