// Printing as a user does it: the print settings dialog opened from the window, the canvas placed
// by hand on the page, and the page that the print service's PDF queue writes read back.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/SolidLayer.h"
#include "project/export/DestinationPrint.h"
#include "tests/journeys/JourneyPictures.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/support/PrintedPdfs.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>

namespace {

// Object path of the dialog's settings area. It ends in "::", so the tests append the rest of an
// input's path directly; inputs inside nested groups add "QWidget::" parts first.
const QString settings = QStringLiteral("MainWindow::PrintSettingsDialog::contents::widget_settings::");
// The one colour of every picture these tests write: the printed canvas is found on the page by
// it, so the fill and the search have to share this constant.
const QColor canvasColour(20, 160, 90);

} // namespace

// Every test checks for the PDF queue first, then runs the program in a home folder of its own.
// The print settings are worked through the automation server, and the outcome is read outside the
// dialog: from the PDF that lands, or from whether going home asks about changes.
class PrintJourney : public QObject
{
    Q_OBJECT

private slots:
    void canvasPlacedByHandLandsThereOnThePage();
    void dialogClosedWithoutAChangeLeavesTheProjectUnchanged_data();
    void dialogClosedWithoutAChangeLeavesTheProjectUnchanged();
    void missingPicturePrintsAsItsPlaceholder();

private:
    // Takes the input's path below the settings area, without a trailing "::", and writes the
    // value into the spin box inside that input. The result says whether the value could be set,
    // so callers wrap it in QVERIFY.
    bool setLength(ProgramSession &program, const QString &input, double millimetres)
    {
        return program.setObjectProperties(program.findPath(settings + input + QStringLiteral("::ScrollBlockedDoubleSpinBox")),
                                           {{QStringLiteral("value"), millimetres}});
    }

    // Qt Test calls all slots on one instance, so this object lasts across the tests instead of
    // starting afresh in each.
    PrintedPdfs m_pdfs;
};

