// Pictures brought in through the window's own paths: opened at start (as "-f" does), imported into the
// project and dropped on it. A file whose header reads but whose pixels end before the rows it states is
// refused as a file whose header does not read: one box names the file and the reason, and the document
// is as it was, with no canvas made or changed and nothing in its history.
#include "app/Application.h"
#include "project/AssetManager.h"
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "project/commands/CanvasSizeChange.h"
#include "render/RenderEngine.h"
#include "tests/support/ProgramTestApplication.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/shell/MessageBoxesSeen.h"
#include "ui/shell/MainWindow.h"

#include <tiffio.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QUndoStack>
#include <QUrl>
#include <QtTest>

#include <vector>

namespace {

// A JPEG whose scan data ends at half of its rows: its header is whole.
bool writeCutJpeg(const QString &path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!TestSupport::noisyPicture(QSize(600, 400), 5).save(&buffer, "JPG", 90))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes.left(bytes.size() / 2)) == bytes.size() / 2;
}

// A grey TIFF in deflated strips of eight rows, one strip in the middle holding bytes that inflate to
// nothing: as many as a sound strip of the picture takes, so only its decode tells.
bool writeTiffWithADamagedStrip(const QString &path)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    const uint32_t width = 600;
    const uint32_t height = 400;
    const uint32_t rowsPerStrip = 8;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    QRandomGenerator random(3);
    std::vector<uint8_t> strip(size_t(width) * rowsPerStrip);
    bool written = true;
    const uint32_t strips = height / rowsPerStrip;
    for (uint32_t s = 0; written && s < strips; ++s) {
        if (s == strips / 2) {
            std::vector<uint8_t> garbage(2000, 0xff);
            written = TIFFWriteRawStrip(tiff, s, garbage.data(), tmsize_t(garbage.size())) > 0;
            continue;
        }
        for (uint8_t &level : strip)
            level = uint8_t(random.bounded(256));
        written = TIFFWriteEncodedStrip(tiff, s, strip.data(), tmsize_t(strip.size())) > 0;
    }
    written = written && TIFFWriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    return written;
}

} // namespace

class PictureImportTest : public QObject
{
    Q_OBJECT

private slots:
    void pictureThatEndsEarlyIsRefusedLeavingTheDocument_data();
    void pictureThatEndsEarlyIsRefusedLeavingTheDocument();

private:
    static App::Application *application() { return static_cast<App::Application *>(QCoreApplication::instance()); }
};

void PictureImportTest::pictureThatEndsEarlyIsRefusedLeavingTheDocument_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("file");
    for (const QString &way : {QStringLiteral("opened at start"), QStringLiteral("imported"), QStringLiteral("dropped")}) {
        QTest::newRow(qPrintable(way + QStringLiteral(", JPEG cut short"))) << way << QStringLiteral("cut.jpg");
        QTest::newRow(qPrintable(way + QStringLiteral(", TIFF with a damaged strip"))) << way << QStringLiteral("damaged.tif");
    }
}

void PictureImportTest::pictureThatEndsEarlyIsRefusedLeavingTheDocument()
{
    QFETCH(QString, way);
    QFETCH(QString, file);
    const QString path = TestSupport::testRoot() + QLatin1Char('/') + file;
    QVERIFY(file.endsWith(QLatin1String(".jpg")) ? writeCutJpeg(path) : writeTiffWithADamagedStrip(path));

    MainWindow window;
    TestSupport::showActive(&window);
    Project::Project *project = nullptr;
    QByteArray document;
    int steps = 0;
    int assets = 0;
    if (way != QLatin1String("opened at start")) {
        // An empty canvas of another size than the picture's: the import would ask to change it.
        window.newProject();
        project = application()->currentProject();
        project->undoStack()->push(new Project::Commands::CanvasSizeChange(project, 500, 300, true));
        document = QJsonDocument(project->toJson()).toJson();
        steps = project->undoStack()->count();
        assets = project->assetManager().lock()->assets().size();
    }
    QSignalSpy placeholders(window.renderEngine(), &RenderEngine::finishedRenderingForScreen);
    // A question about the canvas is answered Yes, as the user who lets the canvas take the picture's size.
    MessageBoxesSeen boxes({QStringLiteral("Yes"), QStringLiteral("OK")});
    const QString refusal = QStringLiteral("Import image failed: '%1' failed to import. ").arg(path);
    if (way == QLatin1String("dropped"))
        window.dropUrls({QUrl::fromLocalFile(path)});
    else
        window.openImage(path);
    // Refused, or shown as the placeholder of a picture that did not decode.
    const auto settled = [&] {
        if (boxes.texts().filter(refusal).size() == 1)
            return true;
        for (const QVariantList &screen : qAsConst(placeholders)) {
            if (!screen.first().value<RenderResultPtr>()->placeholders().isEmpty())
                return true;
        }
        return false;
    };
    BRELVO_TRY_VERIFY(settled());
    QVERIFY(TestLimits::handleQueuedEvents());
    const QStringList told = boxes.texts();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().startsWith(refusal) && told.first().size() > refusal.size(), qPrintable(told.first()));

    if (!project) {
        QCOMPARE(application()->currentProject(), nullptr);
        return;
    }
    QCOMPARE(application()->currentProject(), project);
    QCOMPARE(QJsonDocument(project->toJson()).toJson(), document);
    QCOMPARE(project->undoStack()->count(), steps);
    QCOMPARE(project->undoStack()->index(), steps);
    QCOMPARE(project->assetManager().lock()->assets().size(), assets);
    QVERIFY(window.closeProject(false));
}

BRELVO_TEST_MAIN_WITH(ProgramTestApplication, PictureImportTest)
#include "tst_pictureimport.moc"
