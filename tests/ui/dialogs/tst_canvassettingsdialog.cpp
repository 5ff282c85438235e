/*
 * Drives CanvasSettingsDialog as a user would, with mouse clicks and typed keys, and checks what
 * reaches the project. A typical test opens the dialog on a project of its own, picks a dropdown
 * entry or types a size or resolution, presses Apply and compares the canvas size, dpi, template
 * id or undo stack. Controls are found by object name, so renaming one in the dialog breaks these
 * tests. Memory and device limits have to be set before Apply, as the question about a smaller
 * canvas comes up there. The fitting functions behind that question are also called directly, with
 * plain numbers.
 */
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/ProjectTemplate.h"
#include "project/commands/CanvasSizeChange.h"
#include "render/CanvasLimit.h"
#include "render/RenderEngine.h"
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/StandInCanvasDevice.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/dialogs/CanvasSettingsDialog.h"
#include "ui/dialogs/CanvasSizeFit.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/ColorPickerWell.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QToolButton>
#include <QUndoStack>
#include <QtTest/QtTest>

#include <memory>

// No project or dialog is shared, so one test's edits do not reach the next; the picture files
// under the test root are.
class TestCanvasSettingsDialog : public QObject
{
    Q_OBJECT

private:
    // No test that starts from this project expects 800 x 600 afterwards, so an Apply that changes
    // nothing cannot pass a size check by luck.
    std::unique_ptr<Project::Project> makeProject()
    {
        auto project = std::make_unique<Project::Project>(QSize(800, 600));
        project->setZoomToFit(false);
        return project;
    }

    // Writes a one-colour PNG under the test root and loads it through the project's asset
    // manager, so the layer gets its size from a real file. A later call with the same name
    // overwrites the picture. Gives null if the picture cannot be written.
    Project::ImageLayer *addImageLayer(Project::Project *project, const QString &name, QSize size)
    {
        const QString path = TestSupport::testRoot() + QLatin1Char('/') + name + QStringLiteral(".png");
        QImage image(size, QImage::Format_ARGB32);
        image.fill(QColor(200, 100, 50));
        if (!image.save(path))
            return nullptr;
        auto *layer = new Project::ImageLayer(project->assetManager().lock()->assetForFile(path));
        layer->setName(name);
        // Index 0 puts the newest layer first, which is why the dropdown lists "Match second"
        // before "Match first" and layers().at(0) is the layer added last.
        project->addLayer(layer, 0);
        return layer;
    }

    // Finds a control at any depth below the dialog; its type and its object name both have to
    // match. A miss gives null, and the warning puts the name in the test log.
    template <typename T> T *child(QWidget *dialog, const char *name)
    {
        T *widget = dialog->findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qWarning("no child %s", name);
        return widget;
    }

private slots:
    void initTestCase()
    {
        // QSignalSpy records a signal's arguments as QVariants, so their types must be known to
        // the meta-type system before layerSizeAppliesAsCustomAndRenders() listens to the engine.
        RenderEngine::registerMetaTypes();
        CLTestEnvironment::useProgramCache(CLTestEnvironment::sharedProgramCache());
    }

    void editsApplyAsOneUndoEntry_data()
    {
        QTest::addColumn<QString>("templateText");
        QTest::addColumn<int>("dpi");              // 0: left alone
        QTest::addColumn<QString>("orientation"); // empty: left alone
        QTest::addColumn<int>("templateId");
        QTest::addColumn<QSize>("size");

        // The print sizes start at 300 dpi, and another resolution rescales the pixels so that the
        // size on paper stays: 2480 * 150 / 300 = 1240 and 3508 * 150 / 300 = 1754.
        QTest::newRow("A4 at its own dpi") << "A4" << 0 << "" << 4000 << QSize(2480, 3508);
        QTest::newRow("A4 rescaled to 150 dpi") << "A4" << 150 << "" << 4000 << QSize(1240, 1754);
        // Turning swaps the sides, 1200 x 1800 to 1800 x 1200. The next row turns first and types
        // 150 dpi after, and fails if the new resolution brings back the upright size.
        QTest::newRow("4 x 6 turned landscape") << "4 x 6 inch" << 0 << "landscape" << 2003 << QSize(1800, 1200);
        QTest::newRow("4 x 6 landscape keeps it at 150 dpi") << "4 x 6 inch" << 150 << "landscape" << 2003 << QSize(900, 600);
        // Releasing the orientation the canvas already has changes nothing.
        QTest::newRow("4 x 6 portrait stays") << "4 x 6 inch" << 0 << "portrait" << 2003 << QSize(1200, 1800);
        QTest::newRow("Full HD") << "Full HD 1080P (1920x1080)" << 0 << "" << 6000 << QSize(1920, 1080);
    }