void PrintJourney::canvasPlacedByHandLandsThereOnThePage()
{
    // Comes before any file is written or program started. A missing queue fails the test rather
    // than skipping it, so a run without printing cannot pass unnoticed.
    if (!PrintedPdfs::queueExists())
        QFAIL("The print service's PDF queue is missing: run the tests through tools/test, or "
              "'source tools/common.sh; ensure_print_queue' first.");
    const QString home = TestSupport::testRoot() + QStringLiteral("/print");
    QDir().mkpath(home);
    // A 3:2 canvas: 100 mm wide it has to be 100 * 400 / 600 = 66.7 mm high, which the height
    // input and the printed page are both checked against.
    QImage canvas(600, 400, QImage::Format_RGB32);
    canvas.fill(canvasColour);
    QVERIFY(canvas.save(home + QStringLiteral("/canvas.png")));

    ProgramSession program(home);
    QVERIFY2(program.start(), "the program did not start with its automation server");
    program.callFunction(QStringLiteral("import_image"), {{QStringLiteral("path"), home + QStringLiteral("/canvas.png")}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());

    // The print button renders the canvas for print and opens the settings with it.
    QVERIFY(program.click(QStringLiteral("edit-page__print")));
    // The dialog's inputs can be found only once it is open, so this wait has to come before the
    // first path into it.
    BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("PrintSettingsDialog"));
    QVERIFY(program.chooseDropdownOption(program.findPath(settings + QStringLiteral("input_printer")), PrintedPdfs::queueName()));
    QVERIFY(program.chooseDropdownOption(program.findPath(settings + QStringLiteral("QWidget::input_pageSize")), QStringLiteral("A4")));
    QVERIFY(program.clickObject(program.findPath(settings + QStringLiteral("QWidget::QWidget::btn_portrait"))));

    // 100 mm wide, its corner 30 mm from the left edge of the paper and 40 mm from the top.
    const QString scaleToFit = program.findPath(settings + QStringLiteral("QWidget::QWidget-2::input_scaleToFit"));
    // A click toggles the box, so this step relies on scale to fit being on when the dialog opens.
    // The wait after it makes sure the box is off before a width is entered.
    QVERIFY(program.clickObject(scaleToFit));
    BRELVO_TRY_VERIFY(!program.objectProperties(scaleToFit).value(QStringLiteral("checked")).toBool());
    QVERIFY(setLength(program, QStringLiteral("QWidget::QWidget-3::input_scaleWidth"), 100));
    // The same order as for the scale: automatic placing goes off first, then the corner is
    // entered.
    const QString positionAuto = program.findPath(settings + QStringLiteral("QWidget::QWidget-4::input_posAuto"));
    QVERIFY(program.clickObject(positionAuto));
    BRELVO_TRY_VERIFY(!program.objectProperties(positionAuto).value(QStringLiteral("checked")).toBool());
    QVERIFY(setLength(program, QStringLiteral("QWidget::QWidget-5::input_posX"), 30));
    QVERIFY(setLength(program, QStringLiteral("QWidget::QWidget-5::input_posY"), 40));
    const QString heightInput = program.findPath(settings + QStringLiteral("QWidget::QWidget-3::input_scaleHeight::ScrollBlockedDoubleSpinBox"));
    // Only the width was entered, so the height must have followed from the canvas's shape.
    // Rounding keeps the check free of the spin box's decimals: 66.67 and 66.7 both give 67.
    QCOMPARE(qRound(program.objectProperties(heightInput).value(QStringLiteral("value")).toDouble()), 67);

    QVERIFY(program.clickObject(program.findPath(QStringLiteral("MainWindow::PrintSettingsDialog::footer::btn_print"))));
    BRELVO_TRY_VERIFY(program.modalClassName(1000).isEmpty());

    // The program's process id is taken here, while it still runs, which is why quitting waits
    // until the end of the test.
    const QString pdf = m_pdfs.waitForNext(program.process().processId());
    QVERIFY2(!pdf.isEmpty(), "no PDF landed");
    QCOMPARE(PrintedPdfs::pageCount(pdf), 1);
    const QSizeF points = PrintedPdfs::pagePoints(pdf);
    // A4 is 210 x 297 mm, and 210 / 25.4 * 72 = 595.28 points. Width and height are compared
    // separately, so a page turned to landscape fails too.
    QVERIFY2(qAbs(points.width() - 595.28) < 1 && qAbs(points.height() - 841.89) < 1,
             qPrintable(QStringLiteral("page of %1 x %2 points").arg(points.width()).arg(points.height())));
    // At 254 dpi one pixel is 0.1 mm: the canvas within 1 mm of where it was placed, at its colour.
    const QImage page = PrintedPdfs::rasterise(pdf, 254, home);
    // Placed as entered, the canvas covers about 1000 x 667 pixels from pixel 300, 400, and the 1
    // mm allowed is 10 pixels. An empty rectangle fails the width check below.
    const QRect landed = PrintedPdfs::colouredArea(page, canvasColour);
    const QRectF millimetres(landed.x() * 0.1, landed.y() * 0.1, landed.width() * 0.1, landed.height() * 0.1);
    QVERIFY2(qAbs(millimetres.x() - 30) <= 1 && qAbs(millimetres.y() - 40) <= 1 && qAbs(millimetres.width() - 100) <= 1
                 && qAbs(millimetres.height() - 100.0 * 400 / 600) <= 1,
             qPrintable(QStringLiteral("the canvas landed at %1, %2 mm, %3 x %4 mm")
                            .arg(millimetres.x()).arg(millimetres.y()).arg(millimetres.width()).arg(millimetres.height())));
    // The checks above put the rectangle's centre well inside the page. The middle is also far
    // from the canvas's edges, where its colour may blend with the paper; three levels per channel
    // are allowed for conversion.
    const QColor middle = page.pixelColor(landed.center());
    QVERIFY2(qAbs(middle.red() - canvasColour.red()) <= 3 && qAbs(middle.green() - canvasColour.green()) <= 3
                 && qAbs(middle.blue() - canvasColour.blue()) <= 3,
             qPrintable(middle.name()));

    // The imported canvas was not saved, so home asks about it here and No lets it go.
    QVERIFY(program.click(QStringLiteral("edit-page__back-to-home")));
    QVERIFY(program.answerMessageBox(QStringLiteral("No")));
    BRELVO_TRY_COMPARE(program.currentPage(), 0);
    QVERIFY(program.quit());
}

