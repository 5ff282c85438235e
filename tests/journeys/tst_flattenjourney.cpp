// What a mask hides stays hidden in every picture without transparency. A photo covers a canvas left
// transparent, and the user gives it a mask in the masks panel: the JPEG export, the PNG exported
// without transparency and the batch's JPEG each hold the PNG exported with transparency laid over
// white, and the preview on the second monitor shows it over the preview's own black. The program runs
// on an X server of the test's own with two screens.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/export/FormatJPEG.h"
#include "tests/journeys/JourneyProjects.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/journeys/SharedProgramJourney.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRect>
#include <QtTest>

#include <cmath>

namespace {

const QSize flattenPhotoSize(240, 180);

// A photo without sharp edges, so that a JPEG of it stays within a few levels of its pixels: warm
// colours drifting across it, about those of the photo the fault was found with.
QImage flattenPhoto()
{
    QImage photo(flattenPhotoSize, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y,
                           qRgb(185 + 40 * x / photo.width(), 135 + 40 * y / photo.height(),
                                40 + 25 * (x + y) / (photo.width() + photo.height())));
    }
    return photo;
}

// The sRGB picture with transparency over white, mixed on its encoded values as the canvas lays layers
// over its background.
QImage overWhite(const QImage &withAlpha)
{
    const QImage source = withAlpha.convertToFormat(QImage::Format_ARGB32);
    QImage flat(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb pixel = source.pixel(x, y);
            const double alpha = qAlpha(pixel) / 255.0;
            const auto over = [alpha](int level) { return int(std::lround(level * alpha + 255.0 * (1.0 - alpha))); };
            flat.setPixel(x, y, qRgb(over(qRed(pixel)), over(qGreen(pixel)), over(qBlue(pixel))));
        }
    }
    return flat;
}

// The largest difference of any channel between the picture and the expected one, with where it is;
// -1 when their sizes differ.
int largestDifference(const QImage &picture, const QImage &expected, QPoint *where)
{
    if (picture.size() != expected.size())
        return -1;
    int largest = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb a = picture.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            const int difference =
                qMax(qMax(std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b))), std::abs(qBlue(a) - qBlue(b)));
            if (difference > largest) {
                largest = difference;
                *where = QPoint(x, y);
            }
        }
    }
    return largest;
}

QString colourText(QRgb pixel)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

// The picture with each block of block x block pixels (fewer at its right and bottom edges) replaced by
// their mean colour, one pixel a block.
QImage blockMeans(const QImage &picture, int block)
{
    QImage means((picture.width() + block - 1) / block, (picture.height() + block - 1) / block, QImage::Format_RGB32);
    for (int by = 0; by < means.height(); ++by) {
        for (int bx = 0; bx < means.width(); ++bx) {
            double sums[3] = {0.0, 0.0, 0.0};
            int count = 0;
            for (int y = by * block; y < qMin(picture.height(), (by + 1) * block); ++y) {
                for (int x = bx * block; x < qMin(picture.width(), (bx + 1) * block); ++x) {
                    const QRgb pixel = picture.pixel(x, y);
                    sums[0] += qRed(pixel);
                    sums[1] += qGreen(pixel);
                    sums[2] += qBlue(pixel);
                    ++count;
                }
            }
            means.setPixel(bx, by,
                           qRgb(int(std::lround(sums[0] / count)), int(std::lround(sums[1] / count)),
                                int(std::lround(sums[2] / count))));
        }
    }
    return means;
}

// Empty when the file holds the expected picture within the tolerance, compared pixel by pixel or, for
// a JPEG, by the mean colours of its 16 x 16 blocks, which its compression keeps where it loses the
// colour of single pixels at sharp changes; else what differs where.
QString differenceFrom(const QString &path, const QImage &expected, int tolerance)
{
    const QImage picture(path);
    if (picture.isNull())
        return path + QStringLiteral(" cannot be read");
    if (picture.size() != expected.size())
        return QStringLiteral("%1 is %2x%3").arg(path).arg(picture.width()).arg(picture.height());
    const int block = path.endsWith(QLatin1String(".jpg")) ? 16 : 1;
    const QImage shown = blockMeans(picture, block);
    const QImage wanted = blockMeans(expected, block);
    QPoint where;
    if (largestDifference(shown, wanted, &where) <= tolerance)
        return QString();
    return QStringLiteral("%1 holds %2 in the %3-pixel block at %4,%5 where the picture over white is %6")
        .arg(QFileInfo(path).fileName(), colourText(shown.pixel(where)))
        .arg(block)
        .arg(where.x() * block)
        .arg(where.y() * block)
        .arg(colourText(wanted.pixel(where)));
}

