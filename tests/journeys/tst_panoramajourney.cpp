// Panoramas wider than the graphics device's largest image: a user opens a project whose picture is
// 17000 or 40000 pixels wide, shown whole and scaled down or at full size in part, and exports it
// with Ctrl+E and in a batch. No error comes up, and both files hold the picture as it lies on the
// canvas, which the test scales itself from the picture's own pixels. A panorama brought into a new
// project gets the largest canvas of its proportions the device draws, and the canvas shows it whole.
// Printed, the page holds it whole as well.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/export/FormatPNG.h"
#include "tests/journeys/JourneyProjects.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/journeys/SharedProgramJourney.h"
#include "tests/support/PrintedPdfs.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTransform>
#include <QVector>
#include <QVector2D>
#include <QtTest>

#include <cmath>

namespace {

// Slow waves across and down: a picture whose colours a scaled copy keeps, whichever way it averages.
QImage panoramaPicture(const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgb(int(128 + 100 * std::sin(x * 2.0 * M_PI / 4000.0)),
                          int(128 + 90 * std::sin(y * 2.0 * M_PI / size.height() + x / 5000.0)),
                          int(40 + 180.0 * x / size.width()));
    }
    return picture;
}

// A ruler: dark lines one pixel wide every fourth column and every fourth row on a light ground, which
// a picture scaled twice shows as grey bands two pixels wide.
QImage panoramaRuler(const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = x % 4 == 0 || y % 4 == 0 ? qRgb(30, 30, 30) : qRgb(235, 235, 235);
    }
    return picture;
}

double panoramaLinear(int level)
{
    static const QVector<double> decoded = [] {
        QVector<double> table(256);
        for (int i = 0; i < 256; ++i) {
            const double v = i / 255.0;
            table[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        }
        return table;
    }();
    return decoded.at(level);
}

int panoramaEncoded(double linear)
{
    const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return qBound(0, int(std::lround(v * 255.0)), 255);
}

// The picture centred on a canvas of that size at that scale: each canvas pixel the average, in
// linear light, of the picture's pixels it covers, weighed by how much of each it covers.
QImage panoramaOnCanvas(const QImage &picture, const QSize &canvas, double scale)
{
    QImage expected(canvas, QImage::Format_RGB32);
    const double left = picture.width() / 2.0 - canvas.width() / 2.0 / scale;
    const double top = picture.height() / 2.0 - canvas.height() / 2.0 / scale;
    for (int y = 0; y < canvas.height(); ++y) {
        const double y0 = top + y / scale;
        const double y1 = top + (y + 1) / scale;
        for (int x = 0; x < canvas.width(); ++x) {
            const double x0 = left + x / scale;
            const double x1 = left + (x + 1) / scale;
            double sums[3] = {0, 0, 0};
            double weight = 0;
            for (int v = int(std::floor(y0)); v < int(std::ceil(y1)); ++v) {
                const double wy = qMin(v + 1.0, y1) - qMax(double(v), y0);
                const auto *row = reinterpret_cast<const QRgb *>(picture.constScanLine(v));
                for (int u = int(std::floor(x0)); u < int(std::ceil(x1)); ++u) {
                    const double w = wy * (qMin(u + 1.0, x1) - qMax(double(u), x0));
                    sums[0] += w * panoramaLinear(qRed(row[u]));
                    sums[1] += w * panoramaLinear(qGreen(row[u]));
                    sums[2] += w * panoramaLinear(qBlue(row[u]));
                    weight += w;
                }
            }
            expected.setPixel(x, y, qRgb(panoramaEncoded(sums[0] / weight), panoramaEncoded(sums[1] / weight),
                                         panoramaEncoded(sums[2] / weight)));
        }
    }
    return expected;
}

// Empty when the file holds the expected picture within the tolerance; else what differs where.
QString panoramaDifference(const QString &path, const QImage &expected, int tolerance)
{
    const QImage file = QImage(path).convertToFormat(QImage::Format_RGB32);
    if (file.isNull())
        return path + QStringLiteral(" cannot be read");
    if (file.size() != expected.size())
        return QStringLiteral("%1 is %2 x %3").arg(path).arg(file.width()).arg(file.height());
    for (int y = 0; y < file.height(); ++y) {
        for (int x = 0; x < file.width(); ++x) {
            const QRgb a = file.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > tolerance || std::abs(qGreen(a) - qGreen(b)) > tolerance ||
                std::abs(qBlue(a) - qBlue(b)) > tolerance)
                return QStringLiteral("%1 holds (%2,%3,%4) at %5,%6 where the scaled picture is (%7,%8,%9)")
                    .arg(QFileInfo(path).fileName())
                    .arg(qRed(a))
                    .arg(qGreen(a))
                    .arg(qBlue(a))
                    .arg(x)
                    .arg(y)
                    .arg(qRed(b))
                    .arg(qGreen(b))
                    .arg(qBlue(b));
        }
    }
    return QString();
}

