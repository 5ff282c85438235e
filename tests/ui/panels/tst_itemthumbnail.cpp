// The rows of an image layer's picture, in the layer list and in the contents panel, show what the
// canvas shows when the project is opened again in the same home: a picture whose file no longer reads,
// or is gone, has the mark of a missing picture, and one replaced by another picture shows that one,
// never the thumbnail kept of the file before. A picture that never had a thumbnail kept does the same.
// Thumbnails are read off the window's thread and show once read: one read for a picture the row has
// since left shows nowhere.
#include "app/ImageCache.h"
#include "app/Settings.h"
#include "project/AssetItemImage.h"
#include "project/AssetManager.h"
#include "project/AssetNotifications.h"
#include "project/ImageLayer.h"
#include "project/ImageLayerItem.h"
#include "project/Project.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/panels/PanelTestSupport.h"
#include "ui/panels/ContentControls.h"
#include "ui/panels/ContentImageItem.h"
#include "ui/panels/BackgroundThumbnails.h"
#include "ui/panels/ContentImageList.h"
#include "ui/panels/LayerItemDelegate.h"
#include "ui/panels/LayerList.h"
#include "ui/panels/PanelResources.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>

#include <memory>
#include <vector>

#include <tiffio.h>

namespace {

const QColor pictureColour(250, 200, 0);
const QColor otherPictureColour(200, 30, 160);

// A picture of about that colour whose every pixel differs a little, so that its PNG holds pixel data
// worth cutting into.
QImage grainyPicture(const QColor &colour)
{
    QRandomGenerator grain(7);
    QImage picture(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const auto near = [&grain](int channel) { return qBound(0, channel + int(grain.bounded(9)) - 4, 255); };
            picture.setPixel(x, y, qRgb(near(colour.red()), near(colour.green()), near(colour.blue())));
        }
    }
    return picture;
}

// The mark of a missing picture as a row's square of that size shows it: the mark's own image in the
// middle of the checkerboard, which starts at the square's corner.
QImage markOnCheckerboard(const QSize &square)
{
    registerPanelResources();
    QImage expected(square, QImage::Format_RGB32);
    QPainter painter(&expected);
    painter.fillRect(expected.rect(), QBrush(QPixmap(QStringLiteral(":/preview-checkerboard-tile.png"))));
    const QImage mark(QStringLiteral(":/images/icon/missing-layer-normal.png"));
    painter.drawImage((square.width() - mark.width()) / 2, (square.height() - mark.height()) / 2, mark);
    painter.end();
    return expected;
}

// A TIFF as cameras and editors write one: its picture in the first directory, compressed, and a reduced
// copy of it in that directory's SubIFD, which thumbnails are made from. The picture's compressed bytes
// are then overwritten, so that its header and the reduced copy read but the picture does not decode.
bool writeTiffWithDamagedPicture(const QString &path, const QColor &colour)
{
    const auto writeDirectory = [&colour](TIFF *tiff, uint32_t width, uint32_t height, uint16_t compression) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
        std::vector<uchar> row(size_t(width) * 3);
        for (uint32_t x = 0; x < width; ++x) {
            row[3 * x] = uchar(colour.red());
            row[3 * x + 1] = uchar(colour.green());
            row[3 * x + 2] = uchar(colour.blue());
        }
        bool written = true;
        for (uint32_t y = 0; y < height && written; ++y)
            written = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
        return written && TIFFWriteDirectory(tiff) == 1;
    };
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    // The next directory written is the SubIFD.
    uint64_t subIfd = 0;
    TIFFSetField(tiff, TIFFTAG_SUBIFD, 1, &subIfd);
    const bool written =
        writeDirectory(tiff, 120, 80, COMPRESSION_LZW) && writeDirectory(tiff, 30, 20, COMPRESSION_NONE);
    TIFFClose(tiff);
    if (!written)
        return false;

    tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return false;
    uint64_t *offsets = nullptr;
    uint64_t *byteCounts = nullptr;
    const bool found = TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) == 1 &&
                       TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &byteCounts) == 1;
    const qint64 offset = found ? qint64(offsets[0]) : 0;
    const qint64 byteCount = found ? qint64(byteCounts[0]) : 0;
    TIFFClose(tiff);
    QFile file(path);
    // Codes beyond any the LZW table holds yet.
    return found && file.open(QIODevice::ReadWrite) && file.seek(offset) &&
           file.write(QByteArray(int(byteCount), '\xff')) == byteCount;
}

} // namespace

class TestItemThumbnail : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsShowWhatTheFileNowHolds_data();
    void rowsShowWhatTheFileNowHolds();
    void relinkedRowsShowTheNewFile();
    void previewOfAPictureTheCanvasCannotDecode();
    void thumbnailOfAPictureLeftShowsNowhere();

