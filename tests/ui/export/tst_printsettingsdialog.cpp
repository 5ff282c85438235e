// The print dialog on the print service's PDF queue: what the user sets is what lands on paper,
// read back from the PDF file with the PDF tools.
#include "project/export/DestinationPrint.h"
#include "tests/support/PrintedPdfs.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/export/ExportUiTestSupport.h"
#include "ui/export/PrintPreviewWidget.h"
#include "ui/export/PrintSettingsDialog.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/DoubleSpinBox.h"
#include "ui/widgets/ScrollBlockedDoubleSpinBox.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QApplication>
#include <QGraphicsView>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

#include <cfenv>

namespace {

const QString queue = PrintedPdfs::queueName();
const QColor testColour(20, 160, 90);

QPixmap solidCanvas(int width, int height)
{
    QPixmap canvas(width, height);
    canvas.fill(testColour);
    return canvas;
}

// Gives the project print settings on the queue's paper with the scale set by hand, as a file may hold
// them (a scale the dialog's field cannot show among them).
void storeScaleByHand(Project::Project &project, const QString &paper, double scale)
{
    QJsonObject stored = project.printSettings()->toJson();
    stored.insert(QStringLiteral("printer"), queue);
    stored.insert(QStringLiteral("pageSize"), paper);
    stored.insert(QStringLiteral("scaleAuto"), false);
    stored.insert(QStringLiteral("scalePercent"), scale);
    project.printSettings()->fromJson(stored);
}

// Types the text over the field's value and leaves it with Tab.
template <typename Box>
void typeInto(Box *box, const QString &text)
{
    QVERIFY(TestSupport::focusToReplace(box->spinBox()));
    QTest::keyClicks(box->spinBox(), text);
    QTest::keyClick(box->spinBox(), Qt::Key_Tab);
}

// The preview's page and the canvas on it, once the preview shows both (the page wider than the canvas
// when `narrowerCanvas` asks for it); false when it does not come to show them.
bool previewPlacement(PrintSettingsDialog &dialog, QRect &page, QRect &image, bool narrowerCanvas = false)
{
    return TestLimits::waitFor([&] {
        const QImage preview = dialog.preview()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        page = PrintedPdfs::colouredArea(preview, Qt::white, 0);
        image = PrintedPdfs::colouredArea(preview, testColour);
        return page.isValid() && image.isValid() && (!narrowerCanvas || page.width() > image.width());
    });
}

} // namespace

class TestPrintSettingsDialog : public QObject
{
    Q_OBJECT

    PrintedPdfs m_pdfs;

private slots:
    void initTestCase()
    {
        if (QPrinterInfo::printerInfo(queue).isNull())
            QFAIL("The print service's PDF queue is missing: run the tests through tools/test, or "
                  "'source tools/common.sh; ensure_print_queue' first.");
    }

