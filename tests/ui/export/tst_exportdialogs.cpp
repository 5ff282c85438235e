// The export settings dialog, the batch run dialogs and the metadata panel, driven by keyboard and
// mouse on shown widgets.
#include "app/Settings.h"
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/SolidLayer.h"
#include "project/export/BatchOutput.h"
#include "project/export/DestinationLocal.h"
#include "project/export/DestinationPrint.h"
#include "project/export/FormatJPEG.h"
#include "project/export/FormatPNG.h"
#include "project/export/FormatTIFF.h"
#include "render/export/Batcher.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/export/ExportUiTestSupport.h"
#include "ui/export/BatchCompletedDialog.h"
#include "ui/export/BatchInterruptDialog.h"
#include "ui/export/ExportSettingsDialog.h"
#include "ui/export/MetadataControls.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/DropdownBox.h"
#include "ui/widgets/IntSliderSpinBox.h"
#include "ui/widgets/ScrollBlockedQSpinBox.h"
#include "ui/widgets/SpinBox.h"
#include "ui/widgets/ToggleButton.h"
// The project class last: once declared, it hides its namespace's name in the headers after it.
#include "project/Project.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

#include <algorithm>
#include <iterator>

using namespace Project::Export;

namespace {

// True when the focus is the widget itself or one of its descendants. Compound inputs such as the
// Format box can hold the focus in an inner button, so comparing pointers alone would be too
// strict. isAncestorOf does not count the widget as its own ancestor, hence the separate equality
// test.
bool isOrInside(QWidget *widget, QWidget *focus)
{
    // A null focus, as when no widget of the application has it, gives false before either
    // comparison.
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

// Gives the project one more batch output, writing to a local folder or, with print set, to a
// printer. The folder is ignored for a printing output, so callers pass an empty string there.
void addOutput(Project::Project &project, const QString &folder, bool print = false)
{
    // A new output is taken to start with a local destination: the cast below is used without a
    // null check, so a different default destination would crash here.
    auto *output = new BatchOutput(10, 10);
    if (print)
        output->setDestination(new DestinationPrint);
    else
        qobject_cast<DestinationLocal *>(output->destination())->setDirectory(folder);
    // The pointer goes to the project. Tests that later call removeBatchOutputs take the outputs
    // back and delete them themselves.
    project.addBatchOutput(output);
}

} // namespace

// The tests declare their project before the dialog or panel that points to it, so the widget is
// destroyed first. Projects are not shared between tests; the settings singleton is the one state
// that outlasts a test, which is why the metadata test clears its overrides.
class TestExportDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Follows the dialog's working copy through edits, format changes and Apply. Until Apply the
    // project must keep its own format object, and afterwards the whole session must be a single
    // undo step.
    void exportSettingsShowsTheProjectFormatAndAppliesOneStep()
    {
        Project::Project project(QSize(100, 100));
        auto *jpeg = new FormatJPEG;
        // Quality 55 and progressive both differ from what a new JPEG has, 70 and not progressive.
        // The first checks thus prove that the dialog read the project's format, and the later
        // ones that switching formats made a fresh one.
        jpeg->setQuality(55);
        jpeg->setProgressive(true);
        project.setExportFormat(jpeg);
        ExportSettingsDialog dialog(&project);
        TestSupport::showActive(&dialog);
        // Rows are addressed by index, and the shown set depends on the format: JPEG has 0, 1, 3
        // and 4, while PNG brings in 2, 5 and 6 and drops 1. Inserting a row in the dialog shifts
        // these numbers.
        QVERIFY(dialog.rowShown(0) && dialog.rowShown(1) && dialog.rowShown(3) && dialog.rowShown(4));
        QVERIFY(!dialog.rowShown(2) && !dialog.rowShown(5) && !dialog.rowShown(6));
        QCOMPARE(dialog.qualityInput()->value(), 55);
        QVERIFY(dialog.progressiveInput()->isChecked());

        // Quality typed, then PNG and back to JPEG: the new JPEG has its defaults.
        SpinBox *quality = dialog.qualityInput()->spinBox();
        QVERIFY(TestSupport::focusToReplace(quality->spinBox()));
        QTest::keyClicks(quality->spinBox(), QStringLiteral("40"));
        // Left with Tab: Return would apply the dialog.
        QTest::keyClick(quality->spinBox(), Qt::Key_Tab);
        // The typed value must already be in the working format once the field is left, without
        // waiting for Apply.
        QCOMPARE(qobject_cast<FormatJPEG *>(dialog.workingFormat())->quality(), 40);
        TestSupport::chooseFromDropdown(dialog.formatInput(), QStringLiteral("PNG"));
        QVERIFY(dialog.rowShown(2) && dialog.rowShown(5) && dialog.rowShown(6) && !dialog.rowShown(1));
        QVERIFY(dialog.transparencyInput()->isChecked());
        TestSupport::chooseFromDropdown(dialog.formatInput(), QStringLiteral("JPEG"));
        QCOMPARE(dialog.qualityInput()->value(), 70);
        QVERIFY(!dialog.progressiveInput()->isChecked());
        // Neither setting the format directly on the project nor editing in the dialog may push an
        // undo command; the project still holds the very object it was given.
        QCOMPARE(project.undoStack()->count(), 0);
        QCOMPARE(project.exportFormat(), static_cast<Format *>(jpeg));

        // Taken before the click because Apply must hand over this very object, not another copy
        // of it. QPointer turns null if the object is deleted, so the comparisons below would fail
        // instead of matching a dangling address.
        QPointer<Format> applied = dialog.workingFormat();
        QTest::mouseClick(dialog.applyButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(project.exportFormat(), applied.data());
        QCOMPARE(qobject_cast<FormatJPEG *>(project.exportFormat())->quality(), 70);
        QCOMPARE(project.undoStack()->count(), 1);
        QCOMPARE(project.undoStack()->text(0), QStringLiteral("Set export format: JPG"));
        // Undo must bring back the same JPEG object, so the replaced format has to stay alive for
        // as long as the command can restore it.
        project.undoStack()->undo();
        QCOMPARE(project.exportFormat(), static_cast<Format *>(jpeg));
        // The applied copy outlives the dialog: the undo command sets it again.
        project.undoStack()->redo();
        QCOMPARE(project.exportFormat(), applied.data());
    }

    // A quality typed over the old one, as a user selects it all and types, is the quality applied
    // however the field is left: Tab, Shift+Tab or a click on Apply straight away.
    void exportSettingsAppliesATypedQuality_data()
    {
        // Zero stands for pressing no key at all, which leaves the click on Apply as the only
        // thing that ends the typing.
        QTest::addColumn<int>("leaveKey");
        QTest::newRow("Tab") << int(Qt::Key_Tab);
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab);
        QTest::newRow("Apply clicked") << 0;
    }

