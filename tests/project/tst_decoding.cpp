/*
 * Writes picture files into a scratch folder, opens them through an asset manager and compares
 * header data, decoded pixels, previews and notifications with what was written. Opening a file
 * yields an image asset or throws, and loadPixels() then does the decoding. Files that cannot be
 * decoded are expected to come back as a placeholder picture with flags in the layout, not as an
 * empty result. Expected colours come from a small formula or from a separate Little CMS
 * conversion, and pixelOf() hides the row order of the decoded data. The manager and the folder
 * are set up once and shared by the tests.
 */
#include "project/AssetException.h"
#include "project/AssetItemImage.h"
#include "project/AssetManager.h"
#include "project/AssetNotifications.h"
#include "tests/support/ExiftoolReading.h"
#include "tests/support/ProcessCounters.h"
#include "tests/support/TestSupport.h"

#include <FreeImage.h>
#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <tiffio.h>
#include <zlib.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <vector>

// The placeholders compiled into the document model.
static void decodingTestInitResources()
{
    // Q_INIT_RESOURCE declares a function at global scope, so it must not be used inside a
    // namespace. This free function gives the test class a way to call it.
    Q_INIT_RESOURCE(AssetPlaceholders);
}

// Real files of each common kind are written here, decoded through the asset, and probed at a few
// pixels against the values the writer put in.
class TestDecoding : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<Project::AssetManager> m_manager;
    // The folder is shared by the tests, so each picks file names of its own; damagedFiles()
    // relies on finding its originals there again.
    QString m_folder;

    QString path(const QString &name) const { return m_folder + QLatin1Char('/') + name; }

    std::shared_ptr<Project::AssetItemImage> asset(const QString &file)
    {
        // The cast is unchecked, so this is meant for files the manager takes as images. A refused
        // file leaves through an AssetException instead.
        return std::static_pointer_cast<Project::AssetItemImage>(m_manager->assetForFile(file));
    }

    // The 4 x 3 test picture: distinct colours so a rotation or channel swap shows.
    static QColor colourAt(int x, int y) { return QColor(40 + x * 50, 30 + y * 80, 200 - x * 30 - y * 10); }

    // Larger pictures repeat the 4 x 3 pattern: pixel (5, 4) has the colour of (1, 1). The modulo
    // also keeps colourAt() within x 0..3 and y 0..2, where red runs from 40 to 190, green from 30
    // to 190 and blue from 90 to 200.
    static QImage picture(int w = 4, int h = 3)
    {
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelColor(x, y, colourAt(x % 4, y % 3));
        return image;
    }

    // Pixel (x, y) of the upright picture, read from decoded bottom-up rows.
    static const unsigned char *pixelOf(const Project::AssetPixels &pixels, int x, int y, int bytesPerPixel)
    {
        const auto &layout = pixels.layout();
        // In a bottom-up picture of height 3 the upright row 0 is stored as row 2. Stepping by the
        // pitch instead of width times pixel size allows for padding at the end of a row.
        const int row = layout.topDown ? y : layout.height - 1 - y;
        return pixels.data() + static_cast<size_t>(row) * layout.pitch + static_cast<size_t>(x) * bytesPerPixel;
    }

    // Rows per strip 0: libtiff's own choice.
    static void writeTiff(const QString &file, int samples, int bits, int photometric, const QByteArray &icc,
                          int orientation, const std::function<void(int x, int y, unsigned char *)> &fill, int w, int h,
                          int sampleFormat = SAMPLEFORMAT_UINT, int compression = COMPRESSION_NONE, int rowsPerStrip = 0)
    {
        TIFF *tiff = TIFFOpen(file.toUtf8().constData(), "w");
        // QVERIFY leaves the enclosing function with a plain return, so this helper has to return
        // void.
        QVERIFY(tiff);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, sampleFormat);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
        // The samples of a pixel lie side by side, which is the layout the fill callback writes.
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Sets the tag alone. The rows are stored as the callback gives them, so a rotated file
        // holds unrotated pixels.
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
        if (photometric == PHOTOMETRIC_SEPARATED)
            TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
        // libtiff reads these variable arguments by fixed types, a 32-bit count followed by a
        // pointer, so the cast on the size matters.
        if (!icc.isEmpty())
            TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.constData());
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
        if (rowsPerStrip > 0)
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        // A pixel must fill whole bytes, since the callback receives a byte address for each one.
        // Five RGB pixels of 64 bits per sample take 5 * 3 * 64 / 8 = 120 bytes, with pixel x
        // starting at byte 24 * x.
        std::vector<unsigned char> row(static_cast<size_t>(w * samples * bits / 8));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                fill(x, y, row.data() + x * samples * bits / 8);
            // Rows go out from top to bottom; with a compressed strip libtiff cannot write them in
            // an arbitrary order.
            TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0);
        }
        // Closing writes the remaining data and the directory, so the file can be read just after
        // this.
        TIFFClose(tiff);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_folder = TestSupport::testRoot() + QStringLiteral("/scratch");
        m_manager = std::make_shared<Project::AssetManager>(nullptr);
        // Setting up Exiv2's XMP parser is not thread-safe, so it happens once here, before a test
        // opens a file.
        Exiv2::XmpParser::initialize();
    }

    void eightAndSixteenBitPng()
    {
        const QString eight = path(QStringLiteral("eight.png"));
        QVERIFY(picture().save(eight));
        // Widening from 8 to 16 bits multiplies by 257, so that 255 becomes 65535. Pixel (3, 2),
        // which is 190, 190, 90, must therefore read 48830, 48830, 23130 below.
        QImage wide = picture().convertToFormat(QImage::Format_RGBA64);
        const QString sixteen = path(QStringLiteral("sixteen.png"));
        QVERIFY(wide.save(sixteen));

        auto a = asset(eight);
        const Project::AssetPixels p8 = a->loadPixels();
        QVERIFY(!p8.isNull());
        QCOMPARE(p8.layout().componentFormat, int(Project::AssetItemImage::UInt8));
        QCOMPARE(p8.layout().width, 4);
        QCOMPARE(p8.layout().height, 3);
        const int bpp8 = p8.layout().bitsPerPixel / 8;
        // For 8-bit pixels FreeImage's order of colour bytes depends on the platform, hence the
        // FI_RGBA_ offsets. Its 16-bit pixels are stored as red, green, blue, so plain indexes
        // serve there.
        const unsigned char *px = pixelOf(p8, 2, 1, bpp8);
        QCOMPARE(int(px[FI_RGBA_RED]), colourAt(2, 1).red());
        QCOMPARE(int(px[FI_RGBA_GREEN]), colourAt(2, 1).green());
        QCOMPARE(int(px[FI_RGBA_BLUE]), colourAt(2, 1).blue());

        auto b = asset(sixteen);
        const Project::AssetPixels p16 = b->loadPixels();
        QCOMPARE(p16.layout().componentFormat, int(Project::AssetItemImage::UInt16));
        QCOMPARE(p16.layout().imageType, int(FIT_RGBA16));
        QCOMPARE(p16.layout().channels, 4);
        const auto *w = reinterpret_cast<const quint16 *>(pixelOf(p16, 3, 2, 8));
        QCOMPARE(int(w[0]), colourAt(3, 2).red() * 257);
        QCOMPARE(int(w[1]), colourAt(3, 2).green() * 257);
        QCOMPARE(int(w[2]), colourAt(3, 2).blue() * 257);
        // After the decode the asset itself must report the geometry of the decoded pixels.
        QCOMPARE(b->width(), p16.layout().width);
        QCOMPARE(b->pitch(), p16.layout().pitch);
    }

    void floatTiffAndPalettePng()
    {
        FIBITMAP *bitmap = FreeImage_AllocateT(FIT_RGBAF, 4, 3);
        for (int y = 0; y < 3; ++y) {
            auto *line = reinterpret_cast<FIRGBAF *>(FreeImage_GetScanLine(bitmap, 2 - y));
            for (int x = 0; x < 4; ++x)
                line[x] = FIRGBAF{0.25f * x, 1.5f + y, -0.125f, 1.0f};
        }
        const QString floats = path(QStringLiteral("float.tif"));
        QVERIFY(FreeImage_Save(FIF_TIFF, bitmap, floats.toUtf8().constData(), 0));
        FreeImage_Unload(bitmap);
        const Project::AssetPixels pf = asset(floats)->loadPixels();
        QCOMPARE(pf.layout().componentFormat, int(Project::AssetItemImage::Float32));
        QCOMPARE(pf.layout().channels, 4);
        // Pixel (3, 1) was written as 0.75, 2.5, -0.125. Green above 1 and blue below 0 show that
        // nothing is clamped, and since these values are exact in binary they can be compared
        // without a tolerance.
        const auto *f = reinterpret_cast<const float *>(pixelOf(pf, 3, 1, 16));
        QCOMPARE(f[0], 0.75f);
        QCOMPARE(f[1], 2.5f);
        QCOMPARE(f[2], -0.125f);

        QImage indexed(4, 3, QImage::Format_Indexed8);
        indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(10, 20, 30)});
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                indexed.setPixel(x, y, (x + y) % 3);
        const QString palette = path(QStringLiteral("palette.png"));
        QVERIFY(indexed.save(palette));
        auto pa = asset(palette);
        // The colour type still tells of the palette in the file, while the decoded pixels below
        // have the palette resolved into three 8-bit channels.
        QCOMPARE(pa->colorType(), int(FIC_PALETTE));
        const Project::AssetPixels pp = pa->loadPixels();
        QCOMPARE(pp.layout().bitsPerPixel, 24);
        QCOMPARE(pp.layout().channels, 3);
        const unsigned char *px = pixelOf(pp, 2, 2, 3); // index (2 + 2) % 3 = 1
        QCOMPARE(int(px[FI_RGBA_RED]), 0);
        QCOMPARE(int(px[FI_RGBA_GREEN]), 128);
        QCOMPARE(int(px[FI_RGBA_BLUE]), 0);
    }

    // 64-bit float samples reach the renderer as the single floats it reads, grey and colour alike.
    void sixtyFourBitFloatsBecomeSingleFloats_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("imageType");
        QTest::newRow("grey") << 1 << int(FIT_FLOAT);
        QTest::newRow("RGB") << 3 << int(FIT_RGBF);
    }
    void sixtyFourBitFloatsBecomeSingleFloats()
    {
        QFETCH(int, samples);
        QFETCH(int, imageType);
        // Values a single float holds exactly, beyond 0..1 too.
        const auto value = [](int x, int y, int c) { return (x * 3 + y * 5 + c) / 16.0 - 0.125; };
        const QString file = path(QStringLiteral("double-%1.tif").arg(samples));
        writeTiff(file, samples, 64, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB, QByteArray(), ORIENTATION_TOPLEFT,
                  [&](int x, int y, unsigned char *out) {
                      for (int c = 0; c < samples; ++c) {
                          const double sample = value(x, y, c);
                          // Copied by memcpy because the byte address need not be aligned for a
                          // double. Sample 2 of pixel (4, 2) is (12 + 10 + 2) / 16 - 0.125 =
                          // 1.375, and the very first sample is -0.125.
                          std::memcpy(out + c * 8, &sample, 8);
                      }
                  },
                  5, 3, SAMPLEFORMAT_IEEEFP);
        const Project::AssetPixels pixels = asset(file)->loadPixels();
        QVERIFY(pixels.layout().supported);
        QCOMPARE(pixels.layout().imageType, imageType);
        QCOMPARE(pixels.layout().componentFormat, int(Project::AssetItemImage::Float32));
        QCOMPARE(pixels.layout().channels, samples);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                // A pixel now takes 4 bytes for grey and 12 for RGB, half of what the file stores.
                const auto *px = reinterpret_cast<const float *>(pixelOf(pixels, x, y, samples * 4));
                for (int c = 0; c < samples; ++c)
                    QCOMPARE(double(px[c]), value(x, y, c));
            }
        }
    }

    // The image library hands 64-bit float samples out as FIT_DOUBLE bitmaps, which the decode turns into
    // the single floats the renderer reads. No format it reads here gives them (TIFF goes through the
    // program's own reader), so the conversion is checked on its own: values beyond 0..1 are kept.
    void doubleBitmapsBecomeSingleFloats()
    {
        const double values[2][3] = {{-2.5, 0.0, 0.1}, {0.75, 1.0, 40000.5}};
        FIBITMAP *doubles = FreeImage_AllocateT(FIT_DOUBLE, 3, 2, 64);
        QVERIFY(doubles);
        // Both bitmaps are written and read by the same scan line number, so the bottom-up order
        // needs no flip here.
        for (int y = 0; y < 2; ++y)
            std::memcpy(FreeImage_GetScanLine(doubles, y), values[y], sizeof values[y]);
        FIBITMAP *floats = Project::AssetItemImage::singleFloatsOf(doubles);
        // A bitmap that does not hold doubles must give null, which tells the caller that there
        // was nothing to convert.
        FIBITMAP *notDoubles = Project::AssetItemImage::singleFloatsOf(floats);
        // Released before the result is read, so the floats must be a bitmap of their own, which
        // the caller then has to unload.
        FreeImage_Unload(doubles);
        QVERIFY(floats);
        QVERIFY(!notDoubles);
        QCOMPARE(int(FreeImage_GetImageType(floats)), int(FIT_FLOAT));
        QCOMPARE(QSize(int(FreeImage_GetWidth(floats)), int(FreeImage_GetHeight(floats))), QSize(3, 2));
        for (int y = 0; y < 2; ++y) {
            const auto *row = reinterpret_cast<const float *>(FreeImage_GetScanLine(floats, y));
            // 0.1 has no exact binary form, so the expected value is rounded to float in the same
            // way before comparing.
            for (int x = 0; x < 3; ++x)
                QCOMPARE(row[x], float(values[y][x]));
        }
        FreeImage_Unload(floats);
    }

    void cmykTiffThroughItsProfile()
    {
        QFile profileFile(QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc"));
        if (!profileFile.open(QIODevice::ReadOnly))
            QSKIP("no CMYK profile installed (libgs-common)");
        const QByteArray icc = profileFile.readAll();
        // The first pixel has no ink at all, the second a mix dominated by the first ink, so
        // swapped inks would change the result.
        const unsigned char ink[2][4] = {{0, 0, 0, 0}, {200, 30, 10, 20}};
        const QString file = path(QStringLiteral("cmyk.tif"));
        writeTiff(file, 4, 8, PHOTOMETRIC_SEPARATED, icc, ORIENTATION_TOPLEFT,
                  [&](int x, int, unsigned char *out) { std::memcpy(out, ink[x % 2], 4); }, 2, 2);
        auto a = asset(file);
        QVERIFY(a->iccProfile());
        QCOMPARE(a->iccProfile()->data, icc);
        const Project::AssetPixels pixels = a->loadPixels();
        QVERIFY(pixels.layout().supported);
        // Four inks per pixel come out as three colour channels, which is why pixelOf() is given 3
        // bytes per pixel below.
        QCOMPARE(pixels.layout().channels, 3);
        QCOMPARE(pixels.layout().bitsPerPixel, 24);

        cmsHPROFILE cmyk = cmsOpenProfileFromMem(icc.constData(), static_cast<cmsUInt32Number>(icc.size()));
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        // The expected colours come from a conversion done here with the same profile. One step of
        // difference per channel is allowed for rounding.
        cmsHTRANSFORM transform = cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
        for (int x = 0; x < 2; ++x) {
            unsigned char expected[3];
            cmsDoTransform(transform, ink[x], expected, 1);
            const unsigned char *px = pixelOf(pixels, x, 0, 3);
            QVERIFY2(qAbs(px[FI_RGBA_RED] - expected[0]) <= 1 && qAbs(px[FI_RGBA_GREEN] - expected[1]) <= 1
                         && qAbs(px[FI_RGBA_BLUE] - expected[2]) <= 1,
                     qPrintable(QStringLiteral("pixel %1").arg(x)));
        }
        cmsDeleteTransform(transform);
        cmsCloseProfile(cmyk);
        cmsCloseProfile(srgb);
    }

    // Orientation 6 means "rotate 90 degrees clockwise to view": the header reports the rotated size
    // and the decode must deliver the rotated pixels for every format, not only JPEG.
    void orientationMatchesHeader_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("jpeg") << QStringLiteral("jpeg");
        QTest::newRow("tiff") << QStringLiteral("tiff");
    }
    void orientationMatchesHeader()
    {
        QFETCH(QString, kind);
        // Colour blocks of 16 pixels survive JPEG's chroma subsampling.
        QImage source(64, 48, QImage::Format_RGB32);
        // Dividing by 16 maps 64 x 48 pixels onto the 4 x 3 colours, one block for each.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                source.setPixelColor(x, y, colourAt(x / 16, y / 16));
        QString file;
        if (kind == QLatin1String("jpeg")) {
            file = path(QStringLiteral("rotated.jpg"));
            QVERIFY(source.save(file, "JPEG", 100));
            auto image = Exiv2::ImageFactory::open(file.toStdString());
            image->readMetadata();
            Exiv2::ExifData exif = image->exifData();
            // Exiv2 picks the stored value type from the assigned C++ type; the Exif orientation
            // is a 16-bit unsigned number, hence the cast.
            exif["Exif.Image.Orientation"] = uint16_t(6);
            exif["Exif.Image.Make"] = "Brelvo";
            image->setExifData(exif);
            image->writeMetadata();
        } else {
            file = path(QStringLiteral("rotated.tif"));
            // The pixels are stored unrotated at 64 x 48, and the orientation tag alone asks for
            // the turn.
            writeTiff(file, 3, 8, PHOTOMETRIC_RGB, QByteArray(), ORIENTATION_RIGHTTOP,
                      [&](int x, int y, unsigned char *out) {
                          const QColor c = source.pixelColor(x, y);
                          out[0] = static_cast<unsigned char>(c.red());
                          out[1] = static_cast<unsigned char>(c.green());
                          out[2] = static_cast<unsigned char>(c.blue());
                      },
                      64, 48);
        }
        auto a = asset(file);
        QCOMPARE(a->orientation(), 6);
        QCOMPARE(a->width(), 48);
        QCOMPARE(a->height(), 64);
        if (kind == QLatin1String("jpeg"))
            QCOMPARE(a->make(), QStringLiteral("Brelvo"));
        const Project::AssetPixels pixels = a->loadPixels();
        QCOMPARE(pixels.layout().width, 48);
        QCOMPARE(pixels.layout().height, 64);
        QVERIFY(pixels.byteCount() >= size_t(pixels.layout().width) * 3 * 64);
        // Upright pixel (8, 8) comes from stored pixel (8, 39), so it must show the colour of
        // block (0, 2), which is 40, 190, 180. A decode that skipped the turn would give 40, 30,
        // 200 there.
        const QImage upright = source.transformed(QTransform().rotate(90));
        const int bpp = pixels.layout().bitsPerPixel / 8;
        // JPEG is lossy even at quality 100, while the uncompressed TIFF has to match exactly.
        const int tolerance = kind == QLatin1String("jpeg") ? 12 : 0;
        // Each point lies in the middle of a 16-pixel block, away from the edges where JPEG mixes
        // neighbouring colours.
        for (const QPoint point : {QPoint(8, 8), QPoint(40, 8), QPoint(8, 56), QPoint(24, 40)}) {
            const unsigned char *px = pixelOf(pixels, point.x(), point.y(), bpp);
            const QColor expected = upright.pixelColor(point);
            QVERIFY2(qAbs(px[FI_RGBA_RED] - expected.red()) <= tolerance && qAbs(px[FI_RGBA_GREEN] - expected.green()) <= tolerance
                         && qAbs(px[FI_RGBA_BLUE] - expected.blue()) <= tolerance,
                     qPrintable(QStringLiteral("pixel %1,%2").arg(point.x()).arg(point.y())));
        }
        QCOMPARE(a->width(), pixels.layout().width);
        QCOMPARE(a->height(), pixels.layout().height);
    }

    void embeddedTiffProfileAndPreview()
    {
        QFile profileFile(QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc"));
        QVERIFY(profileFile.open(QIODevice::ReadOnly));
        const QByteArray icc = profileFile.readAll();
        const QImage image = picture(40, 30);
        const QString file = path(QStringLiteral("profiled.tif"));
        writeTiff(file, 3, 8, PHOTOMETRIC_RGB, icc, ORIENTATION_TOPLEFT,
                  [&](int x, int y, unsigned char *out) {
                      const QColor c = image.pixelColor(x, y);
                      out[0] = static_cast<unsigned char>(c.red());
                      out[1] = static_cast<unsigned char>(c.green());
                      out[2] = static_cast<unsigned char>(c.blue());
                  },
                  40, 30);
        auto a = asset(file);
        QVERIFY(a->iccProfile());
        QCOMPARE(a->iccProfile()->data, icc);
        // The height is the tighter limit: 30 to 10 is a third, and a third of 40 is 13.3, so the
        // width becomes 13.
        const QImage preview = a->toQImage(20, 10, Qt::KeepAspectRatio);
        QCOMPARE(preview.size(), QSize(13, 10));
        QVERIFY(!a->toQImage().isNull());
        QCOMPARE(a->toQImage().size(), QSize(40, 30));
    }

    // Files as cameras, raw converters and editors leave them: a colour profile and an Exif directory
    // beside it, added by exiftool as a user's tools add them. Each imports, keeps its profile byte for
    // byte, shows a preview and decodes to the values written.
    void filesWithProfileAndExif_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("profile");
        QTest::newRow("16-bit RGB TIFF in ProPhoto") << "tiff-rgb16" << "colord/ProPhotoRGB.icc";
        QTest::newRow("8-bit RGB TIFF in Adobe RGB") << "tiff-rgb8" << "colord/AdobeRGB1998.icc";
        QTest::newRow("CMYK TIFF") << "tiff-cmyk" << "ghostscript/default_cmyk.icc";
        QTest::newRow("JPEG in Adobe RGB") << "jpeg" << "colord/AdobeRGB1998.icc";
        QTest::newRow("16-bit PNG in ProPhoto") << "png16" << "colord/ProPhotoRGB.icc";
    }
    void filesWithProfileAndExif()
    {
        QFETCH(QString, kind);
        QFETCH(QString, profile);
        QFile profileFile(QStringLiteral("/usr/share/color/icc/") + profile);
        QVERIFY2(profileFile.open(QIODevice::ReadOnly), qPrintable(profileFile.fileName()));
        const QByteArray icc = profileFile.readAll();
        // Blocks of 16 pixels keep their colour through JPEG's chroma subsampling.
        const int w = 64, h = 48;
        const auto blockColour = [](int x, int y) { return colourAt(x / 16, y / 16); };
        // Here the ink changes with each 16-pixel column block, so x = 8 uses the first set and x
        // = 24 the second.
        const unsigned char ink[2][4] = {{10, 200, 30, 0}, {180, 20, 60, 40}};
        QString file;
        if (kind.startsWith(QLatin1String("tiff"))) {
            file = path(kind + QStringLiteral(".tif"));
            if (kind == QLatin1String("tiff-cmyk")) {
                writeTiff(file, 4, 8, PHOTOMETRIC_SEPARATED, icc, ORIENTATION_TOPLEFT,
                          [&](int x, int, unsigned char *out) { std::memcpy(out, ink[(x / 16) % 2], 4); }, w, h);
            } else {
                const int bits = kind == QLatin1String("tiff-rgb16") ? 16 : 8;
                writeTiff(file, 3, bits, PHOTOMETRIC_RGB, icc, ORIENTATION_TOPLEFT,
                          [&](int x, int y, unsigned char *out) {
                              const QColor c = blockColour(x, y);
                              const int rgb[3] = {c.red(), c.green(), c.blue()};
                              for (int s = 0; s < 3; ++s) {
                                  if (bits == 16) {
                                      // The sample is written in the machine's own byte order,
                                      // which is what libtiff expects in a row buffer.
                                      const quint16 wide = quint16(rgb[s] * 257);
                                      std::memcpy(out + 2 * s, &wide, 2);
                                  } else {
                                      out[s] = static_cast<unsigned char>(rgb[s]);
                                  }
                              }
                          },
                          w, h);
            }
        } else {
            QImage image(w, h, QImage::Format_RGB32);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    image.setPixelColor(x, y, blockColour(x, y));
            file = path(kind == QLatin1String("jpeg") ? QStringLiteral("profiled.jpg") : QStringLiteral("profiled16.png"));
            if (kind == QLatin1String("jpeg"))
                QVERIFY(image.save(file, "JPEG", 100));
            else
                QVERIFY(image.convertToFormat(QImage::Format_RGBA64).save(file, "PNG"));
        }
        // For the JPEG and the PNG this step puts the profile in; the TIFFs already carry it. It
        // must run before the asset is opened, so that the header is read from the finished file,
        // and -overwrite_original keeps exiftool from leaving a backup copy beside it.
        QVERIFY(ExiftoolReading::run({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                      QStringLiteral("-ICC_Profile<=") + profileFile.fileName(),
                                      QStringLiteral("-ExifIFD:ColorSpace=Uncalibrated"),
                                      QStringLiteral("-ExifIFD:DateTimeOriginal=2024:05:01 10:00:00"), file}));

        auto a = asset(file);
        QVERIFY(a->iccProfile());
        QCOMPARE(a->iccProfile()->data, icc);
        QCOMPARE(QSize(a->width(), a->height()), QSize(w, h));
        // 64 x 48 fitted into a 32 x 32 box is halved by its width, which gives 32 x 24.
        QCOMPARE(a->toQImage(32, 32, Qt::KeepAspectRatio).size(), QSize(32, 24));

        const Project::AssetPixels pixels = a->loadPixels();
        QVERIFY(pixels.layout().supported);
        QCOMPARE(QSize(pixels.layout().width, pixels.layout().height), QSize(w, h));
        const int bytesPerPixel = pixels.layout().bitsPerPixel / 8;
        for (const QPoint point : {QPoint(8, 8), QPoint(40, 8), QPoint(24, 40), QPoint(56, 24)}) {
            const unsigned char *px = pixelOf(pixels, point.x(), point.y(), bytesPerPixel);
            int expected[3] = {0, 0, 0};
            int actual[3] = {0, 0, 0};
            int tolerance = 0;
            if (kind == QLatin1String("tiff-cmyk")) {
                // Inks go through the file's profile to sRGB.
                cmsHPROFILE cmyk = cmsOpenProfileFromMem(icc.constData(), static_cast<cmsUInt32Number>(icc.size()));
                cmsHPROFILE srgb = cmsCreate_sRGBProfile();
                cmsHTRANSFORM transform = cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
                unsigned char rgb[3];
                // The point (40, 8) lies in column block 2 and so uses ink 0, while (56, 24) lies
                // in block 3 and uses ink 1.
                cmsDoTransform(transform, ink[(point.x() / 16) % 2], rgb, 1);
                cmsDeleteTransform(transform);
                cmsCloseProfile(cmyk);
                cmsCloseProfile(srgb);
                std::copy(rgb, rgb + 3, expected);
                tolerance = 1;
            } else {
                const QColor c = blockColour(point.x(), point.y());
                expected[0] = c.red();
                expected[1] = c.green();
                expected[2] = c.blue();
                tolerance = kind == QLatin1String("jpeg") ? 6 : 0;
            }
            // Sixteen-bit samples must match exactly at 257 times the 8-bit value. They are then
            // divided back so that the common check below can treat both depths alike.
            if (pixels.layout().componentFormat == Project::AssetItemImage::UInt16) {
                const auto *wide = reinterpret_cast<const quint16 *>(px);
                for (int s = 0; s < 3; ++s) {
                    QCOMPARE(int(wide[s]), expected[s] * 257);
                    actual[s] = wide[s] / 257;
                }
            } else {
                actual[0] = px[FI_RGBA_RED];
                actual[1] = px[FI_RGBA_GREEN];
                actual[2] = px[FI_RGBA_BLUE];
            }
            for (int s = 0; s < 3; ++s)
                QVERIFY2(qAbs(actual[s] - expected[s]) <= tolerance,
                         qPrintable(QStringLiteral("pixel %1,%2 channel %3: %4, expected %5")
                                        .arg(point.x()).arg(point.y()).arg(s).arg(actual[s]).arg(expected[s])));
        }
    }

    // A PNG from Qt's writer with an iCCP chunk put in after its header, written here from the
    // chunk layout, in a sound form and damaged ones. A damaged profile is left out; the picture
    // still shows.
    void embeddedPngProfile_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("kept");
        QTest::newRow("sound") << "none" << true;
        QTest::newRow("checksum") << "checksum" << false;
        QTest::newRow("compressed data cut off") << "cut" << false;
        QTest::newRow("not zlib data") << "garbage" << false;
        QTest::newRow("size in the profile header lies") << "header" << false;
        QTest::newRow("no name") << "noname" << false;
    }
    void embeddedPngProfile()
    {
        QFETCH(QString, damage);
        QFETCH(bool, kept);
        QFile profileFile(QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc"));
        QVERIFY(profileFile.open(QIODevice::ReadOnly));
        const QByteArray icc = profileFile.readAll();

        QByteArray profile = icc;
        // The first four bytes of an ICC profile hold its size, most significant byte first, so
        // raising the fourth makes the header disagree with the data by one.
        if (damage == QLatin1String("header"))
            profile[3] = static_cast<char>(profile.at(3) + 1);
        // compressBound() gives the largest size the result can need. compress2() replaces
        // compressedSize with the size it used, and the buffer is then cut to that.
        QByteArray compressed(int(compressBound(uLong(profile.size()))), '\0');
        uLongf compressedSize = uLongf(compressed.size());
        QCOMPARE(compress2(reinterpret_cast<Bytef *>(compressed.data()), &compressedSize,
                           reinterpret_cast<const Bytef *>(profile.constData()), uLong(profile.size()), 9),
                 Z_OK);
        compressed.truncate(int(compressedSize));
        // Both kinds of damage happen before the chunk is put together, so its length and checksum
        // still fit and the fault lies in the compressed data alone.
        if (damage == QLatin1String("cut"))
            compressed.truncate(compressed.size() / 2);
        else if (damage == QLatin1String("garbage"))
            compressed.fill('x');
        QByteArray body = (damage == QLatin1String("noname") ? QByteArray() : QByteArray("Adobe RGB (1998)"));
        // The two zero bytes are the end of the profile name and the compression method, where 0
        // stands for zlib's deflate.
        body += QByteArray(2, '\0') + compressed;
        // The length counts the body alone, while the checksum covers the type and the body, which
        // is why mid(4) skips the length.
        QByteArray chunk = bigEndian(quint32(body.size())) + "iCCP" + body;
        quint32 crc = crc32Of(chunk.mid(4));
        // One flipped bit is enough for a mismatch, and the chunk's contents stay intact.
        if (damage == QLatin1String("checksum"))
            crc ^= 1u;
        chunk += bigEndian(crc);

        // The profile chunk has to come before the image data, so it is placed right behind the
        // header chunk of a finished PNG.
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(picture(40, 30).save(&buffer, "PNG"));
        // Signature and IHDR: 8 + 25 bytes.
        png.insert(33, chunk);
        const QString file = path(QStringLiteral("profiled-%1.png").arg(damage));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(png);
        out.close();

        auto a = asset(file);
        if (kept) {
            QVERIFY(a->iccProfile());
            QCOMPARE(a->iccProfile()->data, icc);
        } else {
            QVERIFY(!a->iccProfile());
        }
        // The picture is decoded for the damaged rows too: a bad profile must not cost the pixels.
        // Green at (2, 1) is 110.
        const Project::AssetPixels pixels = a->loadPixels();
        QVERIFY(pixels.layout().supported);
        const unsigned char *px = pixelOf(pixels, 2, 1, pixels.layout().bitsPerPixel / 8);
        QCOMPARE(int(px[FI_RGBA_GREEN]), colourAt(2, 1).green());
    }

    void missingFileShowsPlaceholder()
    {
        // Unlike a file that cannot be read, a file that is not there yields an asset without an
        // exception, marked offline and already 400 wide before a decode.
        auto a = asset(path(QStringLiteral("nowhere.png")));
        QVERIFY(!a->isOnline());
        QCOMPARE(a->width(), 400);
        // A spy records signals from its construction on, so both are made before the load.
        QSignalSpy started(Project::AssetNotifications::instance(), &Project::AssetNotifications::loadStarted);
        QSignalSpy success(Project::AssetNotifications::instance(), &Project::AssetNotifications::loadSuccess);
        const Project::AssetPixels pixels = a->loadPixels();
        QCOMPARE(pixels.layout().width, 400);
        QCOMPARE(pixels.layout().height, 400);
        // The placeholder has four bytes per pixel, so 400 x 400 makes 640000 bytes without
        // padding.
        QCOMPARE(pixels.byteCount(), size_t(400 * 400 * 4));
        QVERIFY(!pixels.layout().supported);
        // The render tells the user the file is missing, not that it could not be read.
        QVERIFY(pixels.layout().missing);
        // Showing the placeholder for a missing file counts as a normal load, with one start and
        // one success.
        QCOMPARE(started.count(), 1);
        QCOMPARE(success.count(), 1);
        QCOMPARE(a->format(), int(FIF_PNG));
        QVERIFY(!a->isSupported());
    }

    // An import refuses a file whose header cannot be read; a project that names such a file still opens,
    // and the file is drawn as the unsupported-media placeholder at the placeholder's own size, told with
    // the sentence of a file that cannot be rendered.
    void unreadableHeaderGivesUnsupportedPlaceholder_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The pictures are encoded in memory so that the rows can cut real files short. Byte 20
        // falls inside the PNG header, after the width and before the height.
        QByteArray png;
        QBuffer pngBuffer(&png);
        QVERIFY(pngBuffer.open(QIODevice::WriteOnly) && picture(64, 48).save(&pngBuffer, "PNG"));
        QByteArray jpeg;
        QBuffer jpegBuffer(&jpeg);
        QVERIFY(jpegBuffer.open(QIODevice::WriteOnly) && picture(64, 48).save(&jpegBuffer, "JPEG"));
        QTest::newRow("zero bytes") << QByteArray();
        QTest::newRow("PNG signature alone") << png.left(8);
        QTest::newRow("PNG cut inside its header") << png.left(20);
        QTest::newRow("text") << QByteArray("Captions for the ferry pictures, not a picture.\n");
        QTest::newRow("JPEG cut to 200 bytes") << jpeg.left(200);
    }
    void unreadableHeaderGivesUnsupportedPlaceholder()
    {
        QFETCH(QByteArray, content);
        // The test itself reads the placeholder from the resources further down, so they must be
        // registered before that.
        decodingTestInitResources();
        // Each row gets its own file, named after its tag with spaces replaced, such as
        // "unreadable-zero-bytes.png". The JPEG and text rows bear the .png suffix as well.
        const QString file = path(QStringLiteral("unreadable-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(content), qint64(content.size()));
        out.close();
        QVERIFY_EXCEPTION_THROWN(asset(file), Project::AssetException);

        // Builds the asset directly, past the manager's check that has just refused the same file.
        // The id given here is the one the failure notice must carry.
        const auto a = std::make_shared<Project::AssetItemImage>(QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString()}},
                                                                 file, m_manager);
        QVERIFY(a->isOnline());
        QSignalSpy started(Project::AssetNotifications::instance(), &Project::AssetNotifications::loadStarted);
        QSignalSpy failed(Project::AssetNotifications::instance(), &Project::AssetNotifications::loadFailed);
        QSignalSpy errors(Project::AssetNotifications::instance(), &Project::AssetNotifications::error);
        const Project::AssetPixels pixels = a->loadPixels();
        QVERIFY(!pixels.isNull());
        const Project::AssetPixelLayout &layout = pixels.layout();
        // No size could be read from the header, so picture and asset both take the placeholder's
        // 400 x 400.
        QCOMPARE(QSize(layout.width, layout.height), QSize(400, 400));
        QCOMPARE(QSize(a->width(), a->height()), QSize(400, 400));
        QVERIFY(!layout.supported);
        QVERIFY(!layout.missing);
        QCOMPARE(pixels.byteCount(), size_t(400 * 400 * 4));
        // This QImage uses the pixel memory without copying it, so pixels must outlive it. It also
        // takes the first row as the top one, unlike the reads that go through pixelOf().
        const QImage drawn(pixels.data(), layout.width, layout.height, layout.pitch, QImage::Format_ARGB32);
        BRELVO_COMPARE_IMAGES(drawn, QImage(QStringLiteral(":/unsupported-media.png")).convertToFormat(QImage::Format_ARGB32), 1);
        // With an unreadable header no load is announced as started, yet exactly one failure and
        // one error message must still arrive.
        QCOMPARE(started.count(), 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().value<QUuid>(), a->id());
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(),
                 QStringLiteral("\"%1\" could not be rendered, due to an unsupported type or image corruption.").arg(file));
    }

    void unknownContentIsRefused()
    {
        // The same words are stored under two names: .xyz is refused for its unknown type with
        // code 3, and .png is refused although the name suggests a picture.
        const QString file = path(QStringLiteral("notes.png"));
        QFile text(file);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("just some words, not a picture");
        text.close();
        const QString unknown = path(QStringLiteral("notes.xyz"));
        QFile::copy(file, unknown);
        try {
            asset(unknown);
            QFAIL("no exception");
        } catch (const Project::AssetException &e) {
            QCOMPARE(e.code(), 3);
            QCOMPARE(e.message(), QStringLiteral("Image ") + unknown + QStringLiteral(" not supported."));
        }
        // Typed by its name but unreadable: refused as well, never a silent empty picture.
        QVERIFY_EXCEPTION_THROWN(asset(file), Project::AssetException);
    }

    // Damaged copies of real files: each either refuses to open, decodes to the unsupported
    // placeholder with loadFailed, or decodes to exactly the size its header announced.
    void damagedFiles_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("damage");
        for (const char *format : {"jpg", "png", "tif"}) {
            for (const char *damage : {"half", "header", "tiny", "flip-early", "flip-middle"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(format), QLatin1String(damage))))
                    << QString::fromLatin1(format) << QString::fromLatin1(damage);
        }
    }
    void damagedFiles()
    {
        QFETCH(QString, format);
        QFETCH(QString, damage);
        const QString original = path(QStringLiteral("sound.") + format);
        // The undamaged file is written for the first row of a format and reused by the others,
        // which all work on a copy of its bytes.
        if (!QFile::exists(original)) {
            const QImage sound = picture(64, 48);
            if (format == QLatin1String("tif")) {
                writeTiff(original, 3, 8, PHOTOMETRIC_RGB, QByteArray(), ORIENTATION_TOPLEFT,
                          [&](int x, int y, unsigned char *out) {
                              const QColor c = sound.pixelColor(x, y);
                              out[0] = static_cast<unsigned char>(c.red());
                              out[1] = static_cast<unsigned char>(c.green());
                              out[2] = static_cast<unsigned char>(c.blue());
                          },
                          64, 48);
            } else {
                QVERIFY(sound.save(original));
            }
        }
        QFile in(original);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        // Cuts leave half the file, 40 bytes or 4 bytes. The early flips change bytes 16, 21 and
        // so on up to 46, which in a PNG includes the stored width and height. The middle flips
        // invert every third byte of a 64-byte stretch, and the size checks in both loops keep
        // short files in bounds.
        if (damage == QLatin1String("half"))
            bytes.truncate(bytes.size() / 2);
        else if (damage == QLatin1String("header"))
            bytes.truncate(40);
        else if (damage == QLatin1String("tiny"))
            bytes.truncate(4);
        else if (damage == QLatin1String("flip-early"))
            for (int i = 16; i < 48 && i < bytes.size(); i += 5)
                bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        else
            for (int i = bytes.size() / 2; i < bytes.size() / 2 + 64 && i < bytes.size(); i += 3)
                bytes[i] = static_cast<char>(bytes[i] ^ 0xFF);
        const QString file = path(QStringLiteral("damaged-%1.%2").arg(damage, format));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        std::shared_ptr<Project::AssetItemImage> a;
        // Refusing is accepted at the opening alone. The decode stands outside the try block, so
        // it has to answer damage with a placeholder and not with an exception.
        try {
            a = asset(file);
        } catch (const Project::AssetException &e) {
            QVERIFY(!e.message().isEmpty());
            return;
        }
        QSignalSpy failed(Project::AssetNotifications::instance(), &Project::AssetNotifications::loadFailed);
        // Kept from before the decode, because loading may change the size the asset reports.
        const int headerWidth = a->width();
        const int headerHeight = a->height();
        const Project::AssetPixels pixels = a->loadPixels();
        QVERIFY(!pixels.isNull());
        // A lower bound, since padded rows can make the data larger than width times height.
        QVERIFY(pixels.byteCount() >= size_t(pixels.layout().width) * size_t(pixels.layout().bitsPerPixel / 8)
                                           * size_t(pixels.layout().height));
        if (pixels.layout().supported) {
            QCOMPARE(pixels.layout().width, headerWidth);
            QCOMPARE(pixels.layout().height, headerHeight);
            // A file cut short must not pass for a whole picture.
            QVERIFY(damage != QLatin1String("half") || format != QLatin1String("jpg"));
        } else {
            QCOMPARE(failed.count(), 1);
            QVERIFY(!pixels.layout().missing);
            // The placeholder takes the announced size, so the layer's box stays where it was.
            QCOMPARE(pixels.layout().width, headerWidth);
            QCOMPARE(pixels.layout().height, headerHeight);
            QCOMPARE(a->width(), headerWidth);
            QCOMPARE(a->height(), headerHeight);
        }
    }

    // A TIFF's pixel data is read from its file once a decode: the decode takes the header it decodes by
    // from the same reader, which proves each piece as it decodes it. A flat picture in one LZW strip, coded
    // in far fewer bytes than photographs are, is one whose strip cannot be vouched for without reading it.
    void tiffPixelDataIsReadOnceADecode()
    {
        const int side = 8000;
        const QString file = path(QStringLiteral("flat.tif"));
        // Passing the full height as rows per strip makes the whole picture a single strip.
        writeTiff(file, 1, 8, PHOTOMETRIC_MINISBLACK, QByteArray(), ORIENTATION_TOPLEFT, [](int, int, unsigned char *out) { *out = 200; },
                  side, side, SAMPLEFORMAT_UINT, COMPRESSION_LZW, side);
        const qint64 fileSize = QFileInfo(file).size();
        // Confirms that the test picture is as small as intended: 64000000 bytes of pixels must
        // fit in under 64000 bytes of file.
        QVERIFY2(fileSize < qint64(side) * side / 1000, qPrintable(QString::number(fileSize)));

        const auto item = asset(file);
        // Taken after the asset was opened, so the reading done while opening is not counted. A
        // negative count means that the platform cannot tell.
        const qint64 before = ProcessCounters::bytesRead();
        if (before < 0)
            QSKIP("the bytes the process reads cannot be counted here");
        const Project::AssetPixels pixels = item->loadPixels();
        const qint64 read = ProcessCounters::bytesRead() - before;
        QVERIFY(pixels.layout().supported);
        QCOMPARE(QSize(pixels.layout().width, pixels.layout().height), QSize(side, side));
        for (const QPoint point : {QPoint(0, 0), QPoint(side - 1, side - 1), QPoint(3210, 7654)})
            QCOMPARE(int(*pixelOf(pixels, point.x(), point.y(), 1)), 200);
        // Half a file size of extra reading is tolerated, which is still less than a second full
        // pass would take.
        QVERIFY2(read < fileSize * 3 / 2, qPrintable(QStringLiteral("%1 bytes read of a file of %2").arg(read).arg(fileSize)));
    }

    // A TIFF's preview is decoded reduced, as a JPEG's is: the thumbnail of a large picture never takes the
    // picture's memory, and shows its colours where they are.
    void tiffPreviewIsDecodedReduced()
    {
        const QSize size(4000, 3000);
        const QString file = path(QStringLiteral("large.tif"));
        // Red across, green down, in strips of 16 rows: libtiff holds a strip's stored bytes whole while it
        // decodes it.
        writeTiff(file, 3, 8, PHOTOMETRIC_RGB, QByteArray(), ORIENTATION_TOPLEFT,
                  [&](int x, int y, unsigned char *out) {
                      // Scaled so that the last column reaches exactly 255: 3999 * 255 / 3999.
                      // Green does the same over the rows.
                      out[0] = static_cast<unsigned char>(x * 255 / (size.width() - 1));
                      out[1] = static_cast<unsigned char>(y * 255 / (size.height() - 1));
                      out[2] = 128;
                  },
                  size.width(), size.height(), SAMPLEFORMAT_UINT, COMPRESSION_LZW, 16);

        const auto item = asset(file);
        QImage preview;
        const qint64 growth = ProcessCounters::peakGrowth([&] { preview = item->toQImage(200, 200, Qt::KeepAspectRatio); });
        QCOMPARE(preview.size(), QSize(200, 150));
        for (const QPoint point : {QPoint(0, 0), QPoint(199, 149), QPoint(50, 100), QPoint(150, 30)}) {
            const QColor colour = preview.pixelColor(point);
            // Preview pixel x stands for the middle of its share of the width, hence 2x + 1 over
            // twice 200. For x = 50 this gives 101 * 255 / 400 = 64, and for y = 100 green is 201
            // * 255 / 300 = 170.
            const int red = (point.x() * 2 + 1) * 255 / 400;
            const int green = (point.y() * 2 + 1) * 255 / 300;
            QVERIFY2(std::abs(colour.red() - red) <= 4 && std::abs(colour.green() - green) <= 4 && std::abs(colour.blue() - 128) <= 1,
                     qPrintable(QStringLiteral("%1,%2: %3, expected about %4 %5 128").arg(point.x()).arg(point.y()).arg(colour.name()).arg(red).arg(green)));
        }
        // Checked after the colours, so those are verified even where peak memory cannot be
        // measured.
        if (growth < 0)
            QSKIP(qPrintable(ProcessCounters::resetPeakMemory()));
        // The full picture takes 36000000 bytes, so the preview has to stay below 9000000.
        const qint64 pictureBytes = qint64(size.width()) * size.height() * 3;
        QVERIFY2(growth < pictureBytes / 4, qPrintable(QStringLiteral("the preview took %1 MB of the picture's %2 MB").arg(growth >> 20).arg(pictureBytes >> 20)));
    }

    // The pixels the canvas decoded make a thumbnail while the canvas keeps them, without reading the file
    // again: a file moved away meanwhile still gives its thumbnail, with its colours where they are. Once
    // nothing keeps them, the thumbnail is read from the file.
    void thumbnailComesFromThePixelsDecoded()
    {
        const QString file = path(QStringLiteral("decoded.png"));
        QImage gradient(400, 300, QImage::Format_RGB32);
        for (int y = 0; y < gradient.height(); ++y)
            for (int x = 0; x < gradient.width(); ++x)
                gradient.setPixel(x, y, qRgb(x * 255 / 399, y * 255 / 299, 128));
        QVERIFY(gradient.save(file));
        const auto item = asset(file);
        item->provePixels(true);
        // As the canvas's upload takes them, and keeps them while the layer shows.
        Project::AssetPixels shown = item->loadPixels();
        QVERIFY(!shown.isNull());
        // The file is moved after the decode and before the thumbnail, so a thumbnail read from
        // disk would fail here.
        QVERIFY(QFile::rename(file, file + QStringLiteral(".away")));

        const QImage thumbnail = item->toQImage(200, 200, Qt::KeepAspectRatio);
        QCOMPARE(thumbnail.size(), QSize(200, 150));
        for (const QPoint point : {QPoint(0, 0), QPoint(199, 149), QPoint(50, 100), QPoint(150, 30)}) {
            const QColor colour = thumbnail.pixelColor(point);
            const int red = (point.x() * 2 + 1) * 255 / 400;
            const int green = (point.y() * 2 + 1) * 255 / 300;
            QVERIFY2(std::abs(colour.red() - red) <= 4 && std::abs(colour.green() - green) <= 4 && std::abs(colour.blue() - 128) <= 1,
                     qPrintable(QStringLiteral("%1,%2: %3, expected about %4 %5 128").arg(point.x()).arg(point.y()).arg(colour.name()).arg(red).arg(green)));
        }
        // Letting go of the pixels leaves just the file as a source, and as that has been moved
        // the result must be a null image.
        shown = Project::AssetPixels();
        QVERIFY(item->toQImage(200, 200, Qt::KeepAspectRatio).isNull());
    }

    void refusesAbsurdSizesBeforeDecoding()
    {
        // A PNG header announcing 200000 x 200000 pixels and nothing behind it.
        QImage small(1, 1, QImage::Format_RGB32);
        small.fill(Qt::white);
        const QString file = path(QStringLiteral("huge.png"));
        QVERIFY(small.save(file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Starts from a valid 1 x 1 PNG, so the stored size and its checksum are the parts that
        // get changed.
        QByteArray bytes = f.readAll();
        const quint32 side = 200000;
        // Width is at offset 16 and height at 20, most significant byte first: 200000 is written
        // as 00 03 0D 40.
        for (int i = 0; i < 4; ++i) {
            bytes[16 + i] = static_cast<char>(side >> (24 - 8 * i));
            bytes[20 + i] = static_cast<char>(side >> (24 - 8 * i));
        }
        // The IHDR checksum must match or the header read fails for a different reason.
        const quint32 crc = crc32Of(bytes.mid(12, 17));
        // The checksum covers the 4 type bytes and 13 data bytes from offset 12 and is stored
        // right behind them, at offset 29.
        for (int i = 0; i < 4; ++i)
            bytes[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
        // Reading moved the position to the end, so it is set back first. The length is unchanged,
        // and the old content is overwritten in place.
        f.seek(0);
        f.write(bytes);
        f.close();
        try {
            asset(file);
            QFAIL("no exception");
        } catch (const Project::AssetException &e) {
            // Code 2 and the text tell this refusal apart from the code 3 given for an unknown
            // type.
            QCOMPARE(e.code(), 2);
            QVERIFY(e.message().contains(QStringLiteral("out of range")));
        }
    }

private:
    // Writes the most significant byte first, as PNG stores its numbers: 0x01020304 becomes 01 02
    // 03 04. The cast keeps the low 8 bits of each shifted value.
    static QByteArray bigEndian(quint32 value)
    {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<char>(value >> (24 - 8 * i));
        return bytes;
    }

    // Computes the CRC-32 that PNG chunks use, one bit at a time. The register starts with its
    // bits all set and is inverted at the end, so empty data gives 0.
    static quint32 crc32Of(const QByteArray &data)
    {
        quint32 crc = 0xFFFFFFFFu;
        for (const char c : data) {
            crc ^= static_cast<unsigned char>(c);
            // When the lowest bit is 1, subtracting it from 0 wraps to a mask of ones and the
            // polynomial is applied; when it is 0 the mask is 0 and the step is a plain shift.
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return crc ^ 0xFFFFFFFFu;
    }
};

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestDecoding)
#include "tst_decoding.moc"
