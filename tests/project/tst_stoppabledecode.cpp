// Decodes of picture files end early once the program is ending: each read of the file finds nothing
// more, and the decoder ends as on a file cut short, its result thrown away, rather than running on to
// the end of a large picture while the program waits for it. Until then they decode as ever.
#include "project/AssetException.h"
#include "project/AssetItemImage.h"
#include "project/AssetManager.h"
#include "project/StoppableDecode.h"
#include "project/TiffReader.h"
#include "tests/support/TestSupport.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtTest>

#include <vector>

namespace {

// A grey TIFF in LZW strips of 16 rows.
bool stoppableDecodeWriteTiff(const QString &path, const QSize &size)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    QRandomGenerator random(4);
    std::vector<uint8_t> row(size_t(size.width()));
    bool written = true;
    for (int y = 0; written && y < size.height(); ++y) {
        for (uint8_t &level : row)
            level = uint8_t(random.bounded(256));
        written = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    written = written && TIFFWriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    return written;
}

} // namespace

class TestStoppableDecode : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void decodesEndOnceStopped_data();
    void decodesEndOnceStopped();
    void tiffWhoseHeaderWasReadEndsOnceStopped();

private:
    QString m_root;
};

void TestStoppableDecode::init()
{
    m_root = TestSupport::testRoot() + QStringLiteral("/scratch/") + QString::fromLatin1(QTest::currentTestFunction());
    QDir(m_root).removeRecursively();
    QVERIFY(QDir().mkpath(m_root));
}

void TestStoppableDecode::decodesEndOnceStopped_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("JPEG") << QStringLiteral("picture.jpg");
    QTest::newRow("PNG") << QStringLiteral("picture.png");
    QTest::newRow("TIFF") << QStringLiteral("picture.tif");
}

// The import's decode of the whole picture, begun once decodes stopped, ends refused; the same picture
// decodes whole once they go on.
void TestStoppableDecode::decodesEndOnceStopped()
{
    QFETCH(QString, file);
    const QString path = m_root + QLatin1Char('/') + file;
    const QSize size(640, 480);
    QVERIFY(file.endsWith(QLatin1String(".tif")) ? stoppableDecodeWriteTiff(path, size)
                                                 : TestSupport::noisyPicture(size, 9).save(path, nullptr, 95));
    auto manager = std::make_shared<Project::AssetManager>(nullptr);
    const auto asset = std::dynamic_pointer_cast<Project::AssetItemImage>(manager->assetForFile(path));
    QVERIFY(asset);

    const auto goOn = qScopeGuard([] { Project::StoppableDecode::resumeAll(); });
    Project::StoppableDecode::stopAll();
    QString refusal;
    try {
        asset->provePixels(false);
    } catch (const Project::AssetException &exception) {
        refusal = exception.message();
    }
    QVERIFY2(refusal.contains(path), qPrintable(refusal));
    QVERIFY(!asset->decodedWhole());

    Project::StoppableDecode::resumeAll();
    asset->provePixels(true);
    QVERIFY(asset->decodedWhole());
    const Project::AssetPixels pixels = asset->loadPixels();
    QCOMPARE(QSize(pixels.layout().width, pixels.layout().height), size);
    QVERIFY(pixels.layout().supported);
}

// A TIFF read's header comes first and its picture after: a stop in between ends the picture's decode.
void TestStoppableDecode::tiffWhoseHeaderWasReadEndsOnceStopped()
{
    const QString path = m_root + QStringLiteral("/picture.tif");
    QVERIFY(stoppableDecodeWriteTiff(path, QSize(640, 480)));
    Project::TiffReader reader(path);
    QCOMPARE(reader.facts().height, 480);
    const auto goOn = qScopeGuard([] { Project::StoppableDecode::resumeAll(); });
    Project::StoppableDecode::stopAll();
    QVERIFY_EXCEPTION_THROWN(reader.readPicture(Project::TiffReader::Cmyk::PlainRgb), Project::AssetException);
}

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestStoppableDecode)
#include "tst_stoppabledecode.moc"