// Colour that changes across only, slowly, and is never grey: the canvas view's picture keeps it
// whichever way it filters, and it stands apart from the view's ground around the canvas.
QImage panoramaStripes(const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int x = 0; x < size.width(); ++x) {
        const QRgb colour =
            qRgb(int(128 + 100 * std::sin(x * 2.0 * M_PI / 4000.0)), int(30 + 120.0 * x / size.width()), 220);
        for (int y = 0; y < size.height(); ++y)
            picture.setPixel(x, y, colour);
    }
    return picture;
}

// The part of a grab of the canvas view that differs from the view's ground (its corner's colour).
QRect panoramaShownArea(const QImage &shown)
{
    const QColor ground = shown.pixelColor(0, 0);
    QRect area;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor colour = shown.pixelColor(x, y);
            if (std::abs(colour.red() - ground.red()) + std::abs(colour.green() - ground.green())
                    + std::abs(colour.blue() - ground.blue()) > 24)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// Empty when the view shows the canvas of that size in the middle of what it grabbed, holding the
// picture covering it; else what it shows instead.
QString panoramaShownDifference(const QImage &shown, const QImage &picture, const QSize &canvas)
{
    if (shown.isNull())
        return QStringLiteral("no grab of the canvas view");
    const QRect area = panoramaShownArea(shown);
    const double aspect = double(canvas.width()) / canvas.height();
    if (area.width() < 200 || std::abs(area.width() / aspect - area.height()) > 2.0)
        return QStringLiteral("the view shows a %1 x %2 area at %3, %4 where a canvas of %5 x %6 would be")
            .arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()).arg(canvas.width()).arg(canvas.height());
    // The edges may be blended with the ground; inside, each pixel is the picture's columns it covers,
    // the same in every row.
    const QRect inside = area.adjusted(1, 1, -1, -1);
    const QImage expected = panoramaOnCanvas(picture.copy(0, 0, picture.width(), 64), QSize(area.width(), 1),
                                             double(area.width()) / picture.width());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = expected.pixel(x - area.x(), 0);
            if (std::abs(qRed(a) - qRed(b)) > 4 || std::abs(qGreen(a) - qGreen(b)) > 4
                || std::abs(qBlue(a) - qBlue(b)) > 4)
                return QStringLiteral("the view shows (%1,%2,%3) at %4,%5 of its %6 x %7 canvas where the scaled "
                                      "picture is (%8,%9,%10)")
                    .arg(qRed(a)).arg(qGreen(a)).arg(qBlue(a)).arg(x - area.x()).arg(y - area.y()).arg(area.width())
                    .arg(area.height()).arg(qRed(b)).arg(qGreen(b)).arg(qBlue(b));
        }
    }
    return QString();
}

QSize panoramaDocumentCanvas(ProgramSession &program)
{
    const QJsonObject canvas = program.documentJson().value(QStringLiteral("canvas")).toObject();
    return QSize(canvas.value(QStringLiteral("width")).toInt(), canvas.value(QStringLiteral("height")).toInt());
}

int panoramaDocumentLayers(ProgramSession &program)
{
    return program.documentJson().value(QStringLiteral("layers")).toArray().size();
}

} // namespace

class PanoramaJourney : public SharedProgramJourney
{
    Q_OBJECT

public:
    PanoramaJourney()
        : SharedProgramJourney(QStringLiteral("panorama"))
    {}

private slots:
    void panoramaDrawnAndExported_data();
    void panoramaDrawnAndExported();
    void panoramaBroughtIntoANewProjectGetsACanvasTheDeviceDraws_data();
    void panoramaBroughtIntoANewProjectGetsACanvasTheDeviceDraws();
    void panoramaPrintedWhole();
};

void PanoramaJourney::panoramaDrawnAndExported_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("canvas");
    // A scale of 0 fills the canvas.
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("ruler");
    // The device here holds images of 16384 pixels a side at most.
    QTest::newRow("17000 wide, part of it at full size") << QSize(17000, 64) << QSize(96, 64) << 1.0 << false;
    QTest::newRow("17000 wide, all of it scaled down") << QSize(17000, 400) << QSize(340, 8) << 0.02 << false;
    QTest::newRow("40000 wide, part of it at full size") << QSize(40000, 64) << QSize(1500, 64) << 1.0 << false;
    QTest::newRow("40000 wide, all of it scaled down") << QSize(40000, 800) << QSize(400, 8) << 0.01 << false;
    // Just past the device: a ruler on the largest canvas of its proportions the device draws, and
    // filling a narrower canvas. Its lines stay as dark as the picture's own pixels average to.
    QTest::newRow("17000 wide ruler, all of it on the device's largest canvas")
        << QSize(17000, 600) << QSize(16384, 578) << 16384.0 / 17000.0 << true;
    QTest::newRow("17000 wide ruler filling 9000 x 578") << QSize(17000, 600) << QSize(9000, 578) << 0.0 << true;
}

