/*
 * Checks the conversion of single colours, bitmaps and three-dimensional lookup tables by building
 * the matching transform in Little CMS and comparing the numbers. Image tables start from small
 * TIFFs written with a chosen ICC profile and loaded through an asset manager, display tables from
 * the working space. The tables are compared at grid points or, through a software version of
 * trilinear sampling, between them. The last test forks a child that may start no threads and
 * judges it by its exit status. ICC files are read from the system's colour directories.
 */
#include "project/AssetItemImage.h"
#include "project/AssetManager.h"
#include "project/ColorLut.h"
#include "project/ColorManagement.h"
#include "tests/support/TestSupport.h"

#include <FreeImage.h>
#include <lcms2.h>
#include <tiffio.h>

#include <QFile>
#include <QGuiApplication>
#include <QPoint>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Colour conversions and lookup tables, checked against Little CMS called directly.
class TestColorLut : public QObject
{
    Q_OBJECT

private:
    // Gives an empty array when the file cannot be opened, which a caller can tell by isEmpty.
    static QByteArray readFile(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Writes two RGB pixels of 8 bits per sample with the given bytes as their ICC profile,
    // whatever colour space those bytes describe. The scratch directory must exist, which
    // initTestCase sees to. A file of the same name is overwritten;
    // tableKeysFollowWhatChangesTheTable relies on this to edit an image in place.
    static QString tiffWithProfile(const QString &name, const QByteArray &icc)
    {
        const QString file = TestSupport::testRoot() + QStringLiteral("/scratch/") + name;
        TIFF *tiff = TIFFOpen(file.toUtf8().constData(), "w");
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 2);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // This tag takes a count and then a pointer through a variable argument list, so the size
        // is cast to the 32-bit type that libtiff reads back.
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.constData());
        unsigned char row[6] = {10, 20, 30, 200, 100, 50};
        TIFFWriteScanline(tiff, row, 0, 0);
        // Closing writes the TIFF directory, so the file can be loaded only after this.
        TIFFClose(tiff);
        return file;
    }

    // Trilinear lookup the way the GPU samplers do it: coordinate v^(1/gamma) * (size - 1).
    static void sample(const ColorManagement::ColorLut &lut, const double in[3], double out[3])
    {
        const int n = lut.size;
        double c[3];
        int i0[3];
        double t[3];
        for (int k = 0; k < 3; ++k) {
            // Undoes the spacing of the grid, where point i stands for (i / (n - 1))^gamma. With
            // 64 points and gamma 2.2, an input of 0.5 gives 0.73 * 63 = 45.97, so the lookup
            // falls between points 45 and 46 with a weight of 0.97 on the upper one.
            c[k] = std::pow(in[k], 1.0 / lut.gamma) * (n - 1);
            // The lower point stops at n - 2 so that its upper neighbour is still in the table. An
            // input of 1.0 gives coordinate 63, lower point 62 and a weight of 1 on point 63.
            i0[k] = qBound(0, int(std::floor(c[k])), n - 2);
            t[k] = c[k] - i0[k];
        }
        for (int ch = 0; ch < 3; ++ch) {
            double value = 0;
            for (int corner = 0; corner < 8; ++corner) {
                // Bits 0, 1 and 2 of corner choose the upper neighbour in red, green and blue:
                // corner 5 is upper in red and blue and lower in green.
                const int r = i0[0] + (corner & 1), g = i0[1] + ((corner >> 1) & 1), b = i0[2] + ((corner >> 2) & 1);
                // The product of the three axis weights; over the eight corners these add up to 1.
                const double w = ((corner & 1) ? t[0] : 1 - t[0]) * (((corner >> 1) & 1) ? t[1] : 1 - t[1])
                    * (((corner >> 2) & 1) ? t[2] : 1 - t[2]);
                // Red varies fastest, then green, then blue, with four floats to an entry.
                value += w * lut.data[size_t(((b * n + g) * n + r) * 4 + ch)];
            }
            out[ch] = value;
        }
    }