    void editsApplyAsOneUndoEntry()
    {
        QFETCH(QString, templateText);
        QFETCH(int, dpi);
        QFETCH(QString, orientation);
        QFETCH(int, templateId);
        QFETCH(QSize, size);

        auto project = makeProject();
        // The whole project as JSON is the reference for undo, so a setting that undo leaves
        // behind is caught even if no line below names it, as long as toJson() writes it.
        const QByteArray before = QJsonDocument(project->toJson()).toJson();
        auto *dialog = new CanvasSettingsDialog(project.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The cast has to come before the shift, since 1 << 32 does not fit an int. With 4 GiB
        // these sizes raise no question about memory that would hold up Apply.
        dialog->setAvailableGpuMemory(quint64(1) << 32);
        TestSupport::showActive(dialog);

        DialogTest::chooseOption(child<DropdownBox>(dialog, "templateId"), templateText);
        QCOMPARE(child<QWidget>(dialog, "orientationButtons")->isVisible(), templateId < 5000);
        // A template fixes the size, so the boxes are closed to typing; matching a layer leaves
        // them open, as lockedSizeEditSwitchesToCustom() checks.
        QVERIFY(!child<QWidget>(dialog, "sizeManualControls")->isEnabled());
        if (!orientation.isEmpty())
            QTest::mouseClick(child<QPushButton>(dialog, qPrintable(orientation + QStringLiteral("Button"))), Qt::LeftButton);
        if (dpi)
            DialogTest::typeNumber(child<SpinBox>(dialog, "dpiInput"), dpi);
        QTest::mouseClick(child<QPushButton>(dialog, "applyButton"), Qt::LeftButton);
        BRELVO_TRY_VERIFY(!dialog->isVisible());

        QCOMPARE(project->undoStack()->count(), 1);
        QCOMPARE(QSize(project->width(), project->height()), size);
        QCOMPARE(project->templateId(), templateId);
        // A typed resolution wins. Otherwise the template's own applies: 300 for the print sizes,
        // whose ids here (2003, 4000) lie below 5000, and 75 for the video frame, 6000.
        QCOMPARE(project->dpi(), dpi ? dpi : (templateId < 5000 ? 300 : 75));
        project->undoStack()->undo();
        QCOMPARE(QJsonDocument(project->toJson()).toJson(), before);
        project->undoStack()->redo();
        QCOMPARE(QSize(project->width(), project->height()), size);
    }

    // Every canvas has a resolution, whatever its dimensions: the field shows for each and what is
    // typed there is applied; only the print and photo templates have an orientation.
    void resolutionShownForEveryDimensions_data()
    {
        QTest::addColumn<QString>("dimensions");
        QTest::addColumn<bool>("orientable");
        QTest::newRow("Custom") << "Custom" << false;
        QTest::newRow("an image layer's size") << "Match photo" << false;
        QTest::newRow("a video frame") << "Full HD 1080P (1920x1080)" << false;
        QTest::newRow("a print size") << "5 x 7 inch" << true;
    }

    // Types a resolution that is neither 75 nor 300, the templates' own in these tests, so a
    // project at 240 dpi can only have got it from the typing.
    void resolutionShownForEveryDimensions()
    {
        QFETCH(QString, dimensions);
        QFETCH(bool, orientable);
        auto project = makeProject();
        addImageLayer(project.get(), QStringLiteral("photo"), QSize(300, 200));
        CanvasSettingsDialog dialog(project.get());
        dialog.setAvailableGpuMemory(quint64(1) << 32);
        TestSupport::showActive(&dialog);

        DialogTest::chooseOption(child<DropdownBox>(&dialog, "templateId"), dimensions);
        auto *dpi = child<SpinBox>(&dialog, "dpiInput");
        QVERIFY(dpi->isVisible());
        QCOMPARE(child<QWidget>(&dialog, "orientationButtons")->isVisible(), orientable);
        DialogTest::typeNumber(dpi, 240);
        QTest::mouseClick(child<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);
        BRELVO_TRY_VERIFY(!dialog.isVisible());
        QCOMPARE(project->dpi(), 240);
    }

    // Follows the size boxes through both states of the lock: with it on, a typed width carries
    // the height along and the entry changes to Custom; with it off, neither happens.
    void lockedSizeEditSwitchesToCustom()
    {
        auto project = makeProject();
        addImageLayer(project.get(), QStringLiteral("first"), QSize(300, 200));
        addImageLayer(project.get(), QStringLiteral("second"), QSize(40, 30));
        CanvasSettingsDialog dialog(project.get());
        TestSupport::showActive(&dialog);

        auto *templates = child<DropdownBox>(&dialog, "templateId");
        QStringList texts;
        int separators = 0;
        for (QAction *action : templates->menu()->actions()) {
            if (action->isSeparator())
                ++separators;
            else
                texts << action->text();
        }
        // Custom, the two layers and 20 templates. Separators are actions of the same menu, so
        // they are counted apart.
        QCOMPARE(texts.size(), 1 + 2 + 20);
        QCOMPARE(separators, 2);
        QCOMPARE(texts.mid(0, 3), QStringList({"Custom", "Match second", "Match first"}));

        DialogTest::chooseOption(templates, QStringLiteral("Match first"));
        auto *width = child<SpinBox>(&dialog, "sizeWidth");
        auto *height = child<SpinBox>(&dialog, "sizeHeight");
        QCOMPARE(QSize(width->value(), height->value()), QSize(300, 200));
        QVERIFY(width->isEnabled());

        DialogTest::typeNumber(width, 450);
        // The ratio of 300 x 200 is kept: 450 * 200 / 300 = 300.
        QCOMPARE(height->value(), 300);
        QCOMPARE(templates->currentValue(), QVariant(1000));

        // With the lock off the entry stays and only the ratio is taken anew.
        DialogTest::chooseOption(templates, QStringLiteral("Match second"));
        QTest::mouseClick(child<QToolButton>(&dialog, "sizeLock"), Qt::LeftButton);
        DialogTest::typeNumber(width, 80);
        // Unlocked, 40 x 30 becomes 80 x 30; the lock would have made the height 60.
        QCOMPARE(height->value(), 30);
        QCOMPARE(templates->currentValue().toUuid(), project->layers().at(0)->id());
    }

    // After a print template turned landscape, matching a portrait layer lights the portrait button
    // (the row stays shown), and matching a landscape one the landscape button.
    void matchedLayerLightsItsOrientation()
    {
        auto project = makeProject();
        addImageLayer(project.get(), QStringLiteral("tall"), QSize(120, 180));
        addImageLayer(project.get(), QStringLiteral("wide"), QSize(180, 120));
        CanvasSettingsDialog dialog(project.get());
        TestSupport::showActive(&dialog);
        auto *templates = child<DropdownBox>(&dialog, "templateId");
        auto *portrait = child<QPushButton>(&dialog, "portraitButton");
        auto *landscape = child<QPushButton>(&dialog, "landscapeButton");
        // The print size comes first because matching a layer does not by itself bring the
        // orientation row into view. Starting from landscape means that the tall layer has to
        // change the buttons.
        DialogTest::chooseOption(templates, QStringLiteral("4 x 6 inch"));
        QTest::mouseClick(landscape, Qt::LeftButton);
        QVERIFY(landscape->isChecked());

        DialogTest::chooseOption(templates, QStringLiteral("Match tall"));
        QVERIFY(child<QWidget>(&dialog, "printOptions")->isVisible());
        QVERIFY(portrait->isChecked() && !landscape->isChecked());
        DialogTest::chooseOption(templates, QStringLiteral("Match wide"));
        QVERIFY(landscape->isChecked() && !portrait->isChecked());
    }

    void printSizeFromAProjectOfAnotherDpi_data()
    {
        QTest::addColumn<int>("projectTemplate");
        QTest::addColumn<QString>("templateText");
        QTest::addColumn<QSize>("size");
        QTest::newRow("square social image, 4 x 6 inch") << 5004 << "4 x 6 inch" << QSize(1200, 1800);
        QTest::newRow("video frame, A4") << 6000 << "A4" << QSize(2480, 3508);
        QTest::newRow("wide cover, A5") << 5003 << "A5" << QSize(1748, 2480);
    }

    // A project made from a 75 dpi template takes a portrait print size upright at the print size's own
    // dpi, and applies it so. A turn to landscape then holds through another dpi.
    void printSizeFromAProjectOfAnotherDpi()
    {
        QFETCH(int, projectTemplate);
        QFETCH(QString, templateText);
        QFETCH(QSize, size);
        Project::Project project(*Project::ProjectTemplate::forId(projectTemplate));
        QCOMPARE(project.dpi(), 75);
        CanvasSettingsDialog dialog(&project);
        dialog.setAvailableGpuMemory(quint64(1) << 32);
        TestSupport::showActive(&dialog);
        auto *width = child<SpinBox>(&dialog, "sizeWidth");
        auto *height = child<SpinBox>(&dialog, "sizeHeight");
        auto *portrait = child<QPushButton>(&dialog, "portraitButton");
        auto *landscape = child<QPushButton>(&dialog, "landscapeButton");
        const auto shown = [&] { return QSize(width->value(), height->value()); };

        DialogTest::chooseOption(child<DropdownBox>(&dialog, "templateId"), templateText);
        // The resolution must change along with the size: 4 x 6 inch at 300 dpi is 1200 x 1800,
        // while the project's 75 dpi would make it 300 x 450.
        QCOMPARE(child<SpinBox>(&dialog, "dpiInput")->value(), 300);
        QCOMPARE(shown(), size);
        QVERIFY(portrait->isChecked() && !landscape->isChecked());
        QTest::mouseClick(child<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(QSize(project.width(), project.height()), size);
        QCOMPARE(project.dpi(), 300);

        CanvasSettingsDialog again(&project);
        again.setAvailableGpuMemory(quint64(1) << 32);
        TestSupport::showActive(&again);
        QTest::mouseClick(child<QPushButton>(&again, "landscapeButton"), Qt::LeftButton);
        DialogTest::typeNumber(child<SpinBox>(&again, "dpiInput"), 150);
        QVERIFY(child<QPushButton>(&again, "landscapeButton")->isChecked());
        // Sides swapped, then halved for 150 instead of 300 dpi: 1200 x 1800 gives 900 x 600. The
        // sides in the rows are even, so the division loses nothing.
        QCOMPARE(QSize(child<SpinBox>(&again, "sizeWidth")->value(), child<SpinBox>(&again, "sizeHeight")->value()),
                 size.transposed() / 2);
        QTest::mouseClick(child<QPushButton>(&again, "applyButton"), Qt::LeftButton);
        QCOMPARE(QSize(project.width(), project.height()), size.transposed() / 2);
        QCOMPARE(project.dpi(), 150);
    }

    // A canvas from a print template that took a picture's size when the picture came in shows as of
    // a custom size, open to typing, and another dpi leaves that size as it is.
    void canvasResizedForAPictureIsCustom()
    {
        Project::Project project(*Project::ProjectTemplate::forId(2003));
        // Pushing the command also runs it, so the canvas has its new size when the dialog opens.
        // 900 x 600 is also 4 x 6 inch on its side at 150 dpi, and still has to count as custom.
        project.undoStack()->push(new Project::Commands::CanvasSizeChange(&project, 900, 600, false));
        CanvasSettingsDialog dialog(&project);
        dialog.setAvailableGpuMemory(quint64(1) << 32);
        TestSupport::showActive(&dialog);
        auto *width = child<SpinBox>(&dialog, "sizeWidth");
        auto *height = child<SpinBox>(&dialog, "sizeHeight");
        QCOMPARE(child<DropdownBox>(&dialog, "templateId")->currentValue(), QVariant(1000));
        QVERIFY(width->isEnabled());
        DialogTest::typeNumber(child<SpinBox>(&dialog, "dpiInput"), 200);
        QCOMPARE(QSize(width->value(), height->value()), QSize(900, 600));
        QTest::mouseClick(child<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);
        QCOMPARE(QSize(project.width(), project.height()), QSize(900, 600));
        QCOMPARE(project.templateId(), 1000);
        QCOMPARE(project.dpi(), 200);
    }

    // A panorama's canvas, made the largest of its proportions the device draws when its picture came in
    // (16384 x 578 from 17000 x 600 here), shows in the size boxes as it is and stays so through Apply,
    // whatever else changes; also a canvas made on a device that draws more than this one.
    void panoramaCanvasKeptThroughApply_data()
    {
        QTest::addColumn<int>("deviceSide");
        QTest::addColumn<int>("dpi"); // 0: left alone
        QTest::newRow("dpi changed") << 16384 << 200;
        QTest::newRow("nothing changed") << 16384 << 0;
        QTest::newRow("made on a larger device") << 8192 << 200;
        QTest::newRow("no device known") << 0 << 200;
    }

    void panoramaCanvasKeptThroughApply()
    {
        QFETCH(int, deviceSide);
        QFETCH(int, dpi);
        // Has to be in place before the dialog is made and before CanvasLimit::ofDevice() is asked
        // below, so that both meet the row's limit.
        const TestSupport::StandInCanvasDevice device(deviceSide);
        // The height follows from the width: 600 * 16384 / 17000 = 578.26, cut to 578.
        const QSize panorama(16384, 578);
        Project::Project project(*Project::ProjectTemplate::forId(2003));
        project.undoStack()->push(new Project::Commands::CanvasSizeChange(&project, panorama.width(), panorama.height(), false));
        const int dpiBefore = project.dpi();
        CanvasSettingsDialog dialog(&project);
        // A style sheet can change fonts and padding, and so whether five digits fit the field;
        // the check below needs the program's own.
        dialog.setStyleSheet(StyleHelper::shared()->styleSheet());
        dialog.setAvailableGpuMemory(CanvasLimit::ofDevice().memoryBudget());
        TestSupport::showActive(&dialog);
        auto *width = child<SpinBox>(&dialog, "sizeWidth");
        auto *height = child<SpinBox>(&dialog, "sizeHeight");
        QCOMPARE(QSize(width->value(), height->value()), panorama);
        QLineEdit *widthText = width->spinBox()->findChild<QLineEdit *>();
        QVERIFY2(DialogTest::showsWholeText(widthText), qPrintable(QStringLiteral("\"%1\" does not show whole in a field %2 pixels wide")
                                                                      .arg(widthText->text()).arg(widthText->width())));
        if (dpi)
            DialogTest::typeNumber(child<SpinBox>(&dialog, "dpiInput"), dpi);

        QString asked;
        // No question is expected. Should one show, it is turned down and its text kept in
        // `asked`, where it would otherwise hold the test in a modal dialog.
        const auto answerer = DialogTest::whenMessageShows([](MessageDialog *question) { question->reject(); }, &asked);
        QTest::mouseClick(child<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);
        QCOMPARE(asked, QString());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(QSize(project.width(), project.height()), panorama);
        // With nothing typed the dpi stays as it was. Apply still adds its entry in that row,
        // which makes two with the size change pushed above.
        QCOMPARE(project.dpi(), dpi ? dpi : dpiBefore);
        // One step, of the settings alone: undone, the canvas is as the picture left it.
        QCOMPARE(project.undoStack()->count(), 2);
        project.undoStack()->undo();
        QCOMPARE(QSize(project.width(), project.height()), panorama);
        QCOMPARE(project.dpi(), dpiBefore);
    }

    void layerSizeAppliesAsCustomAndRenders()
    {
        auto project = makeProject();
        addImageLayer(project.get(), QStringLiteral("photo"), QSize(300, 200));
        CanvasSettingsDialog dialog(project.get());
        TestSupport::showActive(&dialog);
        DialogTest::chooseOption(child<DropdownBox>(&dialog, "templateId"), QStringLiteral("Match photo"));
        QTest::mouseClick(child<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(project->templateId(), 1000);
        QCOMPARE(QSize(project->width(), project->height()), QSize(300, 200));

        RenderEngine engine(project.get());
        // The spy has to listen before the request is made, or a result that comes quickly could
        // be missed.
        QSignalSpy exports(&engine, &RenderEngine::finishedRenderingForExport);
        const QUuid id = QUuid::createUuid();
        engine.requestRenderForExport(id, project.get());
        QVERIFY(exports.wait(TestLimits::waitMs()));
        const RenderResultPtr result = exports.takeFirst().at(0).value<RenderResultPtr>();
        QCOMPARE(QSize(result->width(), result->height()), QSize(300, 200));
        result->releaseBitmap();
    }

    void gpuMemoryQuestion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QSize>("typed");
        QTest::addColumn<int>("deviceSide");
        QTest::addColumn<QSize>("proposal");
        // No memory is set on the dialog in this test. With a device side of 0 the proposal is the
        // one proposals() gets for 4000 x 3000 from 100000000 bytes.
        QTest::newRow("yes applies the proposal") << "Yes" << QSize(4000, 3000) << 0 << QSize(2886, 2164);
        QTest::newRow("cancel keeps the dialog open") << "Cancel" << QSize(4000, 3000) << 0 << QSize(2886, 2164);
        // Within the memory, but wider than the device draws a canvas.
        QTest::newRow("a side longer than the device draws") << "Yes" << QSize(4000, 1000) << 3000 << QSize(3000, 750);
    }

    void gpuMemoryQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(QSize, typed);
        QFETCH(int, deviceSide);
        QFETCH(QSize, proposal);
        const TestSupport::StandInCanvasDevice device(deviceSide);
        auto project = makeProject();
        CanvasSettingsDialog dialog(project.get());
        TestSupport::showActive(&dialog);
        // The lock has to be off before typing. With it on, the 4:3 ratio of 800 x 600 would turn
        // a typed height of 1000 into a width of 1333.
        QTest::mouseClick(child<QToolButton>(&dialog, "sizeLock"), Qt::LeftButton);
        auto *width = child<SpinBox>(&dialog, "sizeWidth");
        auto *height = child<SpinBox>(&dialog, "sizeHeight");
        DialogTest::typeNumber(width, typed.width());
        DialogTest::typeNumber(height, typed.height());

        QString message;
        // Set up before the click, because Apply runs the question modally and the click returns
        // only after it has been answered.
        const auto answerer = DialogTest::whenMessageShows(
            [answer](MessageDialog *question) { DialogTest::clickButton(question, answer); }, &message);
        QTest::mouseClick(child<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);
        // The question has to name the smaller size, such as (3000x750) for 4000 x 1000 on a
        // device that draws 3000: both sides times 0.75.
        QVERIFY2(message.contains(QStringLiteral("(%1x%2)").arg(proposal.width()).arg(proposal.height())),
                 qPrintable(message));
        if (answer == QLatin1String("Yes")) {
            BRELVO_TRY_VERIFY(!dialog.isVisible());
            QCOMPARE(QSize(project->width(), project->height()), proposal);
            QCOMPARE(project->undoStack()->count(), 1);
        } else {
            QVERIFY(dialog.isVisible());
            QCOMPARE(QSize(width->value(), height->value()), typed);
            QCOMPARE(project->undoStack()->count(), 0);
        }
    }

    // A memory of 0 counts as unknown and raises no question. At the 16 bytes a pixel that the
    // sizes in proposals_data() fit, 3840 x 2160 takes 132710400 bytes, more than the 100000000
    // used there.
    void unknownMemoryAsksNothing()
    {
        auto project = makeProject();
        CanvasSettingsDialog dialog(project.get());
        dialog.setAvailableGpuMemory(0);
        TestSupport::showActive(&dialog);
        DialogTest::chooseOption(child<DropdownBox>(&dialog, "templateId"), QStringLiteral("Ultra HD 2160P (3840x2160)"));
        QTest::mouseClick(child<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(QSize(project->width(), project->height()), QSize(3840, 2160));
    }

    void proposals_data()
    {
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<quint64>("memory");
        QTest::addColumn<QSize>("proposed");
        // The expected sizes fit 16 bytes a pixel. 4000 x 3000 needs 192000000, so the sides
        // shrink by the root of 100 / 192, about 0.7217: 4000 becomes 2886, and 2886 * 3 / 4 =
        // 2164.5 becomes 2164. Scaling 3000 by itself would give 2165, so the height has to follow
        // the width already cut.
        QTest::newRow("landscape") << QSize(4000, 3000) << quint64(100000000) << QSize(2886, 2164);
        QTest::newRow("portrait") << QSize(3000, 4000) << quint64(100000000) << QSize(2165, 2886);
        QTest::newRow("square") << QSize(9000, 9000) << quint64(100000000) << QSize(2500, 2500);
        // 8192 * 8192 * 16 is exactly 1073741824, so rounding must not lose a pixel here.
        QTest::newRow("one gibibyte") << QSize(9999, 9999) << quint64(1073741824) << QSize(8192, 8192);
        // The height would come out as 0 and is held at 1. At 16 bytes a pixel the result takes
        // 12000 bytes, above the 1000 given: a side of at least 1 goes before the budget.
        QTest::newRow("a sliver never has a zero side") << QSize(9000, 1) << quint64(1000) << QSize(750, 1);
        QTest::newRow("tiny memory") << QSize(100, 100) << quint64(3) << QSize(1, 1);
    }

    // The sides start at 0, which no row expects, so a result that is never written fails.
    void proposals()
    {
        QFETCH(QSize, asked);
        QFETCH(quint64, memory);
        QFETCH(QSize, proposed);
        int width = 0;
        int height = 0;
        proposeCanvasSizeForGpuMemory(asked.width(), asked.height(), memory, &width, &height);
        QCOMPARE(QSize(width, height), proposed);
    }

    // 2500 * 2500 * 16 = 100000000: a canvas that uses the budget to the last byte still fits and
    // comes back unchanged.
    void exactFitAsksNothing()
    {
        const CanvasSizeFit fit = fitCanvasSizeToGpuMemory(nullptr, 2500, 2500, 100000000);
        QCOMPARE(fit.outcome, CanvasSizeFit::Fits);
        QCOMPARE(QSize(fit.width, fit.height), QSize(2500, 2500));
    }

    // Moves the focus by key presses, from the height past the hidden orientation buttons to the
    // resolution, then around the end of the dialog: Tab from the rendering intent reaches the
    // template dropdown, and Backtab returns.
    void tabWrapsAndSkipsHiddenOrientation()
    {
        auto project = makeProject();
        CanvasSettingsDialog dialog(project.get());
        TestSupport::showActive(&dialog);
        QVERIFY(!child<QWidget>(&dialog, "orientationButtons")->isVisible());
        auto *height = child<SpinBox>(&dialog, "sizeHeight");
        height->setFocus(Qt::OtherFocusReason);
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        QVERIFY(child<SpinBox>(&dialog, "dpiInput")->hasFocus());
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        QVERIFY(child<ColorPickerWell>(&dialog, "colorPicker")->hasFocus());

        child<DropdownBox>(&dialog, "renderingIntent")->setFocus(Qt::OtherFocusReason);
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Tab));
        QVERIFY(child<DropdownBox>(&dialog, "templateId")->hasFocus());
        QVERIFY(TestSupport::pressInFocus(Qt::Key_Backtab));
        QVERIFY(child<DropdownBox>(&dialog, "renderingIntent")->hasFocus());
    }
};

// Widgets need a QApplication, which is why it is named here. The moc include that follows is
// needed because the Q_OBJECT class is declared in a .cpp file.
BRELVO_TEST_MAIN_WITH(QApplication, TestCanvasSettingsDialog)
#include "tst_canvassettingsdialog.moc"