void PrintJourney::dialogClosedWithoutAChangeLeavesTheProjectUnchanged_data()
{
    // The column's name and type must match the QFETCH in the test.
    QTest::addColumn<bool>("settingsStored");
    // The row names also become folder names in the test, so they have to differ and be valid as
    // such.
    QTest::newRow("never printed") << false;
    // The dialog starts from the settings of the print before: the queue, A4, by hand at 40 %.
    QTest::newRow("printed before") << true;
}

// A saved project is opened, Ctrl+P brings the print settings and Close ends them with nothing printed
// and nothing changed: the project is as it was saved, so home asks nothing.
void PrintJourney::dialogClosedWithoutAChangeLeavesTheProjectUnchanged()
{
    QFETCH(bool, settingsStored);
    if (!PrintedPdfs::queueExists())
        QFAIL("The print service's PDF queue is missing: run the tests through tools/test, or "
              "'source tools/common.sh; ensure_print_queue' first.");
    const QString home = TestSupport::testRoot() + QStringLiteral("/print-closed/") + QString::fromLatin1(QTest::currentDataTag());
    // Clears what an earlier run left, so the project opened is the one written below.
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    const QString saved = home + QStringLiteral("/solid.brelvo");
    {
        // The project lives only in this block: it is saved and gone before the program opens the
        // file.
        Project::Project project(QSize(600, 400));
        project.addLayer(new Project::SolidLayer(&project), 0);
        if (settingsStored) {
            auto *print = new Project::Export::DestinationPrint;
            print->setPrinter(PrintedPdfs::queueName());
            print->setPageSize(QStringLiteral("A4"));
            print->setScaleAuto(false);
            // A factor, not a percentage: 0.4 is 40 %. With both automatic settings off, scale and
            // position are values of their own, and a dialog that altered one on opening or
            // closing would leave the project changed.
            print->setScalePercent(0.4);
            print->setPositionAuto(false);
            print->setPosition(QPointF(12.3, 45.6));
            project.setPrintSettings(print);
        }
        QVERIFY(Project::ProjectFile::save(project, saved, {}));
    }

    ProgramSession program(home);
    QVERIFY2(program.start(), "the program did not start with its automation server");
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), saved}});
    BRELVO_TRY_COMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+P")));
    BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("PrintSettingsDialog"));
    QVERIFY(program.clickObject(program.findPath(QStringLiteral("MainWindow::PrintSettingsDialog::footer::btn_close2"))));
    BRELVO_TRY_VERIFY(program.modalClassName(50).isEmpty());
    // The texts of the question asked on the way home, if one was. An empty list therefore means
    // the project does not count as changed; otherwise the texts become the failure message.
    const QStringList asked = program.goHome();
    QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QStringLiteral(" / "))));
    QVERIFY(program.quit());
}