private Q_SLOTS:
    void initTestCase() { QDir().mkpath(TestSupport::testRoot() + QStringLiteral("/scratch")); }

    void gridLayoutAndValues()
    {
        ColorManagement::ColorLut lut;
        lut.fillGrid();
        // 64 points on each of three axes with four floats each make 1048576 floats, or 4 MiB.
        QCOMPARE(lut.data.size(), size_t(64 * 64 * 64 * 4));
        QCOMPARE(lut.data.size() * sizeof(float), size_t(lut.byteSize));
        // In 16-bit steps, as the values read at full scale 65535.
        const auto steps = [&lut](size_t element) { return int(std::lround(lut.data[element] * 65535.0f)); };
        const int r[] = {0, 1, 2, 8, 16, 32, 48, 62, 63};
        // These are (r / 63)^2.2 in 16-bit steps: r = 32 gives 0.5079^2.2 = 0.22531, which times
        // 65535 is 14766.
        const int expected[] = {0, 7, 33, 699, 3214, 14766, 36029, 63268, 65535};
        for (int i = 0; i < 9; ++i) {
            // The first 64 entries run along red with green and blue at 0, so the entry for r
            // starts at float 4 * r.
            QCOMPARE(steps(size_t(r[i] * 4)), expected[i]);
            QCOMPARE(lut.data[size_t(r[i] * 4 + 1)], 0.0f);
            QCOMPARE(lut.data[size_t(r[i] * 4 + 3)], 1.0f);
        }
        // One step in green skips 64 entries, or 256 floats, and one in blue skips 64 * 64
        // entries, or 16384 floats. The added 1 and 2 pick the channel within the entry.
        QCOMPARE(steps(256 + 1), 7);   // (0, 1, 0)
        QCOMPARE(steps(16384 + 2), 7); // (0, 0, 1)
    }

    // sRGB colour -> linear working space, against the same profiles built by hand in Little CMS.
    void singleColoursPerIntent_data()
    {
        // In the working column 1 selects linear ROMM as the target and 0 linear sRGB. In the
        // intent column 0 is perceptual and 1 absolute colorimetric.
        QTest::addColumn<int>("working");
        QTest::addColumn<int>("intent");
        QTest::newRow("srgb perceptual") << 0 << 0;
        QTest::newRow("prophoto perceptual") << 1 << 0;
        QTest::newRow("prophoto absolute") << 1 << 1;
    }
    void singleColoursPerIntent()
    {
        QFETCH(int, working);
        QFETCH(int, intent);
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE target = working == 1 ? ColorManagement::createRommLinearProfile() : ColorManagement::createSrgbLinearProfile();
        cmsHTRANSFORM direct = cmsCreateTransform(srgb, TYPE_RGBA_16, target, TYPE_RGBA_16,
                                                  intent ? INTENT_ABSOLUTE_COLORIMETRIC : INTENT_PERCEPTUAL, 0);
        // The last colour is partly transparent, so the alpha check below also covers a value
        // other than full.
        for (const QColor &colour : {QColor(255, 0, 0), QColor(12, 200, 99), QColor(128, 128, 128, 77)}) {
            const QRgba64 in = colour.rgba64();
            // Input and output of the direct transform at once, which converts it in place. The
            // comparison allows one step out of 65535 per channel.
            quint16 expected[4] = {in.red(), in.green(), in.blue(), in.alpha()};
            cmsDoTransform(direct, expected, expected, 1);
            const QRgba64 got = ColorManagement::convertColor(colour, working, intent).rgba64();
            QVERIFY(qAbs(got.red() - expected[0]) <= 1 && qAbs(got.green() - expected[1]) <= 1
                    && qAbs(got.blue() - expected[2]) <= 1);
            QCOMPARE(got.alpha(), in.alpha());
        }
        cmsDeleteTransform(direct);
        cmsCloseProfile(srgb);
        cmsCloseProfile(target);
    }

    // Working-space bitmaps converted for export, against the real Adobe RGB profile file and
    // Little CMS's sRGB: within 1/255 for 8-bit and 1e-4 for float. Also catches a red/blue swap
    // of FreeImage's byte order.
    void bitmapsForExport()
    {
        const QByteArray adobe = readFile(QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc"));
        QVERIFY(!adobe.isEmpty());
        // The alpha values differ and must come through untouched. In the first pixel red and blue
        // are far apart, 40 against 230, so exchanging them cannot pass within a tolerance of 1.
        const unsigned char linear[3][4] = {{40, 60, 230, 255}, {30, 140, 60, 128}, {255, 255, 255, 0}};
        FIBITMAP *eight = FreeImage_Allocate(3, 1, 32);
        BYTE *line = FreeImage_GetScanLine(eight, 0);
        // The FI_RGBA_ constants are the byte offsets of the channels on this platform. Fixed
        // offsets would go wrong, as FreeImage stores blue first on little-endian machines.
        for (int x = 0; x < 3; ++x) {
            line[x * 4 + FI_RGBA_RED] = linear[x][0];
            line[x * 4 + FI_RGBA_GREEN] = linear[x][1];
            line[x * 4 + FI_RGBA_BLUE] = linear[x][2];
            line[x * 4 + FI_RGBA_ALPHA] = linear[x][3];
        }
        ColorManagement::convertBitmap(eight, 0, 0, FIT_BITMAP, ColorManagement::E_ADOBERGB);
        cmsHPROFILE file = cmsOpenProfileFromMem(adobe.constData(), static_cast<cmsUInt32Number>(adobe.size()));
        cmsHPROFILE work = ColorManagement::createSrgbLinearProfile();
        // The reference works on plain RGB triplets, so it cannot share a mistake about
        // FreeImage's channel order with convertBitmap.
        cmsHTRANSFORM direct = cmsCreateTransform(work, TYPE_RGB_8, file, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
        for (int x = 0; x < 3; ++x) {
            unsigned char pixel[3] = {linear[x][0], linear[x][1], linear[x][2]};
            cmsDoTransform(direct, pixel, pixel, 1);
            QVERIFY2(qAbs(line[x * 4 + FI_RGBA_RED] - pixel[0]) <= 1 && qAbs(line[x * 4 + FI_RGBA_GREEN] - pixel[1]) <= 1
                         && qAbs(line[x * 4 + FI_RGBA_BLUE] - pixel[2]) <= 1,
                     qPrintable(QStringLiteral("pixel %1: %2 %3 %4 vs %5 %6 %7").arg(x).arg(line[x * 4 + FI_RGBA_RED]).arg(line[x * 4 + FI_RGBA_GREEN]).arg(line[x * 4 + FI_RGBA_BLUE]).arg(pixel[0]).arg(pixel[1]).arg(pixel[2])));
            QCOMPARE(int(line[x * 4 + FI_RGBA_ALPHA]), int(linear[x][3]));
        }
        cmsDeleteTransform(direct);
        // Only the Adobe profile is closed here; the working profile is needed again for the float
        // conversion below.
        cmsCloseProfile(file);
        FreeImage_Unload(eight);

        FIBITMAP *floats = FreeImage_AllocateT(FIT_RGBAF, 2, 1);
        auto *f = reinterpret_cast<FIRGBAF *>(FreeImage_GetScanLine(floats, 0));
        f[0] = FIRGBAF{0.2f, 0.5f, 0.9f, 1.0f};
        f[1] = FIRGBAF{0.001f, 0.0f, 0.04f, 0.5f};
        // convertBitmap overwrites the pixels, so the inputs for the reference are copied first.
        const FIRGBAF before[2] = {f[0], f[1]};
        ColorManagement::convertBitmap(floats, 0, 0, FIT_RGBAF, ColorManagement::E_SRGB);
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM floatDirect = cmsCreateTransform(work, TYPE_RGBA_FLT, srgb, TYPE_RGBA_FLT, INTENT_PERCEPTUAL, 0);
        for (int x = 0; x < 2; ++x) {
            float expected[4] = {before[x].red, before[x].green, before[x].blue, before[x].alpha};
            cmsDoTransform(floatDirect, expected, expected, 1);
            QVERIFY2(qAbs(f[x].red - expected[0]) < 1e-4f && qAbs(f[x].green - expected[1]) < 1e-4f
                         && qAbs(f[x].blue - expected[2]) < 1e-4f,
                     qPrintable(QStringLiteral("pixel %1: (%2 %3 %4), expected (%5 %6 %7)")
                                    .arg(x)
                                    .arg(double(f[x].red)).arg(double(f[x].green)).arg(double(f[x].blue))
                                    .arg(double(expected[0])).arg(double(expected[1])).arg(double(expected[2]))));
        }
        // The working space itself as target leaves every value alone.
        const FIRGBAF converted = f[0];
        ColorManagement::convertBitmap(floats, 0, 1, FIT_RGBAF, ColorManagement::E_SRGB_LINEAR);
        QCOMPARE(f[0].red, converted.red);
        cmsDeleteTransform(floatDirect);
        cmsCloseProfile(srgb);
        cmsCloseProfile(work);
        FreeImage_Unload(floats);
    }

    void embeddedProfileBytesAndCurves()
    {
        QVERIFY(embeddableProfileData(ColorManagement::NONE).empty());
        const std::vector<unsigned char> srgb = embeddableProfileData(ColorManagement::E_SRGB);
        QVERIFY(!srgb.empty());
        // An ICC header includes a creation date and time, so equal bytes from two calls mean that
        // this field does not vary either.
        QVERIFY(srgb == embeddableProfileData(ColorManagement::E_SRGB));
        cmsHPROFILE profile = cmsOpenProfileFromMem(srgb.data(), static_cast<cmsUInt32Number>(srgb.size()));
        QCOMPARE(ColorManagement::profileDescription(profile), QStringLiteral("sRGB"));
        cmsCloseProfile(profile);

        cmsHPROFILE romm = ColorManagement::createRommProfile();
        // The curve belongs to the profile, so it is used before cmsCloseProfile and not freed
        // here.
        const auto *curve = static_cast<const cmsToneCurve *>(cmsReadTag(romm, cmsSigRedTRCTag));
        QVERIFY(curve);
        // Up to 1/32 the ROMM curve is a straight line of slope 1/16, so 0.02 gives 0.00125. Above
        // that it is a power of 1.8, and the two parts meet at 1/32: 0.03125 / 16 and 0.03125^1.8
        // are both 0.001953125.
        QVERIFY(qAbs(cmsEvalToneCurveFloat(curve, 0.02f) - 0.00125f) < 1e-6f);
        QVERIFY(qAbs(cmsEvalToneCurveFloat(curve, 0.03125f) - 0.001953125f) < 1e-6f);
        QVERIFY(qAbs(cmsEvalToneCurveFloat(curve, 1.0f) - 1.0f) < 1e-6f);
        cmsCloseProfile(romm);
    }

    // The table from an embedded Adobe RGB profile into linear ProPhoto, sampled as the GPU does,
    // against the direct transform. A 64-point grid spaced by gamma 2.2 keeps trilinear error below
    // 0.004 of full scale for these profiles (both are smooth power curves and matrices).
    void imageInputTableAgainstDirectTransform()
    {
        auto manager = std::make_shared<Project::AssetManager>(nullptr);
        const QByteArray adobe = readFile(QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc"));
        auto asset = std::static_pointer_cast<Project::AssetItemImage>(
            manager->assetForFile(tiffWithProfile(QStringLiteral("adobe.tif"), adobe)));
        const ColorManagement::ColorLut lut = ColorManagement::imageInputLut(asset.get(), ColorManagement::PROPHOTO, 0);
        QCOMPARE(lut.size, 64);
        QCOMPARE(lut.data.size(), size_t(64 * 64 * 64 * 4));

        cmsHPROFILE source = cmsOpenProfileFromMem(adobe.constData(), static_cast<cmsUInt32Number>(adobe.size()));
        // The test closes the profiles it opens or creates itself, but not the one it gets from
        // workingProfile.
        cmsHTRANSFORM direct = cmsCreateTransform(source, TYPE_RGB_DBL, ColorManagement::workingProfile(1), TYPE_RGB_DBL,
                                                  INTENT_PERCEPTUAL, 0);
        // Pure red lies exactly on a grid point, while the others fall between points and so
        // exercise the interpolation.
        const double colours[][3] = {{0.1, 0.5, 0.9}, {1.0, 0.0, 0.0}, {0.33, 0.33, 0.33}, {0.02, 0.7, 0.05}, {0.8, 0.6, 0.4}};
        for (const auto &colour : colours) {
            double expected[3];
            cmsDoTransform(direct, colour, expected, 1);
            double got[3];
            sample(lut, colour, got);
            for (int k = 0; k < 3; ++k)
                QVERIFY2(qAbs(got[k] - expected[k]) < 0.004, qPrintable(QStringLiteral("%1 vs %2").arg(got[k]).arg(expected[k])));
        }
        cmsDeleteTransform(direct);

        // Every grid point, whichever thread converted it, as one conversion of the whole grid gives it.
        ColorManagement::ColorLut grid;
        grid.fillGrid();
        cmsHTRANSFORM whole = cmsCreateTransform(source, TYPE_RGBA_FLT, ColorManagement::workingProfile(ColorManagement::PROPHOTO),
                                                 TYPE_RGBA_FLT, INTENT_PERCEPTUAL, 0);
        // The count is in pixels, so the number of floats is divided by 4, which gives 262144. The
        // conversion is done in place and keeps the alpha of 1 from fillGrid, since Little CMS
        // copies extra channels only when told to.
        cmsDoTransform(whole, grid.data.data(), grid.data.data(), cmsUInt32Number(grid.data.size() / 4));
        cmsDeleteTransform(whole);
        // Compares every float exactly, alpha included, without the tolerance used above. Changing
        // the pixel format, intent or flags on one side only can break this even when the colours
        // stay close.
        QVERIFY(grid.data == lut.data);
        cmsCloseProfile(source);

        // With colour management off the result is an empty table, not one that maps each colour
        // to itself.
        asset->setColorManaged(false);
        QVERIFY(ColorManagement::imageInputLut(asset.get(), 1, 0).isEmpty());
    }

    void tableKeysFollowWhatChangesTheTable()
    {
        auto manager = std::make_shared<Project::AssetManager>(nullptr);
        const QByteArray adobe = readFile(QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc"));
        const QByteArray prophoto = readFile(QStringLiteral("/usr/share/color/icc/colord/ProPhotoRGB.icc"));
        const QString file = tiffWithProfile(QStringLiteral("edited.tif"), adobe);
        auto asset = std::static_pointer_cast<Project::AssetItemImage>(manager->assetForFile(file));
        // The reference for the comparisons below: the same inputs must give this key again, and a
        // change of working space, intent, colour management or embedded profile must give
        // another.
        const QString key = ColorManagement::imageLutKey(asset.get(), 0, 0);
        QCOMPARE(key.size(), 44);
        QCOMPARE(ColorManagement::imageLutKey(asset.get(), 0, 0), key);
        QVERIFY(ColorManagement::imageLutKey(asset.get(), 1, 0) != key);
        QVERIFY(ColorManagement::imageLutKey(asset.get(), 0, 1) != key);
        asset->setColorManaged(false);
        QVERIFY(ColorManagement::imageLutKey(asset.get(), 0, 0) != key);
        asset->setColorManaged(true);
        // Edited in place with another profile: same path, another table.
        tiffWithProfile(QStringLiteral("edited.tif"), prophoto);
        // Makes the asset take up the rewritten file. Its path has not changed, so the new key has
        // to come from the contents.
        asset->refresh(false);
        QVERIFY(ColorManagement::imageLutKey(asset.get(), 0, 0) != key);

        // Swapped coordinates have the same sum, so a key that merely added them could not tell
        // these two positions apart.
        QVERIFY(ColorManagement::displayLutKey(0, 0, QPoint(1, 2)) != ColorManagement::displayLutKey(0, 0, QPoint(2, 1)));
    }

    void cmykProfileGetsNoTable()
    {
        const QByteArray cmyk = readFile(QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc"));
        // This file is optional and its absence skips the test, whereas bitmapsForExport fails
        // without its Adobe RGB profile.
        if (cmyk.isEmpty())
            QSKIP("no CMYK profile installed (libgs-common)");
        auto manager = std::make_shared<Project::AssetManager>(nullptr);
        auto asset = std::static_pointer_cast<Project::AssetItemImage>(
            manager->assetForFile(tiffWithProfile(QStringLiteral("cmyk-profile.tif"), cmyk)));
        // The pixels are RGB, but the embedded profile works on four ink channels, which the
        // three-colour grid cannot supply, so the answer is an empty table.
        QVERIFY(ColorManagement::imageInputLut(asset.get(), 0, 0).isEmpty());
    }

    // Without a monitor profile (offscreen here) the display is sRGB: the table equals the
    // direct transform from the working space to Little CMS's sRGB at the grid points.
    void displayTableWithoutMonitorProfile()
    {
        const ColorManagement::ColorLut lut = ColorManagement::displayLut(0, 0, QPoint(10, 10));
        QCOMPARE(lut.data.size(), size_t(64 * 64 * 64 * 4));
        ColorManagement::ColorLut grid;
        grid.fillGrid();
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM direct = cmsCreateTransform(ColorManagement::workingProfile(0), TYPE_RGBA_FLT, srgb, TYPE_RGBA_FLT,
                                                  INTENT_PERCEPTUAL, 0);
        // Three entries, each offset a multiple of 4 so that it starts at red: black, the one at
        // red 5, green 40 and blue 63, and white at the very end.
        for (const size_t entry : {size_t(0), size_t(4 * 5 + 256 * 40 + 16384 * 63), size_t(lut.data.size() - 4)}) {
            float expected[4];
            // Reads the four floats that start at this entry and writes them elsewhere, so the
            // grid keeps its input values.
            cmsDoTransform(direct, &grid.data[entry], expected, 1);
            for (int k = 0; k < 3; ++k)
                QVERIFY2(qAbs(lut.data[entry + size_t(k)] - expected[k]) <= 1.0f / 65535.0f,
                         qPrintable(QStringLiteral("entry %1 channel %2: %3 vs %4").arg(entry).arg(k).arg(double(lut.data[entry + size_t(k)])).arg(double(expected[k]))));
        }
        cmsDeleteTransform(direct);
        cmsCloseProfile(srgb);
    }

    // A process that may start no more threads (its user's process limit reached) still gets the
    // whole table, converted on the calling thread. The limit binds no root process, so a child run
    // as root becomes the unprivileged user "nobody" first.
    void tableWhenNoThreadCanStart()
    {
        if (QThread::idealThreadCount() < 2)
            QSKIP("one core: the table is converted on the calling thread anyway");
        // Made before the fork, so the child inherits a finished table to compare with its own.
        const ColorManagement::ColorLut expected = ColorManagement::displayLut(0, 0, QPoint(10, 10));
        // The child reports through its exit status alone, so each way it can end has its own
        // number.
        enum Outcome { Same = 0, Different = 1, Threw = 2, ThreadsStillStart = 3, NoLimit = 4 };
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // A child that hangs is ended by SIGALRM after 120 seconds, so that the waitpid below
            // returns and the parent can report the signal.
            alarm(120);
            const rlimit none{0, 0};
            // setuid is tried only when running as root. If either call fails the child ends with
            // NoLimit, which the parent turns into a skip. _exit leaves without running
            // destructors or exit handlers, whose state was copied from the parent's test run.
            if ((geteuid() == 0 && setuid(65534) != 0) || setrlimit(RLIMIT_NPROC, &none) != 0)
                _exit(NoLimit);
            try {
                // Checks that the limit takes effect before the table is tried: std::thread throws
                // system_error when no thread can be started. If this one does start, the table
                // would prove nothing about the fallback.
                std::thread([] {}).join();
                _exit(ThreadsStillStart);
            } catch (const std::system_error &) {
            }
            // Nothing may leave the child but its exit status.
            try {
                const ColorManagement::ColorLut lut = ColorManagement::displayLut(0, 0, QPoint(10, 10));
                // Compares the whole table, so a part left unconverted for want of a thread would
                // show as Different.
                _exit(lut.data == expected.data ? Same : Different);
            } catch (...) {
                _exit(Threw);
            }
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // An exit status can be read only after a normal exit, so this check comes before the
        // first use of WEXITSTATUS.
        QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("the child ended by signal %1").arg(WTERMSIG(status))));
        if (WEXITSTATUS(status) == NoLimit)
            QSKIP("cannot limit the threads of a child process here");
        QVERIFY2(WEXITSTATUS(status) != ThreadsStillStart, "the process limit did not stop a thread");
        QVERIFY2(WEXITSTATUS(status) != Threw, "the table threw instead of being converted");
        // The other outcomes have been dealt with above, so a mismatch here means that the child's
        // table differs from the parent's.
        QCOMPARE(WEXITSTATUS(status), int(Same));
    }
};

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestColorLut)
#include "tst_colorlut.moc"