    void centredA4PrintLandsWhereThePlacementSays()
    {
        Project::Project project(QSize(1200, 1800));
        project.setModified(false);
        PrintSettingsDialog dialog(solidCanvas(1200, 1800), &project);
        dialog.resize(1100, 670);
        TestSupport::showActive(&dialog);
        TestSupport::chooseFromDropdown(dialog.printerInput(), queue);
        TestSupport::chooseFromDropdown(dialog.pageSizeInput(), QStringLiteral("A4"));
        QVERIFY(dialog.portraitButton()->isChecked());
        QCOMPARE(dialog.pageSummaryLabel()->text(), QStringLiteral("Paper size A4 (210mm x 297mm)"));
        // 300 dpi on a 1200 dpi printer is 400 %; 10 mm custom margins; centred.
        QTest::mouseClick(dialog.scaleToFitInput(), Qt::LeftButton);
        QVERIFY(dialog.scalePercentInput()->isEnabled());
        const double factor = dialog.printer()->resolution() / 300.0;
        typeInto(dialog.scalePercentInput(), QString::number(factor * 100));
        QCOMPARE(dialog.scale(), factor);
        TestSupport::chooseFromDropdown(dialog.marginModeInput(), QStringLiteral("Custom"));
        QVERIFY(dialog.customMarginsWidget()->isVisible());
        for (Qt::Edge edge : {Qt::TopEdge, Qt::BottomEdge, Qt::LeftEdge, Qt::RightEdge})
            typeInto(dialog.marginInput(edge), QStringLiteral("10"));
        QCOMPARE(dialog.margins(), QMarginsF(10, 10, 10, 10));

        // The placement, worked out independently: 101.6 x 152.4 mm centred inside 190 x 277 mm.
        const double imageWidthMm = 1200 / 300.0 * 25.4;
        const double imageHeightMm = 1800 / 300.0 * 25.4;
        const double left = (190 - imageWidthMm) / 2 + 10;
        const double top = (277 - imageHeightMm) / 2 + 10;
        const QRect placed = dialog.placementRect();
        const double dpi = dialog.printer()->resolution();
        QVERIFY(qAbs(placed.x() / dpi * 25.4 - left) < 0.1);
        QVERIFY(qAbs(placed.y() / dpi * 25.4 - top) < 0.1);
        QCOMPARE(placed.size(), QSize(4800, 7200));
        QVERIFY(dialog.warningLabel()->isHidden());

        // The preview shows the same placement: the image's place relative to the page.
        QTest::mouseClick(dialog.showMarginsInput(), Qt::LeftButton);
        QRect page;
        QRect image;
        QVERIFY2(previewPlacement(dialog, page, image), "the preview shows no page with the canvas on it");
        const QRectF previewRelative((image.x() - page.x()) / double(page.width()), (image.y() - page.y()) / double(page.height()),
                                     image.width() / double(page.width()), image.height() / double(page.height()));
        QVERIFY2(qAbs(page.width() / double(page.height()) - 210.0 / 297.0) < 0.02,
                 qPrintable(QStringLiteral("preview page %1x%2").arg(page.width()).arg(page.height())));

        QTest::mouseClick(dialog.printButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const QString pdf = m_pdfs.waitForNext(QCoreApplication::applicationPid());
        QVERIFY2(!pdf.isEmpty(), "no PDF landed");
        QCOMPARE(PrintedPdfs::pageCount(pdf), 1);
        const QSizeF points = PrintedPdfs::pagePoints(pdf);
        QVERIFY2(qAbs(points.width() - 595.28) < 1 && qAbs(points.height() - 841.89) < 1, qPrintable(QString::number(points.width())));
        const QString images = PrintedPdfs::run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        QVERIFY2(QRegularExpression(QStringLiteral("\\n\\s+1\\s+0\\s+image\\s+1200\\s+1800\\s.*\\s300\\s+300\\s")).match(images).hasMatch(),
                 qPrintable(images));

        // Rasterised at 254 dpi one pixel is 0.1 mm: the image within 1 mm, its colour within 2 levels.
        const QImage raster = PrintedPdfs::rasterise(pdf, 254, TestSupport::testRoot());
        const QRect landed = PrintedPdfs::colouredArea(raster, testColour);
        QVERIFY2(qAbs(landed.x() * 0.1 - left) <= 1 && qAbs(landed.y() * 0.1 - top) <= 1,
                 qPrintable(QStringLiteral("%1 %2").arg(landed.x()).arg(landed.y())));
        QVERIFY(qAbs(landed.width() * 0.1 - imageWidthMm) <= 1 && qAbs(landed.height() * 0.1 - imageHeightMm) <= 1);
        const QColor middle = raster.pixelColor(landed.center());
        QVERIFY2(qAbs(middle.red() - testColour.red()) <= 2 && qAbs(middle.green() - testColour.green()) <= 2
                     && qAbs(middle.blue() - testColour.blue()) <= 2,
                 qPrintable(middle.name()));
        // The preview put the image where the paper has it.
        const QRectF paperRelative(left / 210, top / 297, imageWidthMm / 210, imageHeightMm / 297);
        QVERIFY2(qAbs(previewRelative.x() - paperRelative.x()) < 0.02 && qAbs(previewRelative.y() - paperRelative.y()) < 0.02
                     && qAbs(previewRelative.width() - paperRelative.width()) < 0.02,
                 qPrintable(QStringLiteral("%1 %2").arg(previewRelative.x()).arg(paperRelative.x())));

        // The project keeps the settings for its next print.
        QVERIFY(project.modified());
        Project::Export::DestinationPrint *kept = project.printSettings();
        QCOMPARE(kept->printer(), queue);
        QCOMPARE(kept->pageSize(), QStringLiteral("A4"));
        QCOMPARE(kept->scaleAuto(), false);
        QCOMPARE(kept->scalePercent(), factor);
        QCOMPARE(kept->marginMode(), int(Project::Export::DestinationPrint::Custom));
        QCOMPARE(kept->margins(), QMarginsF(10, 10, 10, 10));

        // A new dialog starts from them.
        PrintSettingsDialog again(solidCanvas(1200, 1800), &project);
        QCOMPARE(again.pageKey(), QStringLiteral("A4"));
        QVERIFY(!again.scaleToFitInput()->isChecked());
        QCOMPARE(again.placementRect(), placed);
    }

    void copiesOrientationAndClipping_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<bool>("clipped");
        QTest::newRow("two copies, fitted") << 2 << false << QString() << false;
        QTest::newRow("landscape, fitted") << 1 << true << QString() << false;
        QTest::newRow("portrait, too large") << 1 << false << QStringLiteral("1000") << true;
    }