// A project whose one picture has gone missing, opened with "Relink files" let go with Escape: Ctrl+P
// brings the print settings, the message bar says what stands in, and the page printed holds the
// placeholder where the picture was.
void PrintJourney::missingPicturePrintsAsItsPlaceholder()
{
    if (!PrintedPdfs::queueExists())
        QFAIL("The print service's PDF queue is missing: run the tests through tools/test, or "
              "'source tools/common.sh; ensure_print_queue' first.");
    const QString home = TestSupport::testRoot() + QStringLiteral("/print-missing");
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    const QString picture = home + QStringLiteral("/solo.png");
    // As large as the project's canvas, so the placeholder has the whole canvas to stand in for.
    QImage solo(400, 400, QImage::Format_RGB32);
    solo.fill(canvasColour);
    QVERIFY(solo.save(picture));
    const QString saved = home + QStringLiteral("/solo.brelvo");
    {
        Project::Project project(QSize(400, 400));
        auto *layer = new Project::ImageLayer(project.assetManager().lock()->assetForFile(picture), &project);
        // The layer's name and the picture's file name both appear in the notice expected below,
        // so changing either means changing that text.
        layer->setName(QStringLiteral("Solo"));
        project.addLayer(layer, 0);
        QVERIFY(Project::ProjectFile::save(project, saved, {}));
    }
    // Removed after the save, which needs the picture's asset, and before the program starts,
    // which thus meets the file as missing from the outset.
    QVERIFY(QFile::remove(picture));

    ProgramSession program(home);
    QVERIFY2(program.start(), "the program did not start with its automation server");
    program.callFunction(QStringLiteral("open_project"), {{QStringLiteral("path"), saved}});
    BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("RelinkImageDialog"));
    // Escape goes to the dialog itself by its object id. A reply holding "errName" reports a
    // request that failed.
    QVERIFY(!program.client()
                 .request(QStringLiteral("shortcut"), {{QStringLiteral("oid"), program.findPath(QStringLiteral("MainWindow::RelinkImageDialog"))},
                                                       {QStringLiteral("keysequence"), QStringLiteral("Escape")}})
                 .contains(QStringLiteral("errName")));
    BRELVO_TRY_VERIFY(program.modalClassName(50).isEmpty());
    QCOMPARE(program.currentPage(), 1);
    QVERIFY(program.waitForRenderIdle());
    const QString notice = QStringLiteral("The image \"solo.png\" of layer \"Solo\" is missing; a placeholder stands in for it.");
    // A function rather than a stored text, because the waits below call it repeatedly: each call
    // finds the label again and reads what it shows at that moment.
    const auto barText = [&program] {
        return program.objectProperties(program.findPath(QStringLiteral("MainWindow::MessageBar::scrollArea::qt_scrollarea_viewport::"
                                                                         "scrollAreaWidgetContents::messageText")))
            .value(QStringLiteral("text"))
            .toString();
    };
    BRELVO_TRY_COMPARE(barText(), notice);
    // With the first notice dismissed, the text awaited after Ctrl+P has to come from opening the
    // print settings.
    QVERIFY(program.clickObject(program.findPath(QStringLiteral("MainWindow::MessageBar::dismissButton"))));

    // What is to be printed says what stands in, as an exported file does.
    QVERIFY(program.pressKeys(QStringLiteral("Ctrl+P")));
    BRELVO_TRY_COMPARE(program.modalClassName(), QStringLiteral("PrintSettingsDialog"));
    BRELVO_TRY_COMPARE(barText(), QStringLiteral("To print: ") + notice);
    // Scale and position stay as the dialog offers them, since this test looks at what is printed
    // and not at where it lands.
    QVERIFY(program.chooseDropdownOption(program.findPath(settings + QStringLiteral("input_printer")), PrintedPdfs::queueName()));
    QVERIFY(program.chooseDropdownOption(program.findPath(settings + QStringLiteral("QWidget::input_pageSize")), QStringLiteral("A4")));
    QVERIFY(program.clickObject(program.findPath(QStringLiteral("MainWindow::PrintSettingsDialog::footer::btn_print"))));
    BRELVO_TRY_VERIFY(program.modalClassName(1000).isEmpty());

    const QString pdf = m_pdfs.waitForNext(program.process().processId());
    QVERIFY2(!pdf.isEmpty(), "no PDF landed");
    // 50 dpi makes A4 about 413 x 585 pixels, coarser than in the placement test because no
    // millimetres are measured here.
    const QImage page = PrintedPdfs::rasterise(pdf, 50, home);
    const QString mismatch = journeyPlaceholderMismatch(page);
    // The page is saved before QFAIL, which returns from the test at once.
    if (!mismatch.isEmpty()) {
        page.save(home + QStringLiteral("/page.png"));
        QFAIL(qPrintable(QStringLiteral("the page holds ") + mismatch + QStringLiteral(" (page.png in the test folder)")));
    }
    QVERIFY(program.quit());
}

BRELVO_TEST_MAIN_WITH(QApplication, PrintJourney)
#include "tst_printjourney.moc"