void PanoramaJourney::panoramaDrawnAndExported()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, canvas);
    QFETCH(double, scale);
    QFETCH(bool, ruler);
    const QString folder = m_home + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    QVERIFY(QDir().mkpath(folder));
    const QImage pictureImage = ruler ? panoramaRuler(picture) : panoramaPicture(picture);
    const QString pictureFile = folder + QStringLiteral("/panorama.png");
    QVERIFY(pictureImage.save(pictureFile));

    const QString saved = folder + QStringLiteral("/panorama.brelvo");
    {
        Project::Project project(canvas);
        project.setBackground(Qt::white);
        auto *layer = new Project::ImageLayer(project.assetManager().lock()->assetForFile(pictureFile), &project);
        if (scale > 0.0)
            layer->setScale(QVector2D(float(scale), float(scale)));
        else
            layer->setFillMode(Project::ImageLayer::Fill);
        project.addLayer(layer, 0);
        journeyUseOneBatchOutput(project, new Project::Export::FormatPNG, folder, QStringLiteral("{sequence}"));
        QVERIFY(project.save(saved, QVariantMap()));
    }
    ProgramSession &program = *m_program;
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), saved}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    // The canvas draws it: no box comes up.
    if (!program.modalClassName(50).isEmpty())
        QFAIL(qPrintable(program.modalTexts().join(QLatin1Char('\n'))));

    const QString exported = folder + QStringLiteral("/export.png");
    QVERIFY(program.chooseExportSettings(QStringLiteral("PNG"), QString(), false));
    QVERIFY(program.startExport(exported));
    BRELVO_TRY_VERIFY(QFile::exists(exported));
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.runBatch());
    const QStringList batchFiles = QDir(folder + QStringLiteral("/batch")).entryList(QDir::Files);
    QCOMPARE(batchFiles.size(), 1);

    const double placed = scale > 0.0 ? scale
                                      : qMax(double(canvas.width()) / picture.width(),
                                             double(canvas.height()) / picture.height());
    const QImage expected = panoramaOnCanvas(pictureImage, canvas, placed);
    QStringList failures{panoramaDifference(exported, expected, 2),
                         panoramaDifference(folder + QStringLiteral("/batch/") + batchFiles.first(), expected, 2)};
    failures.removeAll(QString());
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
}

void PanoramaJourney::panoramaBroughtIntoANewProjectGetsACanvasTheDeviceDraws_data()
{
    QTest::addColumn<QString>("canvasTemplate");
    QTest::addColumn<QSize>("canvasAfterUndo");
    // The device here draws canvases of 16384 pixels a side at most: 17000 x 600 becomes 16384 x 578.
    // Imported into a project from a template, the canvas size question offers that canvas; one undo
    // takes back the canvas with the picture.
    QTest::newRow("imported into a Full HD project")
        << QStringLiteral("Full HD 1080P (1920x1080)") << QSize(1920, 1080);
    // Opened from the home page, the new project is made with that canvas; the undo takes the picture.
    QTest::newRow("opened from the home page") << QString() << QSize(16384, 578);
}