    void exportSettingsAppliesATypedQuality()
    {
        QFETCH(int, leaveKey);
        // The project has no export format, so the dialog opens on JPEG with its quality field
        // showing. The value 90 differs from the JPEG default of 70, so an edit that got lost
        // would be noticed.
        Project::Project project(QSize(100, 100));
        {
            // The inner scope destroys the dialog before the project's format is read, so the
            // check also covers that the applied format does not go away with the dialog.
            ExportSettingsDialog dialog(&project);
            TestSupport::showActive(&dialog);
            QAbstractSpinBox *field = dialog.qualityInput()->spinBox()->spinBox();
            QVERIFY(TestSupport::focusToReplace(field));
            // Selecting everything makes the digits replace the old value; added to the existing
            // text they would not give 90.
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, QStringLiteral("90"));
            // Qt reports Shift+Tab as the key Backtab together with the Shift modifier, so that
            // row sends both.
            if (leaveKey)
                QTest::keyClick(field, Qt::Key(leaveKey), leaveKey == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            QTest::mouseClick(dialog.applyButton(), Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
        }
        auto *applied = qobject_cast<FormatJPEG *>(project.exportFormat());
        QVERIFY(applied);
        QCOMPARE(applied->quality(), 90);
        // A second dialog, never shown, must already have the stored quality in its field: the
        // constructor alone fills the inputs from the project.
        ExportSettingsDialog reopened(&project);
        QCOMPARE(reopened.qualityInput()->value(), 90);
    }

    // The dialog keeps its width and the place of its Format box whichever format it shows, so the
    // box does not move under the pointer and no input narrows.
    void exportSettingsKeepsItsWidthForEveryFormat()
    {
        Project::Project project(QSize(100, 100));
        ExportSettingsDialog dialog(&project);
        TestSupport::showActive(&dialog);
        const int width = dialog.width();
        // The geometry is relative to the parent widget and holds position and size together, so
        // both a shifted and a narrowed box fail the comparison.
        const QRect format = dialog.formatInput()->geometry();
        // The dialog opens on JPEG, so this order makes each choice a real change of format and
        // ends where it began, covering the way back as well.
        for (const QString &type : {QStringLiteral("PNG"), QStringLiteral("TIFF"), QStringLiteral("JPEG")}) {
            TestSupport::chooseFromDropdown(dialog.formatInput(), type);
            BRELVO_TRY_COMPARE(dialog.width(), width);
            QCOMPARE(dialog.formatInput()->geometry(), format);
        }
    }

    void exportSettingsCancelLeavesTheProjectAndFreesTheCopy_data()
    {
        // The number selects the branch in the test body: 0 clicks Cancel, 1 clicks the close
        // button, and anything else presses Escape.
        QTest::addColumn<int>("way");
        QTest::newRow("cancel") << 0;
        QTest::newRow("close button") << 1;
        QTest::newRow("escape") << 2;
    }

    void exportSettingsCancelLeavesTheProjectAndFreesTheCopy()
    {
        QFETCH(int, way);
        Project::Project project(QSize(100, 100));
        auto *png = new FormatPNG;
        // The profile set here must turn up in the dialog's profile box, which ties the working
        // copy to the project's own PNG.
        png->setEmbeddedColorProfile(ColorManagement::E_ADOBERGB);
        project.setExportFormat(png);
        // Declared outside the block so that it can be checked after the dialog is gone. It owns
        // nothing and only tells whether the object it watches still exists.
        QPointer<Format> copy;
        {
            ExportSettingsDialog dialog(&project);
            TestSupport::showActive(&dialog);
            copy = dialog.workingFormat();
            QCOMPARE(dialog.colorProfileInput()->currentValue().toInt(), int(ColorManagement::E_ADOBERGB));
            QVERIFY(dialog.rowShown(2) && dialog.rowShown(5) && dialog.rowShown(6) && !dialog.rowShown(1));
            TestSupport::chooseFromDropdown(dialog.formatInput(), QStringLiteral("TIFF"));
            QVERIFY(!copy); // a replaced copy is freed at once
            // The watch moves on to the TIFF copy, which nobody applies; the dialog must free that
            // one too by the time it is destroyed.
            copy = dialog.workingFormat();
            if (way == 0)
                QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
            else if (way == 1)
                QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
            QVERIFY(!dialog.isVisible());
            // The ways out share one result, so a caller need not tell Cancel, the close button
            // and Escape apart.
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        QVERIFY(!copy);
        // The same PNG object, not merely an equal one, must still be the project's format.
        QCOMPARE(project.exportFormat(), static_cast<Format *>(png));
        QCOMPARE(project.undoStack()->count(), 0);
    }

    // Walks the focus chain from an input near its end, over the buttons and round to the first
    // input. Starting with PNG hides the quality row, for one, and Tab must not stop in a hidden
    // row.
    void exportSettingsTabSkipsHiddenRowsAndWraps()
    {
        Project::Project project(QSize(100, 100));
        project.setExportFormat(new FormatPNG);
        ExportSettingsDialog dialog(&project);
        TestSupport::showFocused(&dialog, dialog.pngCompressionInput());
        // The order matters: each Tab goes on from where the previous one landed, so one extra
        // stop would put the remaining expectations off as well.
        QWidget *expected[] = {dialog.cancelButton(), dialog.applyButton(), dialog.formatInput()};
        for (QWidget *widget : expected) {
            QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
            QVERIFY(isOrInside(widget, QApplication::focusWidget()));
        }
    }

    void exportSettingsKeysStepThroughTheListAsShown_data()
    {
        QTest::addColumn<bool>("profile");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("format") << false << QStringList{"JPEG", "TIFF", "PNG"};
        // A linear profile read from a file is listed after the ones the list offers.
        QTest::newRow("color profile, linear one added")
            << true << QStringList{"None", "sRGB", "Adobe RGB (1998)", "ROMM RGB", "sRGB (linear)"};
    }

    // Checks that the arrow keys follow the order of the menu and stop at its ends without
    // wrapping. The same steps run on the format box or the color profile box, depending on the
    // data row.
    void exportSettingsKeysStepThroughTheListAsShown()
    {
        QFETCH(bool, profile);
        QFETCH(QStringList, expected);
        Project::Project project(QSize(100, 100));
        auto *png = new FormatPNG;
        // This one project serves both data rows: the format box starts on PNG, its last entry,
        // and the profile box gets the extra linear entry, also its last.
        png->setEmbeddedColorProfile(ColorManagement::E_SRGB_LINEAR);
        project.setExportFormat(png);
        ExportSettingsDialog dialog(&project);
        DropdownBox *box = profile ? dialog.colorProfileInput() : dialog.formatInput();
        QPushButton *shown = box->selectedItemButton();
        TestSupport::showFocused(&dialog, shown);
        QStringList listed;
        // Only actions that carry data are choices. Others in the menu, such as a separator, would
        // break the comparison with the expected names.
        for (QAction *entry : box->menu()->actions()) {
            if (entry->data().isValid())
                listed << entry->text();
        }
        QCOMPARE(listed, expected);
        // Up to the first entry, Down to the last one and one more, then Up to the first and one more.
        for (int step = 0; step < listed.size(); ++step)
            QVERIFY(TestSupport::pressInFocus(Qt::Key_Up));
        // As many presses as there are entries reach the top from any starting entry, and since at
        // least one press is left over, this also shows that Up does not wrap.
        QCOMPARE(shown->text(), listed.first());
        QStringList stepped{shown->text()};
        for (int step = 0; step < listed.size(); ++step) {
            QVERIFY(TestSupport::pressInFocus(Qt::Key_Down));
            stepped << shown->text();
        }
        for (int step = 0; step < listed.size(); ++step) {
            QVERIFY(TestSupport::pressInFocus(Qt::Key_Up));
            stepped << shown->text();
        }
        // For JPEG, TIFF, PNG the expected walk is JPEG, TIFF, PNG, PNG, TIFF, JPEG, JPEG: seven
        // texts, matching the starting one plus three presses each way. The reverse copy leaves
        // out the last entry because the repeated PNG already stands for the point where Up
        // begins.
        QStringList steps = listed;
        steps << listed.last();
        std::reverse_copy(listed.cbegin(), listed.cend() - 1, std::back_inserter(steps));
        steps << listed.first();
        QCOMPARE(stepped, steps);
    }

    void exportSettingsWithoutFormatGivesTheFirstOne()
    {
        Project::Project project(QSize(100, 100));
        QVERIFY(!project.exportFormat());
        ExportSettingsDialog dialog(&project);
        TestSupport::showActive(&dialog);
        TestSupport::chooseFromDropdown(dialog.formatInput(), QStringLiteral("TIFF"));
        QTest::mouseClick(dialog.applyButton(), Qt::LeftButton);
        auto *tiff = qobject_cast<FormatTIFF *>(project.exportFormat());
        QVERIFY(tiff);
        // Nothing in the dialog touched the compression, so this is the value a newly chosen TIFF
        // starts with.
        QCOMPARE(tiff->compressionFormat(), FormatTIFF::Lzw);
    }

    // Leading units that are zero are left out, but once hours appear the minutes stay even at
    // zero. 3725000 ms is 3600000 + 120000 + 5000, hence 1 hour, 2 minutes and 5 seconds. The rows
    // for 60 and 61 hours make sure that hours neither wrap at sixty nor turn into days.
    void elapsedTimeTexts_data()
    {
        QTest::addColumn<quint64>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("half a second") << quint64(500) << QStringLiteral("0.500 seconds");
        QTest::newRow("a minute") << quint64(61000) << QStringLiteral("1 minutes and 1.000 seconds");
        QTest::newRow("an hour") << quint64(3600000) << QStringLiteral("1 hours, 0 minutes and 0.000 seconds");
        QTest::newRow("mixed") << quint64(3725000) << QStringLiteral("1 hours, 2 minutes and 5.000 seconds");
        QTest::newRow("60 hours") << quint64(216000000) << QStringLiteral("60 hours, 0 minutes and 0.000 seconds");
        QTest::newRow("61 hours") << quint64(219600000) << QStringLiteral("61 hours, 0 minutes and 0.000 seconds");
    }

    void elapsedTimeTexts()
    {
        QFETCH(quint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(BatchCompletedDialog::elapsedText(milliseconds), text);
    }

    // The folders the run wrote into, each once and in the outputs' order; a printing output lists none.
    void completedDialogListsEachFolderOnce()
    {
        Project::Project project(QSize(10, 10));
        // One layer with one content gives one job per output, so the five outputs below make the
        // five items of the summary.
        project.addLayer(new Project::SolidLayer(&project), 0);
        // A new project may bring outputs of its own, which would add jobs and folders to the
        // counts. Removing them passes ownership to the test, so they are deleted here.
        const QList<BatchOutput *> defaults = project.batchOutputs();
        project.removeBatchOutputs(defaults);
        qDeleteAll(defaults);
        const QString root = TestSupport::testRoot() + QStringLiteral("/folders");
        QDir(root).removeRecursively();
        QVERIFY(QDir().mkpath(root));
        // The five outputs cover a repeated folder, a printer, a name that differs only in case
        // and one that differs only by a trailing slash. Folders are compared as plain text, so
        // just the exact repeat is merged and three remain.
        addOutput(project, root + QStringLiteral("/a"));
        addOutput(project, root + QStringLiteral("/a"));
        addOutput(project, QString(), true);
        addOutput(project, root + QStringLiteral("/A"));
        addOutput(project, root + QStringLiteral("/a/"));
        // Without a render engine every job fails at once, so the run is over when process returns.
        Batcher batcher(&project, nullptr, nullptr);
        // The spy must exist before process is called, because the signal is emitted during that
        // call and would otherwise be missed.
        QSignalSpy completed(&batcher, &Batcher::processingCompleted);
        batcher.process(true);
        QCOMPARE(completed.count(), 1);
        // The outputs as they are now do not count: the run wrote where they pointed at its start.
        qobject_cast<DestinationLocal *>(project.batchOutputs().first()->destination())->setDirectory(root + QStringLiteral("/later"));
        BatchCompletedDialog dialog(&batcher, 500);
        const QList<QLineEdit *> folders = dialog.exportLocations()->findChildren<QLineEdit *>();
        QStringList paths;
        for (QLineEdit *folder : folders)
            paths.append(folder->text());
        // A folder stands where it first occurs among the outputs, with the path exactly as it was
        // set.
        QCOMPARE(paths, (QStringList{root + QStringLiteral("/a"), root + QStringLiteral("/A"), root + QStringLiteral("/a/")}));
        const QList<QPushButton *> reveal = dialog.exportLocations()->findChildren<QPushButton *>();
        QCOMPARE(reveal.size(), 3);
        for (QPushButton *button : reveal)
            QCOMPARE(button->text(), QStringLiteral("Show in File Manager"));
        // The total counts jobs, not folders: the printing output and the repeated folder are
        // included although they add no line of their own.
        QCOMPARE(dialog.summaryLabel()->text(), QStringLiteral("0 of 5 items successfully exported to"));
    }

    // The batcher is never started, so the errors text is empty, and the printing output lists no
    // folder. That leaves a chain of three stops: errors text, OK, close button.
    void completedDialogFocusWalksItsChain()
    {
        Project::Project project(QSize(10, 10));
        const QList<BatchOutput *> defaults = project.batchOutputs();
        project.removeBatchOutputs(defaults);
        qDeleteAll(defaults);
        addOutput(project, QString(), true);
        Batcher batcher(&project, nullptr, nullptr);
        BatchCompletedDialog dialog(&batcher, 500);
        TestSupport::showActive(&dialog);
        // QCOMPARE needs the same type on both sides, hence the cast to a plain widget pointer.
        BRELVO_TRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.errorsText()));
        QVERIFY(dialog.errorsText()->toPlainText().isEmpty());
        // Tab has to leave the errors text and not be taken by it as input, or the keyboard would
        // be stuck there.
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.okButton()));
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.closeButton()));
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.errorsText()));
    }

    void interruptDialogOnlyStopAccepts_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("stop") << 0 << true;
        QTest::newRow("continue") << 1 << false;
        QTest::newRow("close button") << 2 << false;
        QTest::newRow("escape") << 3 << false;
        // The keyboard starts on "Continue exporting": a key pressed at once goes on, stopping takes a Tab.
        QTest::newRow("return at once") << 4 << false;
        QTest::newRow("space at once") << 5 << false;
        QTest::newRow("tab, then space") << 6 << true;
    }

    // Ways 0 to 3 act on the buttons or on Escape directly, while 4 to 6 type into whatever holds
    // the focus and so depend on where it starts.
    void interruptDialogOnlyStopAccepts()
    {
        QFETCH(int, way);
        QFETCH(bool, accepted);
        BatchInterruptDialog dialog;
        // The batch run test connects this signal to Batcher::cancel, so a stray emission would
        // stop a run that the user meant to continue.
        QSignalSpy acceptedSpy(&dialog, &QDialog::accepted);
        TestSupport::showActive(&dialog);
        if (way == 0)
            QTest::mouseClick(dialog.stopButton(), Qt::LeftButton);
        else if (way == 1)
            QTest::mouseClick(dialog.continueButton(), Qt::LeftButton);
        else if (way == 2)
            QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
        else if (way == 3)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else {
            BRELVO_TRY_VERIFY(dialog.isAncestorOf(QApplication::focusWidget()));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog.continueButton()));
            // Way 6 first moves from Continue to Stop, so the Space that follows presses the other
            // button.
            if (way == 6)
                QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
            // Way 4 presses Return; ways 5 and 6 share Space and differ only in the Tab before it.
            QVERIFY(TestSupport::pressInFocus(way == 4 ? Qt::Key_Return : Qt::Key_Space));
        }
        // Whichever way is taken the dialog closes; only the accepted signal tells stopping from
        // going on.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(acceptedSpy.count(), accepted ? 1 : 0);
    }

    void metadataPanelReadsTheLayerFileAndStoresOverrides()
    {
        // Overrides live in the settings singleton, not in this project. A creator left over from
        // elsewhere would win over the file's and spoil the checks below.
        App::Settings::instance().clearOverrides();
        const QString folder = TestSupport::testRoot() + QStringLiteral("/metadata");
        QVERIFY(QDir().mkpath(folder));
        const QString tagged = folder + QStringLiteral("/tagged.jpg");
        const QString plain = folder + QStringLiteral("/plain.jpg");
        QImage picture(32, 32, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        QVERIFY(picture.save(tagged) && picture.save(plain));
        QCOMPARE(QProcess::execute(QStringLiteral("exiftool"),
                                   {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                    QStringLiteral("-EXIF:Copyright=Exif owner"), QStringLiteral("-IPTC:CopyrightNotice=Iptc owner"),
                                    QStringLiteral("-IPTC:Writer-Editor=Writer Name"), tagged}),
                 0);

        Project::Project project(QSize(32, 32));
        auto assets = project.assetManager().lock();
        auto *withTags = new Project::ImageLayer(assets->assetForFile(tagged));
        withTags->setName(QStringLiteral("Tagged"));
        auto *withoutTags = new Project::ImageLayer(assets->assetForFile(plain));
        withoutTags->setName(QStringLiteral("Plain"));
        // A solid layer has no file to read metadata from, so it must not be offered in the list
        // of layers.
        project.addLayer(new Project::SolidLayer, 0);
        project.addLayer(withTags, 0);
        project.addLayer(withoutTags, 0);

        MetadataControls panel;
        panel.setProject(&project);
        TestSupport::showActive(&panel);
        // The panel is filled by this call after the project is set, the same order the batch run
        // test uses for the main window's part.
        panel.updateFromProject();
        QVERIFY(panel.layerInput()->isEnabled());
        QCOMPARE(panel.layerInput()->count(), 3); // None and the two image layers

        TestSupport::chooseFromDropdown(panel.layerInput(), QStringLiteral("Tagged"));
        QCOMPARE(project.copyMetaFrom(), static_cast<Project::Layer *>(withTags));
        QCOMPARE(panel.copyrightInput()->text(), QStringLiteral("Iptc owner"));
        QCOMPARE(panel.creatorInput()->text(), QStringLiteral("Writer Name"));
        // isHidden reports the label's own state, whether or not its parents are on screen.
        QVERIFY(panel.warningLabel()->isHidden());
        // Filling the fields stored nothing.
        QVERIFY(!App::Settings::instance().contains(QStringLiteral("metadata/creator"), App::Override));

        TestSupport::chooseFromDropdown(panel.layerInput(), QStringLiteral("Plain"));
        QVERIFY(!panel.warningLabel()->isHidden());
        QCOMPARE(panel.warningLabel()->text(), QStringLiteral("Selected layer has no EXIF/IPTC data available."));
        // The previous layer's creator must be cleared, or it would look as if it belonged to the
        // file without tags.
        QVERIFY(panel.creatorInput()->text().isEmpty());

        // Typing stores a project override on every keystroke and marks the project modified.
        project.setModified(false);
        panel.creatorInput()->setFocus();
        QTest::keyClicks(panel.creatorInput(), QStringLiteral("Me"));
        QCOMPARE(App::Settings::instance().value(QStringLiteral("metadata/creator"), App::Override, QVariant()).toString(),
                 QStringLiteral("Me"));
        QVERIFY(project.modified());
        // The project's own value wins over the file's.
        TestSupport::chooseFromDropdown(panel.layerInput(), QStringLiteral("Tagged"));
        QCOMPARE(panel.creatorInput()->text(), QStringLiteral("Me"));
        QCOMPARE(panel.copyrightInput()->text(), QStringLiteral("Iptc owner"));

        TestSupport::chooseFromDropdown(panel.layerInput(), QStringLiteral("None"));
        // None is stored as a null layer, so code using copyMetaFrom has to expect one.
        QVERIFY(!project.copyMetaFrom());
        QVERIFY(panel.warningLabel()->isHidden());
        App::Settings::instance().clearOverrides();
    }
};

// Widgets need a QApplication, not just a core application. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
BRELVO_TEST_MAIN_WITH(QApplication, TestExportDialogs)
#include "tst_exportdialogs.moc"