// Where the preview, a window at that rectangle of its screen, shows a canvas of that size: fitted
// into the window less 12 pixels each side, and centred.
QRectF previewPlace(const QRect &window, const QSize &canvas)
{
    const QSizeF fit(window.width() - 24, window.height() - 24);
    const double scale = fit.width() / fit.height() > double(canvas.width()) / canvas.height()
                             ? fit.height() / canvas.height()
                             : fit.width() / canvas.width();
    const QSizeF shown(canvas.width() * scale, canvas.height() * scale);
    return QRectF(QPointF(window.x() + (window.width() - shown.width()) / 2.0,
                          window.y() + (window.height() - shown.height()) / 2.0),
                  shown);
}

// Empty when the screen shows the picture with transparency over black in the place, at every fourth
// pixel away from its edges, within the tolerance; else what differs where. A screen pixel may show
// any of the picture's pixels around the one under its centre, where the scaling rounds the other way.
QString previewDifference(const QImage &screen, const QRectF &place, const QImage &withAlpha, int tolerance)
{
    const QImage picture = withAlpha.convertToFormat(QImage::Format_ARGB32);
    const auto overBlack = [&picture](int u, int v, int channel) {
        const QRgb pixel = picture.pixel(qBound(0, u, picture.width() - 1), qBound(0, v, picture.height() - 1));
        const int level = channel == 0 ? qRed(pixel) : channel == 1 ? qGreen(pixel) : qBlue(pixel);
        return int(std::lround(level * qAlpha(pixel) / 255.0));
    };
    for (int y = int(std::ceil(place.top())) + 2; y < int(place.bottom()) - 2; y += 4) {
        for (int x = int(std::ceil(place.left())) + 2; x < int(place.right()) - 2; x += 4) {
            const int u = int((x + 0.5 - place.left()) * picture.width() / place.width());
            const int v = int((y + 0.5 - place.top()) * picture.height() / place.height());
            const QRgb shown = screen.pixel(x, y);
            const int shownLevels[3] = {qRed(shown), qGreen(shown), qBlue(shown)};
            for (int channel = 0; channel < 3; ++channel) {
                int low = 255;
                int high = 0;
                for (int dv = -1; dv <= 1; ++dv) {
                    for (int du = -1; du <= 1; ++du) {
                        low = qMin(low, overBlack(u + du, v + dv, channel));
                        high = qMax(high, overBlack(u + du, v + dv, channel));
                    }
                }
                if (shownLevels[channel] < low - tolerance || shownLevels[channel] > high + tolerance)
                    return QStringLiteral("the preview shows %1 at %2,%3 where the picture over black is %4")
                        .arg(colourText(shown))
                        .arg(x)
                        .arg(y)
                        .arg(colourText(qRgb(overBlack(u, v, 0), overBlack(u, v, 1), overBlack(u, v, 2))));
            }
        }
    }
    return QString();
}

} // namespace

class FlattenJourney : public SharedProgramJourney
{
    Q_OBJECT

public:
    FlattenJourney()
        : SharedProgramJourney(QStringLiteral("flatten"))
    {}

private slots:
    void picturesWithoutTransparencyShowWhatTheCanvasShows_data();
    void picturesWithoutTransparencyShowWhatTheCanvasShows();

private:
    // Sets the single export's format to PNG, with or without transparency as asked, or to JPEG, and
    // exports the canvas to the path, waiting for the file.
    bool exportAs(const QString &format, bool transparency, const QString &path);
    // Shows the preview with Ctrl+M and waits until the second screen shows the picture over black;
    // why not, with that screen saved beside the files, when it does not. The preview is closed again.
    QString previewFailure(const QString &folder, const QImage &withAlpha);
};

bool FlattenJourney::exportAs(const QString &format, bool transparency, const QString &path)
{
    ProgramSession &program = *m_program;
    return program.chooseExportSettings(format, QString(), transparency) && program.startExport(path) &&
           TestLimits::waitFor([&] { return QFile::exists(path); }) && program.waitForRenderIdle();
}

QString FlattenJourney::previewFailure(const QString &folder, const QImage &withAlpha)
{
    ProgramSession &program = *m_program;
    const QRect window = program.activateWindow() ? program.showPreview() : QRect();
    if (window.isEmpty())
        return QStringLiteral("the preview window does not show");
    const QString preview = program.findPath(QStringLiteral("PreviewWindow"));
    const QRectF place = previewPlace(window, withAlpha.size());
    QImage screen;
    QString failure;
    // Its display table takes the screen's colours a few levels from sRGB's.
    const bool shown = TestLimits::waitFor([&] {
            screen = XvfbServer::screenImage(1);
            failure = screen.isNull() ? QStringLiteral("the second screen cannot be read")
                                      : previewDifference(screen, place, withAlpha, 6);
            return failure.isEmpty();
        });
    if (!shown)
        screen.save(folder + QStringLiteral("/second-screen.png"));
    if (!program.activateWindow() || !program.pressKeys(QStringLiteral("Ctrl+M")) ||
        !TestLimits::waitFor([&] { return !program.objectProperties(preview).value(QStringLiteral("visible")).toBool(); }))
        return failure.isEmpty() ? QStringLiteral("the preview does not close") : failure;
    return failure;
}