void PanoramaJourney::panoramaBroughtIntoANewProjectGetsACanvasTheDeviceDraws()
{
    QFETCH(QString, canvasTemplate);
    QFETCH(QSize, canvasAfterUndo);
    const QSize offered(16384, 578);
    const QString picturePath = m_home + QStringLiteral("/stripes.png");
    const QImage picture = panoramaStripes(QSize(17000, 600));
    QVERIFY(QFile::exists(picturePath) || picture.save(picturePath));

    ProgramSession &program = *m_program;
    if (program.currentPage() != 0) {
        const QStringList asked = program.goHome();
        QVERIFY(asked.isEmpty() || program.answerMessageBox(QStringLiteral("No")));
        BRELVO_TRY_COMPARE(program.currentPage(), 0);
    }
    if (canvasTemplate.isEmpty()) {
        program.callFunction(QStringLiteral("import_image"), {{QStringLiteral("path"), picturePath}});
        BRELVO_TRY_COMPARE(program.currentPage(), 1);
    } else {
        QVERIFY(program.newProjectFromTemplate(canvasTemplate));
        QVERIFY(program.pressKeys(QStringLiteral("Ctrl+I")));
        QVERIFY(program.answerFileDialog(picturePath));
        const QString question =
            QStringLiteral("Do you want to resize the canvas to %1 x %2?").arg(offered.width()).arg(offered.height());
        QStringList texts;
        BRELVO_TRY_VERIFY((texts = program.modalTexts()).contains(QStringLiteral("Canvas size mismatch")));
        QVERIFY2(texts.contains(question), qPrintable(texts.join(QStringLiteral(" | "))));
        QVERIFY(program.answerMessageBox(QStringLiteral("Yes")));
    }
    QVERIFY(program.waitForRenderIdle());
    if (!program.modalClassName(50).isEmpty())
        QFAIL(qPrintable(program.modalTexts().join(QLatin1Char('\n'))));
    QCOMPARE(panoramaDocumentCanvas(program), offered);
    QCOMPARE(panoramaDocumentLayers(program), 1);
    // A click beside the canvas lets go of the layer, so that no frame is drawn over the picture.
    QVERIFY(program.clickOnCanvas(QPoint(8, 8)));
    QVERIFY(program.waitForRenderIdle());
    const QImage view = program.grab(ProgramSession::canvasPath);
    const QString shown = panoramaShownDifference(view, picture, offered);
    if (!shown.isEmpty()) {
        view.save(m_home + QStringLiteral("/shown.png"));
        QFAIL(qPrintable(shown + QStringLiteral(" (shown.png in the test folder)")));
    }

    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+Z")));
    BRELVO_TRY_COMPARE(panoramaDocumentLayers(program), 0);
    QCOMPARE(panoramaDocumentCanvas(program), canvasAfterUndo);
    QVERIFY(program.modalClassName(50).isEmpty());
}

// Printing reads all of the picture at once, as the canvas holds it, and scales it to the paper.
void PanoramaJourney::panoramaPrintedWhole()
{
    if (!PrintedPdfs::queueExists())
        QFAIL("The print service's PDF queue is missing: run the tests through tools/test, or "
              "'source tools/common.sh; ensure_print_queue' first.");
    const QSize canvas(1700, 60);
    const QString folder = m_home + QStringLiteral("/print");
    QVERIFY(QDir().mkpath(folder));
    const QImage picture = panoramaStripes(QSize(17000, 600));
    const QString pictureFile = folder + QStringLiteral("/stripes.png");
    QVERIFY(picture.save(pictureFile));
    const QString saved = folder + QStringLiteral("/panorama.brelvo");
    {
        Project::Project project(canvas);
        auto *layer = new Project::ImageLayer(project.assetManager().lock()->assetForFile(pictureFile), &project);
        layer->setScale(QVector2D(0.1f, 0.1f));
        project.addLayer(layer, 0);
        QVERIFY(project.save(saved, QVariantMap()));
    }
    ProgramSession &program = *m_program;
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), saved}});
    BRELVO_TRY_VERIFY(program.currentPage() == 1 && panoramaDocumentCanvas(program) == canvas);
    QVERIFY(program.waitForRenderIdle());

    PrintedPdfs pdfs;
    const QString settings = QStringLiteral("MainWindow::PrintSettingsDialog::contents::widget_settings::");
    QVERIFY(program.click(QStringLiteral("edit-page__print")));
    BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("PrintSettingsDialog"));
    QVERIFY(program.chooseDropdownOption(program.findPath(settings + QStringLiteral("input_printer")),
                                         PrintedPdfs::queueName()));
    QVERIFY(program.chooseDropdownOption(program.findPath(settings + QStringLiteral("QWidget::input_pageSize")),
                                         QStringLiteral("A4")));
    QVERIFY(
        program.clickObject(program.findPath(QStringLiteral("MainWindow::PrintSettingsDialog::footer::btn_print"))));
    BRELVO_TRY_VERIFY(program.modalClassName(1000).isEmpty());

    const QString pdf = pdfs.waitForNext(program.process().processId());
    QVERIFY2(!pdf.isEmpty(), "no PDF landed");
    // The dialog prints a wide canvas on a landscape page, which the paper holds turned a quarter
    // counter-clockwise: turned back, the canvas reads from left to right.
    const QImage page = PrintedPdfs::rasterise(pdf, 254, folder).transformed(QTransform().rotate(90));
    const QString printed = panoramaShownDifference(page, picture, canvas);
    if (!printed.isEmpty()) {
        page.save(folder + QStringLiteral("/page.png"));
        QFAIL(qPrintable(printed + QStringLiteral(" (page.png in the test folder)")));
    }
}

BRELVO_TEST_MAIN_WITH(QApplication, PanoramaJourney)
#include "tst_panoramajourney.moc"