private:
    // Waits until both rows show the mark of a missing picture, and compares each with it.
    void compareWithMarks();
    // The rows shown for a new project and a layer (not added yet) of a picture, and the path of another
    // picture to relink it to; null when the pictures cannot be written.
    Project::ImageLayer *layerToRelink(QString *other);
    // The application's cache, reading its folder as a program started in that home does.
    void startCache();
    // The layer list and the contents panel side by side, following the project; the contents panel shows
    // the layer it is given.
    void showRows(Project::Project *project);
    QImage layerRowThumbnail() const;
    QImage contentRowPreview() const;

    QString m_folder;
    std::shared_ptr<App::ImageCache> m_cache;
    std::unique_ptr<Project::Project> m_project;
    std::unique_ptr<QWidget> m_window;
    LayerList *m_layerList = nullptr;
    ContentControls *m_contents = nullptr;
};

void TestItemThumbnail::init()
{
    m_folder = TestSupport::testRoot() + QLatin1Char('/') +
               QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    QDir(m_folder).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/cache")));
    App::Settings::instance().setValue(QStringLiteral("cache/dir"), m_folder + QStringLiteral("/cache"), App::User);
    startCache();
}

void TestItemThumbnail::cleanup()
{
    m_window.reset();
    m_project.reset();
    App::ImageCache::setShared(nullptr);
    if (m_cache)
        m_cache->waitForWorker();
    m_cache.reset();
}

void TestItemThumbnail::startCache()
{
    // The cache left writes its files and index before the next one reads them.
    App::ImageCache::setShared(nullptr);
    if (m_cache)
        m_cache->waitForWorker();
    m_cache.reset();
    m_cache = std::make_shared<App::ImageCache>();
    App::ImageCache::setShared(m_cache);
}

void TestItemThumbnail::showRows(Project::Project *project)
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(640, 300);
    auto *layout = new QHBoxLayout(m_window.get());
    m_layerList = new LayerList(m_window.get());
    m_contents = new ContentControls(m_window.get());
    layout->addWidget(m_layerList);
    layout->addWidget(m_contents);
    m_layerList->setProject(project);
    m_contents->setProject(project);
    TestSupport::showActive(m_window.get());
}

QImage TestItemThumbnail::layerRowThumbnail() const
{
    const QRect row = m_layerList->visualRect(m_layerList->model()->index(0, 0));
    return m_layerList->viewport()->grab().toImage().copy(LayerItemDelegate::thumbnailRect(row));
}

QImage TestItemThumbnail::contentRowPreview() const
{
    ContentImageList *list = m_contents->imageList();
    auto *row = list && list->count() > 0 ? static_cast<ContentImageItem *>(list->widgetAt(0)) : nullptr;
    return row ? row->preview()->pixmap(Qt::ReturnByValue).toImage() : QImage();
}

void TestItemThumbnail::rowsShowWhatTheFileNowHolds_data()
{
    // What becomes of the picture's file, whether the rows showed it before, and what the rows show
    // then: a colour, or none for the mark of a missing picture.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("shownBefore");
    QTest::addColumn<QColor>("shown");
    QTest::newRow("emptied") << QStringLiteral("empty") << true << QColor();
    QTest::newRow("cut inside its pixels") << QStringLiteral("cut") << true << QColor();
    QTest::newRow("JPEG cut inside its pixels") << QStringLiteral("cut JPEG") << true << QColor();
    QTest::newRow("text named .png") << QStringLiteral("text") << true << QColor();
    QTest::newRow("moved away") << QStringLiteral("moved away") << true << QColor();
    QTest::newRow("another picture moved over it") << QStringLiteral("moved over") << true << otherPictureColour;
    QTest::newRow("emptied, never shown") << QStringLiteral("empty") << false << QColor();
    QTest::newRow("cut inside its pixels, never shown") << QStringLiteral("cut") << false << QColor();
}