void FlattenJourney::picturesWithoutTransparencyShowWhatTheCanvasShows_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("folderName");
    // Transparent at the top, opaque at the bottom, as a new gradient mask is.
    QTest::newRow("gradient mask") << "Gradient"
                                   << "gradient";
    // A soft edge: 20 % softness, as a new area mask has.
    QTest::newRow("area mask") << "Area"
                               << "area";
}

void FlattenJourney::picturesWithoutTransparencyShowWhatTheCanvasShows()
{
    QFETCH(QString, mask);
    QFETCH(QString, folderName);
    const QString folder = m_home + QLatin1Char('/') + folderName;
    QVERIFY(QDir().mkpath(folder));
    const QString photoFile = folder + QStringLiteral("/photo.png");
    QVERIFY(flattenPhoto().save(photoFile));

    // The photo covers the canvas, whose background stays transparent; the batch writes JPEGs.
    const QString saved = folder + QStringLiteral("/masked.brelvo");
    {
        Project::Project project(flattenPhotoSize);
        auto *photo = new Project::ImageLayer(project.assetManager().lock()->assetForFile(photoFile), &project);
        project.addLayer(photo, 0);
        project.selectLayer(photo, true);
        journeyUseOneBatchOutput(project, new Project::Export::FormatJPEG, folder, QStringLiteral("{sequence}"));
        QVERIFY(project.save(saved, QVariantMap()));
    }
    ProgramSession &program = *m_program;
    m_program->callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), saved}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    BRELVO_TRY_VERIFY(program.modalClassName(50).isEmpty());
    QCOMPARE(program.documentJson()
                 .value(QStringLiteral("canvas"))
                 .toObject()
                 .value(QStringLiteral("background"))
                 .toObject()
                 .value(QStringLiteral("a"))
                 .toInt(-1),
             0);

    QVERIFY(
        program.chooseMenuEntry(QStringLiteral("mask-control__add"), QStringLiteral("mask-control__add__menu"), mask));
    BRELVO_TRY_COMPARE(program.documentJson()
                           .value(QStringLiteral("layers"))
                           .toArray()
                           .at(0)
                           .toObject()
                           .value(QStringLiteral("masks"))
                           .toArray()
                           .at(0)
                           .toObject()
                           .value(QStringLiteral("type"))
                           .toString(),
                       mask);
    QVERIFY(program.waitForRenderIdle());

    const QString withAlpha = folder + QStringLiteral("/with-alpha.png");
    const QString withoutAlpha = folder + QStringLiteral("/without-alpha.png");
    const QString jpeg = folder + QStringLiteral("/export.jpg");
    QVERIFY(exportAs(QStringLiteral("PNG"), true, withAlpha));
    QVERIFY(exportAs(QStringLiteral("PNG"), false, withoutAlpha));
    QVERIFY(exportAs(QStringLiteral("JPEG"), false, jpeg));

    QVERIFY(program.runBatch());
    const QStringList batchFiles = QDir(folder + QStringLiteral("/batch")).entryList(QDir::Files);
    QCOMPARE(batchFiles.size(), 1);

    // The mask makes some of the picture transparent, and leaves some of it opaque.
    const QImage reference(withAlpha);
    QCOMPARE(reference.format(), QImage::Format_ARGB32);
    int fewest = 255;
    int most = 0;
    for (int y = 0; y < reference.height(); ++y) {
        for (int x = 0; x < reference.width(); ++x) {
            fewest = qMin(fewest, qAlpha(reference.pixel(x, y)));
            most = qMax(most, qAlpha(reference.pixel(x, y)));
        }
    }
    QCOMPARE(fewest, 0);
    QCOMPARE(most, 255);

    // Every picture that differs, each with where it differs most.
    const QImage expected = overWhite(reference);
    QStringList failures{differenceFrom(withoutAlpha, expected, 2), differenceFrom(jpeg, expected, 4),
                         differenceFrom(folder + QStringLiteral("/batch/") + batchFiles.first(), expected, 4),
                         previewFailure(folder, reference)};
    failures.removeAll(QString());
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
}

BRELVO_TEST_MAIN_ON_TWO_SCREENS(FlattenJourney)
#include "tst_flattenjourney.moc"