    void copiesOrientationAndClipping()
    {
        QFETCH(int, copies);
        QFETCH(bool, landscape);
        QFETCH(QString, scale);
        QFETCH(bool, clipped);
        Project::Project project(QSize(1800, 1200));
        PrintSettingsDialog dialog(solidCanvas(1800, 1200), &project);
        TestSupport::showActive(&dialog);
        TestSupport::chooseFromDropdown(dialog.printerInput(), queue);
        TestSupport::chooseFromDropdown(dialog.pageSizeInput(), QStringLiteral("A4"));
        // A canvas wider than high preselects landscape; the user picks the orientation wanted.
        QVERIFY(dialog.landscapeButton()->isChecked());
        if (!landscape)
            QTest::mouseClick(dialog.portraitButton(), Qt::LeftButton);
        typeInto(dialog.copiesInput(), QString::number(copies));
        QCOMPARE(dialog.printButton()->text(), copies == 1 ? QStringLiteral("Print 1 page") : QStringLiteral("Print %1 pages").arg(copies));
        if (!scale.isEmpty()) {
            QTest::mouseClick(dialog.scaleToFitInput(), Qt::LeftButton);
            typeInto(dialog.scalePercentInput(), scale);
        }
        QCOMPARE(!dialog.warningLabel()->isHidden(), clipped);
        if (clipped)
            QCOMPARE(dialog.warningLabel()->text(), QStringLiteral("Image overlaps printer margins; some clipping may occur."));

        QTest::mouseClick(dialog.printButton(), Qt::LeftButton);
        const QString pdf = m_pdfs.waitForNext(QCoreApplication::applicationPid());
        QVERIFY(!pdf.isEmpty());
        QCOMPARE(PrintedPdfs::pageCount(pdf), copies);
        // The sheet is A4 in the tray's direction; a landscape page prints turned on it.
        const QSizeF points = PrintedPdfs::pagePoints(pdf);
        QVERIFY(qAbs(points.width() - 595.28) < 1 && qAbs(points.height() - 841.89) < 1);
        if (!clipped) {
            const QRect landed = PrintedPdfs::colouredArea(PrintedPdfs::rasterise(pdf, 20, TestSupport::testRoot()), testColour);
            QCOMPARE(landed.height() > landed.width(), landscape);
        }
    }