// A project of one image layer is saved, its rows shown (so the cache keeps their thumbnails) and the
// program left; the picture's file changes; the project opened again in the same home shows its rows.
void TestItemThumbnail::rowsShowWhatTheFileNowHolds()
{
    QFETCH(QString, change);
    QFETCH(bool, shownBefore);
    QFETCH(QColor, shown);
    const QString picture = m_folder + QStringLiteral("/picture.png");
    QVERIFY(grainyPicture(pictureColour).save(picture));
    const QString saved = m_folder + QStringLiteral("/project.brelvo");
    m_project = std::make_unique<Project::Project>(QSize(120, 80));
    if (shownBefore)
        showRows(m_project.get());
    auto *layer = new Project::ImageLayer(m_project->assetManager().lock()->assetForFile(picture), m_project.get());
    m_project->addLayer(layer, 0);
    QVERIFY(m_project->save(saved, {}));
    if (shownBefore) {
        m_contents->updateSelectedLayer(layer);
        BRELVO_TRY_VERIFY(PanelTest::near(layerRowThumbnail().pixelColor(18, 18), pictureColour, 8));
        BRELVO_TRY_VERIFY(PanelTest::near(contentRowPreview().pixelColor(13, 13), pictureColour, 8));
    }
    m_window.reset();
    m_project.reset();
    startCache();

    QFile file(picture);
    QByteArray bytes;
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    file.close();
    if (change == QLatin1String("cut")) {
        bytes = png.left(png.size() / 2);
    } else if (change == QLatin1String("cut JPEG")) {
        QBuffer jpeg(&bytes);
        QVERIFY(jpeg.open(QIODevice::WriteOnly) && grainyPicture(pictureColour).save(&jpeg, "JPEG", 95));
        bytes = bytes.left(bytes.size() / 2);
    } else if (change == QLatin1String("text")) {
        bytes = "Shot list for Tuesday: the harbour at dawn, the market, the ferry.\n";
    } else if (change == QLatin1String("moved away")) {
        QVERIFY(QFile::rename(picture, m_folder + QStringLiteral("/elsewhere.png")));
    } else if (change == QLatin1String("moved over")) {
        const QString other = m_folder + QStringLiteral("/other.png");
        QVERIFY(grainyPicture(otherPictureColour).save(other));
        QVERIFY(QFile::remove(picture) && QFile::rename(other, picture));
    }
    if (!change.startsWith(QLatin1String("moved"))) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
    }

    m_project = std::make_unique<Project::Project>();
    showRows(m_project.get());
    QVariantMap viewer;
    QVERIFY(m_project->open(saved, viewer));
    m_contents->updateSelectedLayer(m_project->layers().value(0));
    if (shown.isValid()) {
        BRELVO_TRY_VERIFY(PanelTest::near(layerRowThumbnail().pixelColor(18, 18), shown, 8));
        BRELVO_TRY_VERIFY(PanelTest::near(contentRowPreview().pixelColor(13, 13), shown, 8));
        return;
    }
    compareWithMarks();
}

Project::ImageLayer *TestItemThumbnail::layerToRelink(QString *other)
{
    const QString picture = m_folder + QStringLiteral("/picture.png");
    *other = m_folder + QStringLiteral("/other.png");
    if (!grainyPicture(pictureColour).save(picture) || !grainyPicture(otherPictureColour).save(*other))
        return nullptr;
    m_project = std::make_unique<Project::Project>(QSize(120, 80));
    showRows(m_project.get());
    return new Project::ImageLayer(m_project->assetManager().lock()->assetForFile(picture), m_project.get());
}

// A picture shown in its rows is relinked to another file: both rows show the other picture.
void TestItemThumbnail::relinkedRowsShowTheNewFile()
{
    QString other;
    Project::ImageLayer *layer = layerToRelink(&other);
    QVERIFY(layer);
    const std::shared_ptr<Project::AssetManager> assets = m_project->assetManager().lock();
    const Project::AssetItemPtr asset = static_cast<Project::ImageLayerItem *>(layer->items().first())->asset();
    m_project->addLayer(layer, 0);
    QVERIFY(m_project->save(m_folder + QStringLiteral("/project.brelvo"), {}));
    m_contents->updateSelectedLayer(layer);
    BRELVO_TRY_VERIFY(PanelTest::near(layerRowThumbnail().pixelColor(18, 18), pictureColour, 8));
    BRELVO_TRY_VERIFY(PanelTest::near(contentRowPreview().pixelColor(13, 13), pictureColour, 8));

    QVERIFY(assets->relinkAsset(asset->id(), other, false, true));
    BRELVO_TRY_VERIFY(PanelTest::near(layerRowThumbnail().pixelColor(18, 18), otherPictureColour, 8));
    BRELVO_TRY_VERIFY(PanelTest::near(contentRowPreview().pixelColor(13, 13), otherPictureColour, 8));
}