    void zeroScalePreviewsAnEmptyPageAndCannotPrint_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("scale of 0 %") << QStringLiteral("percent");
        QTest::newRow("printed width of 0") << QStringLiteral("width");
        QTest::newRow("printed height of 0") << QStringLiteral("height");
    }

    // A manual scale of 0 leaves an empty placement: the preview shows the bare page, and no
    // floating-point operation on the way is invalid (0 / 0, or its NaN made an integer). A blank
    // page is not printed: Print waits for a scale that puts the canvas on the paper.
    void zeroScalePreviewsAnEmptyPageAndCannotPrint()
    {
        QFETCH(QString, field);
        Project::Project project(QSize(300, 300));
        PrintSettingsDialog dialog(solidCanvas(300, 300), &project);
        dialog.resize(1100, 670);
        TestSupport::showActive(&dialog);
        TestSupport::chooseFromDropdown(dialog.printerInput(), queue);
        TestSupport::chooseFromDropdown(dialog.pageSizeInput(), QStringLiteral("A4"));
        QTest::mouseClick(dialog.scaleToFitInput(), Qt::LeftButton);
        QVERIFY(dialog.printButton()->isEnabled());
        DoubleSpinBox *input = field == QLatin1String("percent") ? dialog.scalePercentInput()
                               : field == QLatin1String("width") ? dialog.scaleWidthInput()
                                                                 : dialog.scaleHeightInput();
        std::feclearexcept(FE_ALL_EXCEPT);
        typeInto(input, QStringLiteral("0"));
        const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO);
        QCOMPARE(dialog.scale(), 0.0);
        QVERIFY(dialog.placementRect().isEmpty());
        QVERIFY2(raised == 0, raised & FE_INVALID ? "invalid operation" : "division by zero");
        const QImage preview = dialog.preview()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(PrintedPdfs::colouredArea(preview, Qt::white, 0).isValid());
        QVERIFY(!PrintedPdfs::colouredArea(preview, testColour).isValid());
        QVERIFY(!dialog.printButton()->isEnabled());
        QVERIFY(!dialog.warningLabel()->isHidden());
        QCOMPARE(dialog.warningLabel()->text(),
                 QStringLiteral("At this scale the canvas has no size on the paper; choose a larger scale to print."));

        // A scale that puts the canvas on the paper can be printed again.
        typeInto(dialog.scalePercentInput(), QStringLiteral("50"));
        QCOMPARE(dialog.placementRect().size(), QSize(150, 150));
        QVERIFY(dialog.printButton()->isEnabled());
        QVERIFY(dialog.warningLabel()->isHidden());
    }

    // A small canvas fitted to A4 prints many times its size at scale 1 (a 400 pixel canvas on a 1200 dpi
    // printer is 8.47 mm wide): the scale and size fields tell the placement that prints, as the
    // preview and the paper show it, and a user may set any scale up to that fit.
    void fittedSmallCanvasShowsTheScaleItPrintsAt()
    {
        Project::Project project(QSize(400, 400));
        project.setDpi(75);
        PrintSettingsDialog dialog(solidCanvas(400, 400), &project);
        dialog.resize(1100, 670);
        TestSupport::showActive(&dialog);
        TestSupport::chooseFromDropdown(dialog.printerInput(), queue);
        TestSupport::chooseFromDropdown(dialog.pageSizeInput(), QStringLiteral("A4"));
        QVERIFY(dialog.scaleToFitInput()->isChecked());

        // Worked out from the paper and its margins: the square fills the width inside the margins. The
        // paper is taken as the printer lays it out, in its whole pixels (595 points for the 210 mm of A4).
        const QMarginsF margins = dialog.margins();
        const double dpi = dialog.printer()->resolution();
        const QSizeF paper = QSizeF(dialog.printer()->pageLayout().fullRectPixels(int(dpi)).size()) * 25.4 / dpi;
        const double printedMm = paper.width() - margins.left() - margins.right();
        const double canvasMm = 400 / dpi * 25.4;
        const double percent = printedMm / canvasMm * 100;
        const double left = margins.left();
        const double top = margins.top() + (paper.height() - margins.top() - margins.bottom() - printedMm) / 2;
        // The placement is in whole printer pixels, each margin taken off whole: two pixels either way, and
        // the fields' two decimals.
        const double withinMm = 2 * 25.4 / dpi + 0.005;
        QVERIFY2(percent > 2000, qPrintable(QString::number(percent)));
        const auto near = [](double shown, double expected, double within) {
            return qAbs(shown - expected) <= within ? QString()
                                                    : QStringLiteral("%1 shown, %2 expected").arg(shown).arg(expected);
        };
        const QList<QPair<DoubleSpinBox *, double>> fields{{dialog.scalePercentInput(), percent},
                                                           {dialog.scaleWidthInput(), printedMm},
                                                           {dialog.scaleHeightInput(), printedMm},
                                                           {dialog.positionXInput(), left},
                                                           {dialog.positionYInput(), top}};
        for (const auto &[field, expected] : fields) {
            const QString fault = near(field->value(), expected,
                                       field == dialog.scalePercentInput() ? withinMm / canvasMm * 100 : withinMm);
            QVERIFY2(fault.isEmpty(), qPrintable(field->objectName() + QStringLiteral(": ") + fault));
        }

        // The preview's page without the margins' bands: the canvas as wide on it as on the paper.
        QTest::mouseClick(dialog.showMarginsInput(), Qt::LeftButton);
        QRect page;
        QRect image;
        QVERIFY2(previewPlacement(dialog, page, image, true), "the preview shows no page wider than the canvas on it");
        const QString previewed =
            near(image.width() / double(page.width()) * paper.width(), printedMm, paper.width() / page.width() * 2);
        QVERIFY2(previewed.isEmpty(), qPrintable(QStringLiteral("preview: ") + previewed));

        QTest::mouseClick(dialog.printButton(), Qt::LeftButton);
        const QString pdf = m_pdfs.waitForNext(QCoreApplication::applicationPid());
        QVERIFY2(!pdf.isEmpty(), "no PDF landed");
        // At 254 dpi one pixel is 0.1 mm.
        const QRect landed =
            PrintedPdfs::colouredArea(PrintedPdfs::rasterise(pdf, 254, TestSupport::testRoot()), testColour);
        for (const auto &[paper, field] : {qMakePair(landed.width() * 0.1, dialog.scaleWidthInput()->value()),
                                           qMakePair(landed.height() * 0.1, dialog.scaleHeightInput()->value()),
                                           qMakePair(landed.x() * 0.1, dialog.positionXInput()->value()),
                                           qMakePair(landed.y() * 0.1, dialog.positionYInput()->value())}) {
            const QString fault = near(paper, field, 1);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("paper against the fields: ") + fault));
        }

        // Fitting off keeps the fitted scale; what is typed goes up to it, past ten times the canvas.
        PrintSettingsDialog again(solidCanvas(400, 400), &project);
        TestSupport::showActive(&again);
        QTest::mouseClick(again.scaleToFitInput(), Qt::LeftButton);
        const double shownPercent = dialog.scalePercentInput()->value();
        QCOMPARE(again.scalePercentInput()->value(), shownPercent);
        QCOMPARE(again.scalePercentInput()->spinBox()->maximum(), shownPercent);
        typeInto(again.scalePercentInput(), QStringLiteral("2000"));
        QCOMPARE(again.scale(), 20.0);
        QCOMPARE(again.placementRect().width(), 8000);
        QVERIFY(qAbs(again.scaleWidthInput()->value() - 8000 / dpi * 25.4) < 0.01);
        // On a smaller paper, which takes less of the canvas, the scale typed stays in force and shown.
        TestSupport::chooseFromDropdown(again.pageSizeInput(), QStringLiteral("A5"));
        QCOMPARE(again.scale(), 20.0);
        QCOMPARE(again.scalePercentInput()->value(), 2000.0);
        QCOMPARE(again.placementRect().width(), 8000);
        QVERIFY(qAbs(again.scaleWidthInput()->value() - 8000 / dpi * 25.4) < 0.01);
    }

    // A project may hold a scale above the largest the fields offer (ten times the canvas, which is more
    // than the paper takes of this one): the dialog prints, shows and keeps the largest instead of a scale
    // the user could not set.
    void storedScaleAboveTheFieldIsHeldToIt()
    {
        Project::Project project(QSize(3000, 3000));
        storeScaleByHand(project, QStringLiteral("A4"), 20.0);
        PrintSettingsDialog dialog(solidCanvas(3000, 3000), &project);
        TestSupport::showActive(&dialog);
        QCOMPARE(dialog.scalePercentInput()->value(), 1000.0);
        QCOMPARE(dialog.scale(), 10.0);
        QCOMPARE(dialog.placementRect().size(), QSize(30000, 30000));
        const double printedMm = 30000 / double(dialog.printer()->resolution()) * 25.4;
        QVERIFY2(qAbs(dialog.scaleWidthInput()->value() - printedMm) < 0.01, qPrintable(QString::number(dialog.scaleWidthInput()->value())));
        QTest::mouseClick(dialog.closeButton2(), Qt::LeftButton);
        QCOMPARE(project.printSettings()->scalePercent(), 10.0);
        // Held to the field, the settings are the same: the project counts as unchanged.
        QVERIFY(!project.modified());
    }

    // A dialog ended without a change, however it ends, leaves the project as it was; a change is kept
    // and counts as an edit.
    void endedWithoutAChangeLeavesTheProjectAsItWas_data()
    {
        QTest::addColumn<bool>("settingsStored");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("changed");
        QTest::newRow("Close") << false << QStringLiteral("close") << false;
        QTest::newRow("Escape") << false << QStringLiteral("escape") << false;
        QTest::newRow("stored, Close") << true << QStringLiteral("close") << false;
        QTest::newRow("stored, Print") << true << QStringLiteral("print") << false;
        QTest::newRow("centring off, Escape") << false << QStringLiteral("escape") << true;
    }

    void endedWithoutAChangeLeavesTheProjectAsItWas()
    {
        QFETCH(bool, settingsStored);
        QFETCH(QString, ending);
        QFETCH(bool, changed);
        Project::Project project(QSize(300, 200));
        if (settingsStored)
            storeScaleByHand(project, QStringLiteral("A5"), 0.25);
        const QString printerBefore = project.printSettings()->printer();
        const QString paperBefore = project.printSettings()->pageSize();
        const double scaleBefore = project.printSettings()->scalePercent();
        PrintSettingsDialog dialog(solidCanvas(300, 200), &project);
        TestSupport::showActive(&dialog);
        if (changed) {
            QTest::mouseClick(dialog.positionAutoInput(), Qt::LeftButton, {}, dialog.positionAutoInput()->rect().center());
            QVERIFY(!dialog.positionAutoInput()->isChecked());
        }
        if (ending == QLatin1String("print")) {
            QTest::mouseClick(dialog.printButton(), Qt::LeftButton);
            QVERIFY2(!m_pdfs.waitForNext(QCoreApplication::applicationPid()).isEmpty(), "no PDF landed");
        } else if (ending == QLatin1String("escape")) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            QTest::mouseClick(dialog.closeButton2(), Qt::LeftButton);
        }
        QVERIFY(!dialog.isVisible());
        QCOMPARE(project.modified(), changed);
        QCOMPARE(project.printSettings()->positionAuto(), !changed);
        if (!changed) {
            QCOMPARE(project.printSettings()->printer(), printerBefore);
            QCOMPARE(project.printSettings()->pageSize(), paperBefore);
            QCOMPARE(project.printSettings()->scalePercent(), scaleBefore);
        }
    }

    void stoppedQueueReportsFailureAndKeepsTheDialog()
    {
        QCOMPARE(QProcess::execute(QStringLiteral("cupsdisable"), {queue}), 0);
        auto enableAgain = qScopeGuard([]() { QProcess::execute(QStringLiteral("cupsenable"), {queue}); });
        Project::Project project(QSize(300, 300));
        PrintSettingsDialog dialog(solidCanvas(300, 300), &project);
        TestSupport::showActive(&dialog);
        TestSupport::chooseFromDropdown(dialog.printerInput(), queue);
        QTest::mouseClick(dialog.landscapeButton(), Qt::LeftButton);
        QTest::mouseClick(dialog.printButton(), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.warningLabel()->text(), QStringLiteral("Printing failed"));
        // Closing still keeps the settings changed.
        QTest::mouseClick(dialog.closeButton2(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(project.printSettings()->printer(), queue);
        QCOMPARE(project.printSettings()->orientation(), 1);
        QVERIFY(project.modified());
    }

    void queueWithoutPaperCannotPrint()
    {
        const QString raw = QStringLiteral("BrelvoNoPaper");
        QCOMPARE(QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-p"), raw, QStringLiteral("-v"),
                                                               QStringLiteral("file:/dev/null"), QStringLiteral("-E")}),
                 0);
        auto removeQueue = qScopeGuard([raw]() { QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-x"), raw}); });
        Project::Project project(QSize(300, 300));
        PrintSettingsDialog dialog(solidCanvas(300, 300), &project);
        TestSupport::showActive(&dialog);
        TestSupport::chooseFromDropdown(dialog.printerInput(), raw);
        QVERIFY(!dialog.printButton()->isEnabled());
        QVERIFY(!dialog.warningLabel()->isHidden());
        QCOMPARE(dialog.pageSizeInput()->count(), 0);
        // Back on a printer with paper, printing is possible again.
        TestSupport::chooseFromDropdown(dialog.printerInput(), queue);
        QVERIFY(dialog.printButton()->isEnabled());
    }

    void paperInInchesShowsInches()
    {
        Project::Project project(QSize(300, 300));
        PrintSettingsDialog dialog(solidCanvas(300, 300), &project);
        TestSupport::showActive(&dialog);
        TestSupport::chooseFromDropdown(dialog.printerInput(), queue);
        TestSupport::chooseFromDropdown(dialog.pageSizeInput(), QStringLiteral("A4"));
        TestSupport::chooseFromDropdown(dialog.marginModeInput(), QStringLiteral("Custom"));
        typeInto(dialog.marginInput(Qt::BottomEdge), QStringLiteral("20"));
        // 297 mm high with a 20 mm bottom margin: the top margin stops at 277 mm.
        QCOMPARE(dialog.marginInput(Qt::TopEdge)->spinBox()->maximum(), 277.0);
        QTest::mouseClick(dialog.landscapeButton(), Qt::LeftButton);
        QCOMPARE(dialog.pageSummaryLabel()->text(), QStringLiteral("Paper size A4 (297mm x 210mm)"));
        QTest::mouseClick(dialog.portraitButton(), Qt::LeftButton);

        TestSupport::chooseFromDropdown(dialog.pageSizeInput(), QStringLiteral("US Letter"));
        QCOMPARE(dialog.pageSummaryLabel()->text(), QStringLiteral("Paper size US Letter (8.5in x 11in)"));
        ScrollBlockedDoubleSpinBox *bottom = dialog.marginInput(Qt::BottomEdge)->spinBox();
        QCOMPARE(bottom->singleStep(), 0.1);
        // 20 mm is 0.79 in, and back within the inputs' decimals.
        QVERIFY(qAbs(bottom->value() - 20 / 25.4) < 0.01);
        QVERIFY(qAbs(dialog.margins().bottom() - 20) < 0.3);
        QCOMPARE(dialog.warningLabel()->text(), QStringLiteral("Remember to check the correct paper is loaded in the printer."));
    }

    void labelResetsAndZoomMenu()
    {
        Project::Project project(QSize(300, 300));
        PrintSettingsDialog dialog(solidCanvas(300, 300), &project);
        TestSupport::showActive(&dialog);
        TestSupport::chooseFromDropdown(dialog.printerInput(), queue);
        TestSupport::chooseFromDropdown(dialog.marginModeInput(), QStringLiteral("None"));
        QCOMPARE(dialog.margins(), QMarginsF());
        QTest::mouseDClick(dialog.propertyLabel(QStringLiteral("label_margins")), Qt::LeftButton);
        QCOMPARE(dialog.marginModeInput()->currentValue().toInt(), 0);
        QVERIFY(dialog.margins().left() > 0);
        QTest::mouseClick(dialog.positionAutoInput(), Qt::LeftButton);
        QVERIFY(dialog.positionXInput()->isEnabled());
        QTest::mouseDClick(dialog.propertyLabel(QStringLiteral("label_position")), Qt::LeftButton);
        QVERIFY(dialog.positionAutoInput()->isChecked());
        QVERIFY(!dialog.positionXInput()->isEnabled());

        // Tab walks the enabled settings only and wraps: from Print back to the printer.
        BRELVO_TRY_VERIFY(dialog.isActiveWindow());
        dialog.printButton()->setFocus(Qt::OtherFocusReason);
        BRELVO_TRY_VERIFY(dialog.printButton()->hasFocus());
        QTest::keyClick(dialog.printButton(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus == dialog.printerInput() || dialog.printerInput()->isAncestorOf(focus));
        QTest::keyClick(focus, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.printButton()));

        PrintPreviewWidget *preview = dialog.preview();
        // The zoom button keeps off the page, whatever its orientation: the page view lies below it.
        auto *pageView = preview->findChild<QGraphicsView *>();
        QVERIFY(pageView);
        QVERIFY(pageView->geometry().top() > preview->zoomButton()->geometry().bottom());
        QCOMPARE(preview->zoomButton()->text(), QStringLiteral("Fit"));
        QCOMPARE(preview->zoomMode(), QPrintPreviewWidget::FitInView);
        for (const QString &entry : {QStringLiteral("33.3%"), QStringLiteral("Zoom to fit")}) {
            bool chosen = false;
            const auto chooser = TestSupport::whenPopupOpens([&](QWidget *popup) {
                auto *menu = qobject_cast<QMenu *>(popup);
                for (QAction *action : menu->actions()) {
                    if (action->text() == entry) {
                        menu->setActiveAction(action);
                        QTest::keyClick(menu, Qt::Key_Return);
                        chosen = true;
                    }
                }
            });
            QTest::mouseClick(preview->zoomButton(), Qt::LeftButton);
            BRELVO_TRY_VERIFY(chosen);
            if (entry.startsWith(QLatin1Char('3'))) {
                QCOMPARE(preview->zoomButton()->text(), QStringLiteral("33.33%"));
                QCOMPARE(preview->zoomMode(), QPrintPreviewWidget::CustomZoom);
                QVERIFY(qAbs(preview->zoomFactor() - 0.3333) < 1e-6);
            } else {
                QCOMPARE(preview->zoomButton()->text(), QStringLiteral("Fit"));
                QCOMPARE(preview->zoomMode(), QPrintPreviewWidget::FitInView);
            }
        }
    }
};

BRELVO_TEST_MAIN_WITH(QApplication, TestPrintSettingsDialog)
#include "tst_printsettingsdialog.moc"