// A TIFF whose reduced copy reads but whose picture does not decode: its rows show the reduced copy
// until the canvas decodes the picture and fails, and from then on the mark of a missing picture, as the
// canvas shows its placeholder, never the thumbnail kept of the reduced copy.
void TestItemThumbnail::previewOfAPictureTheCanvasCannotDecode()
{
    const QString picture = m_folder + QStringLiteral("/damaged.tiff");
    QVERIFY(writeTiffWithDamagedPicture(picture, pictureColour));
    m_project = std::make_unique<Project::Project>(QSize(120, 80));
    showRows(m_project.get());
    const Project::AssetItemPtr asset = m_project->assetManager().lock()->assetForFile(picture);
    auto *layer = new Project::ImageLayer(asset, m_project.get());
    m_project->addLayer(layer, 0);
    m_contents->updateSelectedLayer(layer);
    BRELVO_TRY_VERIFY(PanelTest::near(layerRowThumbnail().pixelColor(18, 18), pictureColour, 8));
    BRELVO_TRY_VERIFY(PanelTest::near(contentRowPreview().pixelColor(13, 13), pictureColour, 8));

    // What the canvas's render does with the picture.
    const auto image = std::dynamic_pointer_cast<Project::AssetItemImage>(asset);
    QVERIFY(image);
    image->loadPixels();
    QVERIFY(image->isBroken());

    showRows(m_project.get());
    m_contents->updateSelectedLayer(layer);
    compareWithMarks();
}

// The row's thumbnail is read while the row goes on to another picture (the item relinked): the thumbnail
// read of the picture before lands and shows nowhere; the one of the picture now comes after and shows.
void TestItemThumbnail::thumbnailOfAPictureLeftShowsNowhere()
{
    QString other;
    Project::ImageLayer *layer = layerToRelink(&other);
    QVERIFY(layer);
    const std::shared_ptr<Project::AssetManager> assets = m_project->assetManager().lock();
    const Project::AssetItemPtr asset = static_cast<Project::ImageLayerItem *>(layer->items().first())->asset();

    // Each read of a thumbnail waits on the thread that reads it until the test lets it go on.
    QSemaphore reading;
    QSemaphore goOn;
    const QMetaObject::Connection hold = connect(
        Project::AssetNotifications::instance(), &Project::AssetNotifications::previewStarted, this,
        [&] {
            reading.release();
            goOn.acquire();
        },
        Qt::DirectConnection);
    const auto letGo = qScopeGuard([&] {
        disconnect(hold);
        goOn.release(100);
    });
    m_project->addLayer(layer, 0);
    m_contents->updateSelectedLayer(layer);
    BRELVO_TRY_VERIFY(reading.tryAcquire());
    // Relinked while the picture before is read: the rows ask for the other picture, read after it.
    QVERIFY(assets->relinkAsset(asset->id(), other, false, true));
    QStringList landed;
    bool shownOnLanding = false;
    connect(BackgroundThumbnails::instance(), &BackgroundThumbnails::ready, this, [&](const QString &key) {
        landed.append(key);
        shownOnLanding = shownOnLanding || PanelTest::near(contentRowPreview().pixelColor(13, 13), pictureColour, 8)
                         || PanelTest::near(layerRowThumbnail().pixelColor(18, 18), pictureColour, 8);
    });
    goOn.release();
    BRELVO_TRY_COMPARE(landed.size(), 1);
    QVERIFY2(!shownOnLanding, "a row shows the thumbnail of the picture it left");
    QVERIFY(!PanelTest::near(contentRowPreview().pixelColor(13, 13), otherPictureColour, 8));
    BRELVO_TRY_VERIFY(reading.tryAcquire());
    goOn.release();
    BRELVO_TRY_VERIFY(PanelTest::near(contentRowPreview().pixelColor(13, 13), otherPictureColour, 8));
    BRELVO_TRY_VERIFY(PanelTest::near(layerRowThumbnail().pixelColor(18, 18), otherPictureColour, 8));
    QVERIFY2(!shownOnLanding, "a row shows the thumbnail of the picture it left");
}

void TestItemThumbnail::compareWithMarks()
{
    // The mark shows once the read found the picture unreadable.
    BRELVO_TRY_VERIFY(layerRowThumbnail().convertToFormat(QImage::Format_RGB32)
                      == markOnCheckerboard(layerRowThumbnail().size()));
    BRELVO_TRY_VERIFY(contentRowPreview().convertToFormat(QImage::Format_RGB32)
                      == markOnCheckerboard(contentRowPreview().size()));
    const QImage layerRow = layerRowThumbnail().convertToFormat(QImage::Format_RGB32);
    BRELVO_COMPARE_IMAGES(layerRow, markOnCheckerboard(layerRow.size()), 0);
    const QImage contentRow = contentRowPreview().convertToFormat(QImage::Format_RGB32);
    BRELVO_COMPARE_IMAGES(contentRow, markOnCheckerboard(contentRow.size()), 0);
}

BRELVO_TEST_MAIN_WITH(ProgramTestApplication, TestItemThumbnail)
#include "tst_itemthumbnail.moc"
