#include "app/Application.h"
#include "app/Settings.h"
#include "automation/OutputHolds.h"
#include "tests/support/ProgramTestApplication.h"
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/ProjectTemplate.h"
#include "project/SolidLayer.h"
#include "project/TextLayer.h"
#include "project/TextLayerItem.h"
#include "project/commands/CanvasSizeChange.h"
#include "project/effects/Effect.h"
#include "project/export/BatchOutput.h"
#include "project/export/DestinationLocal.h"
#include "project/export/FormatPNG.h"
#include "project/export/PrintSystem.h"
#include "project/masks/AreaMask.h"
#include "project/masks/GradientMask.h"
#include "render/RenderEngine.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextInk.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "tests/ui/panels/KeyboardWalk.h"
#include "tests/ui/shell/MessageBoxesSeen.h"
#include "ui/canvas/hud/LayerEditor.h"
#include "ui/canvas/hud/LayerEditorAnchor.h"
#include "ui/canvas/hud/LayerEditorHandle.h"
#include "ui/canvas/hud/LayerEditorRotationHandle.h"
#include "ui/canvas/hud/MaskEditor.h"
#include "ui/export/BatchCompletedDialog.h"
#include "ui/export/BatchInterruptDialog.h"
#include "ui/export/ExportSettingsDialog.h"
#include "ui/export/PrintSettingsDialog.h"
#include "ui/canvas/hud/Scene.h"
#include "ui/canvas/hud/View.h"
#include "ui/canvas/Viewer.h"
#include "ui/panels/LayerList.h"
#include "ui/panels/LayerTool.h"
#include "ui/panels/MaskControls.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/ActivityTracker.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MessageBar.h"
#include "ui/shell/MultiImageImportDialog.h"
#include "ui/shell/RelinkImageDialog.h"
#include "ui/shell/StyleHelper.h"
#include "ui/widgets/ActivityIndicator.h"
#include "ui/widgets/Histogram.h"
#include "ui/widgets/MenuButton.h"
#include "ui/widgets/ModalFileChoice.h"
#include "ui/widgets/SearchInput.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QUndoStack>
#include <QWidgetAction>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <tuple>

namespace {

// A picture of one colour, written where a case opens or imports it.
bool writeFlatPicture(const QString &path, const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path);
}

QAction *projectAction(int id)
{
    return ActionController::shared()->boundAction(id, ActionController::Project);
}

QAction *globalAction(int id)
{
    return ActionController::shared()->boundAction(id, ActionController::Global);
}

// A layer with an effect whose plug-in is not installed: every render of it carries a warning.
Project::SolidLayer *addLayerThatWarns(Project::Project *project)
{
    auto *layer = new Project::SolidLayer(project);
    const QJsonObject metadata{{QStringLiteral("IID"), QStringLiteral("com.tallux.brelvo.effect.absent")}};
    layer->addEffect(new Project::Effects::Effect(metadata, QStringLiteral("absent")), 0);
    project->addLayer(layer, 0);
    return layer;
}

// Waits until the window has taken in a screen render with warnings, or one without. The spy hears
// of a result after the window has handled it.
bool screenRenderArrives(MainWindow &window, QSignalSpy &screens, bool warned)
{
    return TestLimits::waitFor([&] {
        return !screens.isEmpty() && !window.renderInProgress()
               && screens.last().first().value<RenderResultPtr>()->hasFailures() == warned;
    });
}

// Types the path into the save dialog that opens next and accepts it; the caller keeps the waiter.
TestSupport::WindowWaiter whenSaveDialogOpens(const QString &path)
{
    return TestSupport::whenModalOpens<QFileDialog>([path](QFileDialog *dialog) {
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    });
}

// The print settings dialog that opens next is closed without printing, and noted; the caller keeps the
// waiter.
TestSupport::WindowWaiter whenPrintSettingsOpen(bool *shown)
{
    return TestSupport::whenModalOpens<PrintSettingsDialog>([shown](PrintSettingsDialog *dialog) {
        *shown = true;
        dialog->reject();
    });
}

// Lets the batch whose results the holds keep go on, and closes its summary; false when no summary comes
// while the test may still run.
bool heldBatchEndsWithItsSummary(OutputHolds &holds)
{
    bool summarised = false;
    const auto summaryAnswer = TestSupport::whenModalOpens<BatchCompletedDialog>([&summarised](BatchCompletedDialog *dialog) {
        summarised = true;
        dialog->accept();
    });
    holds.releaseResults(-1);
    return TestLimits::waitFor([&summarised] { return summarised; });
}

const char printQueueMissing[] = "The print service's PDF queue is missing: run the tests through tools/test, or "
                                 "'source tools/common.sh; ensure_print_queue' first.";

// Writes a project file of a canvas (160 x 120 unless given) holding solid layers of these names and
// colours, the first at the bottom.
bool saveSolidLayers(const QString &path, const QList<QPair<QString, QColor>> &layers, const QSize &canvas = QSize(160, 120))
{
    Project::Project project(canvas);
    for (const auto &named : layers) {
        auto *layer = new Project::SolidLayer(&project);
        layer->setName(named.first);
        layer->setColor(named.second);
        project.addLayer(layer, 0);
    }
    return Project::ProjectFile::save(project, path, {});
}

// Goes home from the project shown and shows the next one as a case names it: "project" opens the saved
// project, "new" makes a new one, "image" opens the picture.
bool showNextProject(MainWindow &window, const QString &next, const QString &project, const QString &picture)
{
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("homeScreenButton")), Qt::LeftButton);
    if (!TestLimits::waitFor([] { return !static_cast<App::Application *>(QCoreApplication::instance())->currentProject(); }))
        return false;
    if (next == QLatin1String("project"))
        return window.openProject(project);
    if (next == QLatin1String("new")) {
        window.newProject();
        return true;
    }
    return window.openImage(picture);
}

// Whether the canvas shows pixels of the colour, as near as the display's colour table keeps it.
bool canvasShows(MainWindow &window, const QColor &colour)
{
    const QImage shown = window.findChild<Viewer *>()->grabFramebuffer();
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            if (qAbs(pixel.red() - colour.red()) + qAbs(pixel.green() - colour.green()) + qAbs(pixel.blue() - colour.blue()) <= 12)
                return true;
        }
    }
    return false;
}

// Waits, taking in nothing the render thread sends, until the holds keep it inside the render they were
// armed for: what it was asked to render before that one has been rendered and sent by then.
bool renderThreadHeld(const OutputHolds &holds)
{
    const QDeadlineTimer deadline(TestLimits::waitMs());
    while (!holds.renderHeld()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

// The texts of the program's message boxes on screen, as "title: message", in no particular order.
QStringList messageBoxesShown()
{
    QStringList texts;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<MessageDialog *>(widget);
        if (box && box->isVisible()) {
            texts.append(box->findChild<QLabel *>(QStringLiteral("title"))->text() + QStringLiteral(": ") +
                         box->findChild<QLabel *>(QStringLiteral("message"))->text());
        }
    }
    return texts;
}

QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void screensEnableTheirCommands();
    void closingAnUnchangedProjectGoesHome();
    void fileDialogsStartInTheirOwnFolders();
    void reopenedProjectKeepsItsSelection_data();
    void reopenedProjectKeepsItsSelection();
    void openedProjectLeavesNoPanelActiveFromTheOneBefore();
    void keysOnAControlOfTheLayerLeftGoToTheLayerList();
    void exportTabLocksFileNamesWithoutVariations_data();
    void exportTabLocksFileNamesWithoutVariations();
    void nextProjectStartsWithTheSelectToolLit_data();
    void nextProjectStartsWithTheSelectToolLit();
    void menusOpenUnderTheirButtons_data();
    void menusOpenUnderTheirButtons();
    void menuHeadingsReadAsDisabledTextInLineWithTheEntries_data();
    void menuHeadingsReadAsDisabledTextInLineWithTheEntries();
    void zoomButtonNamesOnlyItsSteps();
    void zoomKeysStepTheZoom_data();
    void zoomKeysStepTheZoom();
    void historyStepsWaitForTheQuestionOfAnImport_data();
    void historyStepsWaitForTheQuestionOfAnImport();
    void failedSaveLeavesNothingToWriteLater_data();
    void failedSaveLeavesNothingToWriteLater();
    void saveWithoutAThumbnailSaysWhy();
    void exportWhoseRenderWarnsWritesNothing();
    void exportWhoseRenderFailsSaysWhy_data();
    void exportWhoseRenderFailsSaysWhy();
    void closeKeyClosesTheProject_data();
    void closeKeyClosesTheProject();
    void noShortcutIsBoundTwice();
    void zoomButtonShowsTheFitOfEveryProject();
    void failedSaveNamesTheFileAndTheReason_data();
    void failedSaveNamesTheFileAndTheReason();
    void messageBarBelongsToItsProject_data();
    void messageBarBelongsToItsProject();
    void nextProjectShowsNothingOfTheOneBefore_data();
    void nextProjectShowsNothingOfTheOneBefore();
    void savesWithoutAnEditRenderNothingMore();
    void spinnerAndOutputActionsFollowEachActivityToItsEnd_data();
    void spinnerAndOutputActionsFollowEachActivityToItsEnd();
    void outputAskedForDuringAnotherNamesTheOneRunning_data();
    void outputAskedForDuringAnotherNamesTheOneRunning();
    void closeTakesInOnlyTheResultItWaitsFor_data();
    void closeTakesInOnlyTheResultItWaitsFor();
    void batchKeepsTheEditPageFromTheKeyboardToo_data();
    void batchKeepsTheEditPageFromTheKeyboardToo();
    void runningBatchTakesTabToStopWithAFrame();
    void closeQuestionTurnsAwayOpensAndCloses_data();
    void closeQuestionTurnsAwayOpensAndCloses();
    void keysLetGoOverADialogAreNotHeldOnTheCanvas_data();
    void keysLetGoOverADialogAreNotHeldOnTheCanvas();

private:
    static App::Application *application() { return static_cast<App::Application *>(QCoreApplication::instance()); }
    // Shows the window active with a new project of a 64 x 48 canvas, and returns the project.
    static Project::Project *newSmallProject(MainWindow &window);
};

Project::Project *MainWindowTest::newSmallProject(MainWindow &window)
{
    TestSupport::showActive(&window);
    window.newProject();
    Project::Project *project = application()->currentProject();
    project->setCanvasSize(QSize(64, 48), true);
    return project;
}

void MainWindowTest::screensEnableTheirCommands()
{
    MainWindow window;
    auto *pages = window.findChild<QStackedWidget *>(QStringLiteral("pages"));
    const QList<int> editCommands{ActionController::Cut, ActionController::Copy, ActionController::Paste,
                                  ActionController::Delete, ActionController::Duplicate, ActionController::Export,
                                  ActionController::Print, ActionController::Save, ActionController::Zoom100};

    // Home page: nothing that needs a project can be reached.
    QCOMPARE(pages->currentIndex(), 0);
    QVERIFY(!pages->widget(1)->isEnabled());
    QCOMPARE(window.windowTitle(), QStringLiteral("Brelvo Pro"));
    for (int id : editCommands)
        QVERIFY2(!projectAction(id)->isEnabled(), qPrintable(ActionController::actionIdentifier(id)));
    QVERIFY(ActionController::shared()->boundAction(ActionController::New, ActionController::Global)->isEnabled());

    // Edit page of an empty project: the view and zoom commands, but nothing to export or edit yet.
    QGuiApplication::clipboard()->clear();
    window.newProject();
    QCOMPARE(pages->currentIndex(), 1);
    QVERIFY(!pages->widget(0)->isEnabled());
    for (int id : {ActionController::Save, ActionController::Zoom100, ActionController::ZoomFit})
        QVERIFY2(projectAction(id)->isEnabled(), qPrintable(ActionController::actionIdentifier(id)));
    for (int id : {ActionController::Cut, ActionController::Copy, ActionController::Delete, ActionController::Duplicate,
                   ActionController::Export, ActionController::AddToExportList, ActionController::Print, ActionController::Paste})
        QVERIFY2(!projectAction(id)->isEnabled(), qPrintable(ActionController::actionIdentifier(id)));

    // Paste follows the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("a caption"));
    BRELVO_TRY_VERIFY(projectAction(ActionController::Paste)->isEnabled());

    // A layer makes the canvas worth exporting and printing.
    window.addSolidLayer();
    Project::Project *project = application()->currentProject();
    QCOMPARE(project->layerCount(), 1);
    for (int id : {ActionController::Export, ActionController::AddToExportList, ActionController::Print})
        QVERIFY2(projectAction(id)->isEnabled(), qPrintable(ActionController::actionIdentifier(id)));
    // Undo is bound for this project and takes the layer out again.
    QAction *undo = ActionController::shared()->boundAction(ActionController::Undo, ActionController::Global);
    QVERIFY(undo && undo->isEnabled());
    undo->trigger();
    QCOMPARE(project->layerCount(), 0);
    QVERIFY(!projectAction(ActionController::Export)->isEnabled());

    // Back home, the project's commands are off again and undo is unbound.
    QVERIFY(window.closeProject(false));
    QCOMPARE(pages->currentIndex(), 0);
    for (int id : editCommands)
        QVERIFY2(!projectAction(id)->isEnabled(), qPrintable(ActionController::actionIdentifier(id)));
    QVERIFY(!ActionController::shared()->boundAction(ActionController::Undo, ActionController::Global));
    QVERIFY(!application()->currentProject());
}

void MainWindowTest::closingAnUnchangedProjectGoesHome()
{
    MainWindow window;
    window.newProject();
    const QString title = window.windowTitle();
    QVERIFY(title.startsWith(QStringLiteral("Untitled project")));
    // An unchanged project closes without a question.
    QVERIFY(window.closeProject(true));
    QCOMPARE(window.windowTitle(), QStringLiteral("Brelvo Pro"));
    // Opening nothing changes nothing.
    QVERIFY(!window.openProject(QString()));
    QVERIFY(!window.openImage(QString()));
    QVERIFY(!application()->currentProject());
}

// OPEN and the image dialog start where they are meant to, whichever folder another of the program's
// file dialogs (the relink dialog's, say) was last in: OPEN in the folder a project was last opened
// from, else the user's documents, else the home; the image dialog in the Pictures folder, else the home.
void MainWindowTest::fileDialogsStartInTheirOwnFolders()
{
    const QByteArray realHome = qgetenv("HOME");
    const auto restoreHome = qScopeGuard([realHome] { qputenv("HOME", realHome); });
    const QString home = TestSupport::testRoot() + QStringLiteral("/scratch/own-home");
    QDir(home).removeRecursively();
    const QString elsewhere = home + QStringLiteral("/shoot/moved");
    QVERIFY(QDir().mkpath(elsewhere));
    qputenv("HOME", QFile::encodeName(home));
    App::Settings &settings = App::Settings::instance();
    settings.unset(QStringLiteral("project/openDir"), App::User);
    settings.unset(QStringLiteral("project/importDir"), App::User);

    MainWindow window;
    TestSupport::showActive(&window);
    // A file chosen in another folder through one of the program's file dialogs.
    QFile picture(elsewhere + QStringLiteral("/photo.png"));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.close();
    {
        const auto chooser = TestSupport::whenModalOpens<QFileDialog>([&elsewhere](QFileDialog *dialog) {
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            name->setText(elsewhere + QStringLiteral("/photo.png"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        QCOMPARE(modalFileChoice(&window, [&elsewhere](QFileDialog &dialog) { dialog.setDirectory(elsewhere); }).value(0),
                 elsewhere + QStringLiteral("/photo.png"));
    }

    const auto startFolder = [&window](const std::function<void()> &open) {
        QString shown;
        const auto reader = TestSupport::whenModalOpens<QFileDialog>([&shown](QFileDialog *dialog) {
            shown = dialog->directory().absolutePath();
            dialog->reject();
        });
        open();
        return shown;
    };
    auto *openButton = window.findChild<QPushButton *>(QStringLiteral("openProjectButton"));
    QVERIFY(openButton && openButton->isVisible());
    const auto clickOpen = [openButton] { QTest::mouseClick(openButton, Qt::LeftButton); };
    QCOMPARE(startFolder(clickOpen), home);
    QVERIFY(QDir(home).mkdir(QStringLiteral("Documents")));
    QCOMPARE(startFolder(clickOpen), home + QStringLiteral("/Documents"));
    settings.setValue(QStringLiteral("project/openDir"), home + QStringLiteral("/shoot"), App::User);
    QCOMPARE(startFolder(clickOpen), home + QStringLiteral("/shoot"));
    settings.unset(QStringLiteral("project/openDir"), App::User);

    window.newProject();
    QCOMPARE(startFolder([&window] { window.showOpenImageDialog(QString()); }), home);
    QVERIFY(QDir(home).mkdir(QStringLiteral("Pictures")));
    QCOMPARE(startFolder([&window] { window.showOpenImageDialog(QString()); }), home + QStringLiteral("/Pictures"));
    QVERIFY(window.closeProject(true));
}

// A reopened project reads back with its layers, masks and effects selected as they were saved,
// and the canvas shows the editor of the selected mask again. The image layer on top carries a
// gradient and an area mask and, when asked, an effect with a gradient mask of its own; two solid
// layers lie below it. The selected part is "mask 0", "mask 1", "effect mask" or "effect".
void MainWindowTest::reopenedProjectKeepsItsSelection_data()
{
    QTest::addColumn<QList<int>>("selectedLayers");
    QTest::addColumn<bool>("withEffect");
    QTest::addColumn<QString>("selectedPart");
    QTest::newRow("one layer, its first mask") << QList<int>{0} << false << "mask 0";
    QTest::newRow("one layer with an effect, its second mask") << QList<int>{0} << true << "mask 1";
    QTest::newRow("one layer, the mask of its effect") << QList<int>{0} << true << "effect mask";
    QTest::newRow("one layer, its effect") << QList<int>{0} << true << "effect";
    QTest::newRow("two layers, the first one's first mask") << QList<int>{0, 1} << false << "mask 0";
}

void MainWindowTest::reopenedProjectKeepsItsSelection()
{
    QFETCH(QList<int>, selectedLayers);
    QFETCH(bool, withEffect);
    QFETCH(QString, selectedPart);
    // The effect's plug-in is not installed here; the file reads it back as the same effect.
    const QJsonObject effectMetadata{{QStringLiteral("IID"), QStringLiteral("com.tallux.brelvo.effect.absent")}};
    Project::Layer::setEffectCreator([effectMetadata](const QString &effectId) -> EffectPtr {
        return effectId == effectMetadata.value(QStringLiteral("IID")).toString()
                   ? new Project::Effects::Effect(effectMetadata, QStringLiteral("absent"))
                   : nullptr;
    });
    const auto dropEffectCreator = qScopeGuard([] { Project::Layer::setEffectCreator({}); });

    const QString folder = TestSupport::testRoot() + QStringLiteral("/reopened");
    QDir().mkpath(folder);
    const QString picture = folder + QStringLiteral("/picture.png");
    QVERIFY(writeFlatPicture(picture, QSize(200, 100), QColor(90, 120, 200)));
    const QString fileName = QString::fromLatin1(QTest::currentDataTag())
                                 .replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    const QString path = folder + QLatin1Char('/') + fileName + QStringLiteral(".brelvo");
    QJsonObject saved;
    {
        Project::Project project(QSize(400, 300));
        auto *layer = new Project::ImageLayer(project.assetManager().lock()->assetForFile(picture), &project);
        layer->addMask(new Project::Masks::GradientMask(), 0);
        layer->addMask(new Project::Masks::AreaMask(), 1);
        if (withEffect) {
            EffectPtr effect = Project::Layer::createEffect(effectMetadata.value(QStringLiteral("IID")).toString());
            effect->addMask(new Project::Masks::GradientMask(), 0);
            layer->addEffect(effect, 0);
        }
        project.addLayer(layer, 0);
        project.addLayer(new Project::SolidLayer(&project), 1);
        project.addLayer(new Project::SolidLayer(&project), 2);
        project.selectLayers(selectedLayers);
        if (selectedPart == QLatin1String("mask 0"))
            layer->masks().at(0)->setSelected(true);
        else if (selectedPart == QLatin1String("mask 1"))
            layer->masks().at(1)->setSelected(true);
        else if (selectedPart == QLatin1String("effect mask"))
            layer->effects().first()->masks().first()->setSelected(true);
        else
            layer->effects().first()->setSelected(true);
        QVERIFY(Project::ProjectFile::save(project, path, {}));
        saved = Project::ProjectFile::toJson(project, path);
    }

    MainWindow window;
    window.resize(1280, 800);
    TestSupport::showActive(&window);
    QSignalSpy screens(window.renderEngine(), &RenderEngine::finishedRenderingForScreen);
    QVERIFY(window.openProject(path));
    // Settled: the panels and the canvas are built, the window paints them again and the first render has
    // reached the window.
    QVERIFY(TestLimits::waitFor([&] { return !screens.isEmpty() && !window.renderInProgress() && window.updatesEnabled(); }));
    QVERIFY(TestLimits::handleQueuedEvents());

    Project::Project *opened = application()->currentProject();
    QCOMPARE(Project::ProjectFile::toJson(*opened, path), saved);
    Project::Layer *layer = opened->layers().first();
    Hud::Scene *canvas = window.findChild<Hud::View *>()->scene();
    if (selectedPart == QLatin1String("effect")) {
        QVERIFY(!canvas->maskEditor());
        QCOMPARE(canvas->mode(), Hud::Scene::EffectSelected);
    } else {
        MaskPtr mask = selectedPart == QLatin1String("mask 0")   ? layer->masks().at(0)
                       : selectedPart == QLatin1String("mask 1") ? layer->masks().at(1)
                                                                 : layer->effects().first()->masks().first();
        QVERIFY(canvas->maskEditor());
        QCOMPARE(canvas->maskEditor()->mask(), mask);
        QCOMPARE(canvas->mode(), Hud::Scene::MaskSelected);
    }
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::openedProjectLeavesNoPanelActiveFromTheOneBefore()
{
    const QString folder = TestSupport::testRoot() + QStringLiteral("/panels");
    QDir().mkpath(folder);
    const QString picture = folder + QStringLiteral("/picture.png");
    QVERIFY(writeFlatPicture(picture, QSize(80, 60), QColor(200, 120, 90)));
    // The same image layer, selected, once with its mask selected and once without.
    QStringList paths;
    for (const bool maskSelected : {true, false}) {
        Project::Project project(QSize(160, 120));
        auto *layer = new Project::ImageLayer(project.assetManager().lock()->assetForFile(picture), &project);
        layer->addMask(new Project::Masks::GradientMask(), 0);
        project.addLayer(layer, 0);
        project.selectLayers({0});
        layer->masks().first()->setSelected(maskSelected);
        paths << folder + (maskSelected ? QStringLiteral("/mask.brelvo") : QStringLiteral("/layer.brelvo"));
        QVERIFY(Project::ProjectFile::save(project, paths.last(), {}));
    }

    MainWindow window;
    TestSupport::showActive(&window);
    auto *masks = window.findChild<MaskControls *>(QStringLiteral("masksWidget"));
    QVERIFY(masks);
    // The saved mask selection makes the masks panel the one the edit commands go to.
    QVERIFY(window.openProject(paths.at(0)));
    QVERIFY(masks->isActive());
    QVERIFY(window.openProject(paths.at(1)));
    QVERIFY(!masks->isActive());
    QVERIFY(window.closeProject(false));
}

// A control of the selected layer's own (a mask's field) that has the keys goes with that layer's
// controls when another layer is selected, here by an import: the keys go to the list
// of layers, on the layer now selected, rather than to nothing, which would hand them to the window's
// first button (Home) the next time the window is activated.
void MainWindowTest::keysOnAControlOfTheLayerLeftGoToTheLayerList()
{
    const QString folder = TestSupport::testRoot() + QStringLiteral("/layer-left");
    QDir().mkpath(folder);
    const QString picture = folder + QStringLiteral("/picture.png");
    QVERIFY(writeFlatPicture(picture, QSize(80, 60), QColor(90, 120, 200)));
    const QString path = folder + QStringLiteral("/masked.brelvo");
    {
        Project::Project project(QSize(80, 60));
        auto *layer = new Project::ImageLayer(project.assetManager().lock()->assetForFile(picture), &project);
        layer->addMask(new Project::Masks::GradientMask(), 0);
        project.addLayer(layer, 0);
        project.selectLayers({0});
        QVERIFY(Project::ProjectFile::save(project, path, {}));
    }
    MainWindow window;
    TestSupport::showActive(&window);
    QVERIFY(window.openProject(path));
    auto *masks = window.findChild<MaskControls *>(QStringLiteral("masksWidget"));
    QVERIFY(masks);
    QAbstractSpinBox *field = nullptr;
    BRELVO_TRY_VERIFY((field = masks->findChild<QAbstractSpinBox *>()) && field->isVisible());
    field->setFocus(Qt::TabFocusReason);
    BRELVO_TRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));

    // What Ctrl+I does once its file dialog has closed.
    Project::Project *project = application()->currentProject();
    Project::Layer *first = project->layers().first();
    window.importSelectedImageFiles({picture});
    BRELVO_TRY_VERIFY(project->layerCount() == 2 && project->firstSelectedLayer() != first);
    auto *list = window.findChild<LayerList *>(QStringLiteral("layerListView"));
    QVERIFY(list);
    QWidget *keys = nullptr;
    BRELVO_TRY_VERIFY((keys = QApplication::focusWidget()));
    QVERIFY2(keys == list || list->isAncestorOf(keys),
             qPrintable(keys ? keys->metaObject()->className() + QStringLiteral(" ") + keys->objectName()
                             : QStringLiteral("no widget")));
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::exportTabLocksFileNamesWithoutVariations_data()
{
    // Layers from the top: "S" a solid layer, a digit a text layer with that many texts.
    QTest::addColumn<QString>("layers");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("locked");
    const QString byContent = QStringLiteral("{sequence}-{content.name}");
    QTest::newRow("solid") << "S" << byContent << true;
    QTest::newRow("one text") << "1" << byContent << true;
    QTest::newRow("single texts over a solid") << "11S" << byContent << true;
    QTest::newRow("two texts") << "2" << byContent << false;
    QTest::newRow("two texts over a solid") << "2S" << byContent << false;
    QTest::newRow("three texts over two solids") << "3SS" << byContent << false;
    // Locked to the pattern it has already: the lock alone is nothing a file keeps.
    QTest::newRow("solid named by sequence") << "S" << "{sequence}" << true;
}

void MainWindowTest::exportTabLocksFileNamesWithoutVariations()
{
    QFETCH(QString, layers);
    QFETCH(QString, pattern);
    QFETCH(bool, locked);
    MainWindow window;
    window.newProject();
    Project::Project *project = application()->currentProject();
    for (const QChar kind : layers) {
        if (kind == QLatin1Char('S')) {
            project->addLayer(new Project::SolidLayer(project), project->layerCount());
            continue;
        }
        auto *text = new Project::TextLayer(QStringLiteral("a"), project);
        for (int item = 1; item < kind.digitValue(); ++item)
            text->appendItem(new Project::TextLayerItem(QStringLiteral("b"), text));
        project->addLayer(text, project->layerCount());
    }
    Project::Export::BatchOutput *output = project->batchOutputs().first();
    output->setFilenamePattern(pattern);
    const bool patternChanges = locked && pattern != QLatin1String("{sequence}");
    // The user's channel view and warnings, which the project file keeps.
    auto *viewer = window.findChild<Viewer *>(QStringLiteral("viewer"));
    viewer->setViewMode(Viewer::RedChannel);
    viewer->setHighlightWarningsEnabled(true);
    const QVariantMap viewState = viewer->viewState();
    project->setModified(false);

    // The tab shows the canvas plainly without changing what the project keeps of its view: a file name
    // pattern locked to the sequence is the only change it can make.
    window.showBatchTab();
    QCOMPARE(output->batchMode(), locked);
    QCOMPARE(output->filenamePattern(), locked ? QStringLiteral("{sequence}") : pattern);
    QVERIFY(viewer->plainView());
    QCOMPARE(viewer->viewState(), viewState);
    QCOMPARE(project->modified(), patternChanges);
    window.showEditTab();
    QVERIFY(!viewer->plainView());
    QCOMPARE(viewer->viewState(), viewState);
    QCOMPARE(project->modified(), patternChanges);
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::nextProjectStartsWithTheSelectToolLit_data()
{
    // How the project before was left: with the pan tool chosen, or on the export tab, which pans.
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("next");
    for (const char *left : {"pan tool chosen", "export tab shown"}) {
        for (const char *next : {"new", "project", "image"})
            QTest::addRow("%s, then %s", left, next) << QString::fromLatin1(left) << QString::fromLatin1(next);
    }
}

// Whatever tool the project before used, the next project starts with the select tool (the tool is not
// saved), on the edit tab: the select button is lit and the canvas selects.
void MainWindowTest::nextProjectStartsWithTheSelectToolLit()
{
    QFETCH(QString, left);
    QFETCH(QString, next);
    const QString folder = TestSupport::testRoot() + QStringLiteral("/select-tool");
    QDir().mkpath(folder);
    const QString picture = folder + QStringLiteral("/picture.png");
    QVERIFY(writeFlatPicture(picture, QSize(80, 60), QColor(40, 60, 220)));
    const QString saved = folder + QStringLiteral("/saved.brelvo");
    QVERIFY(saveSolidLayers(saved, {{QStringLiteral("Ground"), QColor(40, 60, 220)}}));

    MainWindow window;
    newSmallProject(window);
    auto *select = window.findChild<QPushButton *>(QStringLiteral("selectModeButton"));
    auto *pan = window.findChild<QPushButton *>(QStringLiteral("panModeButton"));
    auto *toggle = window.findChild<QPushButton *>(QStringLiteral("tabToggleButton"));
    auto *pages = window.findChild<QStackedWidget *>(QStringLiteral("tabWidget"));
    auto *overlay = window.findChild<Viewer *>(QStringLiteral("viewer"))->overlay();
    if (left == QLatin1String("pan tool chosen"))
        QTest::mouseClick(pan, Qt::LeftButton);
    else
        QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(pan->isChecked());
    QCOMPARE(application()->currentProject()->viewerMode(), 0);

    // The changes asked about are let go.
    const auto answerer = TestSupport::whenModalOpens<MessageDialog>([](MessageDialog *dialog) {
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::No), Qt::LeftButton);
    });
    QVERIFY(showNextProject(window, next, saved, picture));
    Project::Project *project = application()->currentProject();
    QVERIFY(project);
    QCOMPARE(project->viewerMode(), 1);
    QVERIFY(select->isChecked());
    QVERIFY(!pan->isChecked());
    QVERIFY(select->isEnabled() && pan->isEnabled());
    QCOMPARE(pages->currentIndex(), 0);
    QVERIFY(!toggle->isChecked());
    QVERIFY(overlay->scene()->isInteractive());
    QVERIFY(!overlay->scene()->inBatchMode());
    QVERIFY(overlay->cursor().shape() != Qt::OpenHandCursor);
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::menusOpenUnderTheirButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("rightAligned");
    QTest::newRow("project") << QStringLiteral("projectButton") << false;
    QTest::newRow("view options") << QStringLiteral("viewButton") << true;
    QTest::newRow("zoom") << QStringLiteral("zoomButton") << true;
}

void MainWindowTest::menusOpenUnderTheirButtons()
{
    QFETCH(QString, button);
    QFETCH(bool, rightAligned);
    MainWindow window;
    window.newProject();
    window.show();
    QVERIFY(TestLimits::waitForWindowExposed(&window));
    auto *menuButton = window.findChild<MenuButton *>(button);
    QVERIFY(menuButton);
    const QRect under(menuButton->mapToGlobal(QPoint(0, menuButton->height())), menuButton->size());
    QRect opened;
    const auto reader = TestSupport::whenPopupOpens([&opened](QWidget *popup) {
        opened = popup->geometry();
        popup->close();
    });
    QTest::mouseClick(menuButton, Qt::LeftButton);
    QVERIFY(opened.isValid());
    QCOMPARE(opened.top(), under.top());
    if (rightAligned)
        QCOMPARE(opened.right(), under.right());
    else
        QCOMPARE(opened.left(), under.left());
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::menuHeadingsReadAsDisabledTextInLineWithTheEntries_data()
{
    QTest::addColumn<bool>("homePage");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("entry");
    QTest::newRow("view options, overlays") << false << QStringLiteral("viewButton") << QStringLiteral("OVERLAYS")
                                            << QStringLiteral("Highlight warnings");
    QTest::newRow("view options, channels") << false << QStringLiteral("viewButton") << QStringLiteral("CHANNELS")
                                            << QStringLiteral("Luminance");
    QTest::newRow("home page, new") << true << QStringLiteral("newProjectButton") << QStringLiteral("FROM TEMPLATE")
                                    << QStringLiteral("Empty document");
}

// A heading reads on the menu's background in the menu's disabled-text colour, and its text starts
// where the text of an (unchecked) entry starts.
void MainWindowTest::menuHeadingsReadAsDisabledTextInLineWithTheEntries()
{
    QFETCH(bool, homePage);
    QFETCH(QString, button);
    QFETCH(QString, heading);
    QFETCH(QString, entry);
    MainWindow window;
    if (!homePage)
        window.newProject();
    window.show();
    QVERIFY(TestLimits::waitForWindowExposed(&window));
    auto *menuButton = window.findChild<MenuButton *>(button);
    QVERIFY(menuButton && menuButton->isVisible());
    QImage grab;
    QRect headingArea;
    QRect entryArea;
    const auto reader = TestSupport::whenPopupOpens([&](QWidget *popup) {
        if (auto *menu = qobject_cast<QMenu *>(popup)) {
            for (QAction *action : menu->actions()) {
                // A heading may be an entry of its own or a widget in the menu.
                auto *widgetAction = qobject_cast<QWidgetAction *>(action);
                auto *label = widgetAction ? qobject_cast<QLabel *>(widgetAction->defaultWidget()) : nullptr;
                if ((label ? label->text() : action->text()) == heading)
                    headingArea = menu->actionGeometry(action);
                if (action->text() == entry)
                    entryArea = menu->actionGeometry(action);
            }
            grab = menu->grab().toImage();
        }
        popup->close();
    });
    QTest::mouseClick(menuButton, Qt::LeftButton);
    QVERIFY(!grab.isNull() && headingArea.isValid() && entryArea.isValid());

    const std::shared_ptr<StyleHelper> style = StyleHelper::shared();
    const QColor background = style->color(StyleHelper::ColorKey::MenuBackground);
    const QColor disabled = style->color(StyleHelper::ColorKey::MenuForegroundDisabled);
    const TestSupport::TextInk headingInk = TestSupport::textInkIn(grab, headingArea, background);
    const TestSupport::TextInk entryInk = TestSupport::textInkIn(grab, entryArea, background);
    QVERIFY2(headingInk.left >= 0 && entryInk.left >= 0, "the heading or the entry shows nothing");
    QVERIFY2(std::abs(headingInk.darkestGray - qGray(disabled.rgb())) <= 24,
             qPrintable(QStringLiteral("the heading is drawn in grey %1 on %2, the disabled text is %3")
                            .arg(headingInk.darkestGray)
                            .arg(background.name(), disabled.name())));
    QVERIFY2(std::abs(headingInk.left - entryInk.left) <= 2,
             qPrintable(QStringLiteral("the heading starts at x %1, the entry's text at x %2")
                            .arg(headingInk.left)
                            .arg(entryInk.left)));
    if (!homePage)
        QVERIFY(window.closeProject(false));
}

void MainWindowTest::zoomButtonNamesOnlyItsSteps()
{
    MainWindow window;
    window.newProject();
    Project::Project *project = application()->currentProject();
    auto *zoomButton = window.findChild<MenuButton *>(QStringLiteral("zoomButton"));
    QVERIFY(zoomButton);
    QList<int> zoomIds{ActionController::ZoomFit};
    for (int id = ActionController::Zoom6_25; id <= ActionController::Zoom3200; ++id)
        zoomIds << id;

    // In order: from fitting to a step, to a level between steps, and back to a step.
    const QList<std::tuple<float, QString, int>> levels{{1.0f, QStringLiteral("100%"), ActionController::Zoom100},
                                                        {0.3f, QString(), -1},
                                                        {0.25f, QStringLiteral("25%"), ActionController::Zoom25}};
    QVERIFY(projectAction(ActionController::ZoomFit)->isChecked());
    for (const auto &level : levels) {
        project->setZoomLevelFixed(std::get<0>(level), false);
        const QString name = QString::number(double(std::get<0>(level)));
        QCOMPARE(zoomButton->text(), std::get<1>(level));
        for (int id : zoomIds) {
            QVERIFY2(projectAction(id)->isChecked() == (id == std::get<2>(level)),
                     qPrintable(name + QLatin1Char(' ') + ActionController::actionIdentifier(id)));
        }
    }
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::zoomKeysStepTheZoom_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<float>("zoom");
    QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << int(Qt::ControlModifier) << 2.0f;
    QTest::newRow("Ctrl++") << int(Qt::Key_Plus) << int(Qt::ControlModifier) << 2.0f;
    QTest::newRow("keypad Ctrl++") << int(Qt::Key_Plus) << int(Qt::ControlModifier | Qt::KeypadModifier) << 2.0f;
    QTest::newRow("Ctrl+-") << int(Qt::Key_Minus) << int(Qt::ControlModifier) << 0.75f;
    QTest::newRow("keypad Ctrl+-") << int(Qt::Key_Minus) << int(Qt::ControlModifier | Qt::KeypadModifier) << 0.75f;
}

void MainWindowTest::zoomKeysStepTheZoom()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(float, zoom);
    MainWindow window;
    TestSupport::showActive(&window);
    window.newProject();
    Project::Project *project = application()->currentProject();
    project->setZoomLevelFixed(1.0f, false);
    QTest::keyClick(&window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(project->zoomLevelFixed(), zoom);
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::historyStepsWaitForTheQuestionOfAnImport_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("fitted");
    QTest::newRow("canvas kept") << QStringLiteral("No") << false;
    QTest::newRow("canvas fitted") << QStringLiteral("Yes") << true;
}

void MainWindowTest::historyStepsWaitForTheQuestionOfAnImport()
{
    QFETCH(QString, answer);
    QFETCH(bool, fitted);
    MainWindow window;
    TestSupport::showActive(&window);
    window.newProject();
    Project::Project *project = application()->currentProject();
    QUndoStack *stack = project->undoStack();
    const QSize start(project->width(), project->height());
    // A step before the import, for an Undo to take back.
    const QSize canvas(500, 400);
    stack->push(new Project::Commands::CanvasSizeChange(project, canvas.width(), canvas.height(), true));
    const QSize imageSize(60, 40);
    const QString imagePath = TestSupport::testRoot() + QStringLiteral("/imported.png");
    QVERIFY(writeFlatPicture(imagePath, imageSize, Qt::blue));

    // The image on the empty canvas asks whether the canvas should take its size. While that question is
    // up, Undo is clicked and Undo and Redo are triggered once more: none of them may run before the
    // question is answered.
    auto *undoButton = window.findChild<QWidget *>(QStringLiteral("undoButton"));
    QList<QPointer<MessageDialog>> questions;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        auto *question = qobject_cast<MessageDialog *>(QApplication::activeModalWidget());
        if (!question || !question->isVisible() || questions.contains(question))
            return;
        questions.append(question);
        const bool first = questions.size() == 1;
        // Acted on from the question's own event loop; a timer does not fire within its own handler.
        QTimer::singleShot(0, question, [question = QPointer<MessageDialog>(question), first, undoButton, answer] {
            if (first) {
                QTest::mouseClick(undoButton, Qt::LeftButton);
                globalAction(ActionController::Undo)->trigger();
                globalAction(ActionController::Redo)->trigger();
            }
            if (question)
                DialogTest::clickButton(question, answer);
        });
    });
    poll.start();
    QVERIFY(window.openImage(imagePath));
    QCOMPARE(questions.size(), 1);
    QCOMPARE(project->layerCount(), 1);
    const QSize imported = fitted ? imageSize : canvas;
    QCOMPARE(QSize(project->width(), project->height()), imported);
    // The canvas change of a Yes is part of the import: one Undo takes back both.
    QCOMPARE(stack->count(), 2);
    QCOMPARE(stack->index(), stack->count());

    // Undone to the start and redone to the end, the import replays the document and asks nothing.
    const int steps = stack->count();
    for (int step = 0; step < steps; ++step)
        globalAction(ActionController::Undo)->trigger();
    QCOMPARE(project->layerCount(), 0);
    QCOMPARE(QSize(project->width(), project->height()), start);
    for (int step = 0; step < steps; ++step)
        globalAction(ActionController::Redo)->trigger();
    QVERIFY(TestLimits::handleQueuedEvents());
    poll.stop();
    QCOMPARE(questions.size(), 1);
    QCOMPARE(project->layerCount(), 1);
    QCOMPARE(QSize(project->width(), project->height()), imported);
    QCOMPARE(stack->index(), stack->count());
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::failedSaveLeavesNothingToWriteLater_data()
{
    QTest::addColumn<bool>("savedBefore");
    QTest::newRow("never saved") << false;
    QTest::newRow("saved before") << true;
}

void MainWindowTest::failedSaveLeavesNothingToWriteLater()
{
    QFETCH(bool, savedBefore);
    const QString saved = TestSupport::testRoot() + QStringLiteral("/saved-") + QTest::currentDataTag() + QStringLiteral(".brelvo");
    // No folder of that name: the save cannot create its file.
    const QString unwritable = TestSupport::testRoot() + QStringLiteral("/no-such-folder/project.brelvo");
    MainWindow window;
    Project::Project *project = newSmallProject(window);
    QSignalSpy screens(window.renderEngine(), &RenderEngine::finishedRenderingForScreen);
    Project::SolidLayer *warning = addLayerThatWarns(project);
    // The render warns, so a save can take no thumbnail from it.
    QVERIFY(screenRenderArrives(window, screens, true));

    if (savedBefore) {
        const auto saveDialog = whenSaveDialogOpens(saved);
        QVERIFY(window.saveProject(true));
    }
    const QByteArray before = fileDigest(saved);

    {
        const auto saveDialog = whenSaveDialogOpens(unwritable);
        QString failure;
        const auto message = DialogTest::whenMessageShows(
            [](MessageDialog *box) { DialogTest::clickButton(box, QStringLiteral("OK")); }, &failure);
        QVERIFY(!window.saveProject(true));
        BRELVO_TRY_VERIFY(failure.contains(QStringLiteral("Unable to save file")));
    }

    // An edit, and a render without warnings: no dialog opens and no file is written.
    QStringList opened;
    int looks = 0;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, [&opened, &looks] {
        ++looks;
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            opened.append(QString::fromLatin1(dialog->metaObject()->className()));
            QTimer::singleShot(0, dialog, [dialog] { dialog->close(); });
        }
    });
    watch.start();
    project->removeLayer(warning);
    delete warning;
    QVERIFY(screenRenderArrives(window, screens, false));
    // The watch looks twice more: a dialog opened in answer to the render is open by then, and seen.
    const int looked = looks;
    QVERIFY(TestLimits::waitFor([&] { return looks >= looked + 2; }));
    watch.stop();
    QCOMPARE(opened, QStringList());
    QCOMPARE(fileDigest(saved), before);
    QVERIFY(!QFile::exists(unwritable));
    QVERIFY(window.closeProject(false));
}

// Every render of the state saved warns, so no picture of it can become the thumbnail: the save writes the
// document and reports success, the file holds no thumbnail, and the message bar says why once the state's
// own render has come back, instead of leaving the thumbnail owed.
void MainWindowTest::saveWithoutAThumbnailSaysWhy()
{
    const QString saved = TestSupport::testRoot() + QStringLiteral("/without-thumbnail.brelvo");
    QFile::remove(saved);
    MainWindow window;
    Project::Project *project = newSmallProject(window);
    QSignalSpy screens(window.renderEngine(), &RenderEngine::finishedRenderingForScreen);
    addLayerThatWarns(project);
    QVERIFY(screenRenderArrives(window, screens, true));

    {
        const auto saveDialog = whenSaveDialogOpens(saved);
        QVERIFY(window.saveProject(true));
    }
    QVERIFY(!project->modified());
    const auto toldWhy = [&window] {
        const QStringList shown = QStringList(window.messageBar()->currentMessage()) + window.messageBar()->waitingMessages();
        for (const QString &message : shown) {
            if (message.startsWith(QStringLiteral("\"without-thumbnail.brelvo\" was saved without a thumbnail: "))
                && message.contains(QStringLiteral("com.tallux.brelvo.effect.absent")))
                return true;
        }
        return false;
    };
    BRELVO_TRY_VERIFY(toldWhy());
    QVERIFY(Project::Project::readThumbnail(saved).isNull());
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::exportWhoseRenderWarnsWritesNothing()
{
    const QString target = TestSupport::testRoot() + QStringLiteral("/warned-export.png");
    MainWindow window;
    Project::Project *project = newSmallProject(window);
    project->setExportFormat(new Project::Export::FormatPNG(project));
    addLayerThatWarns(project);
    BRELVO_TRY_VERIFY(projectAction(ActionController::Export)->isEnabled());

    // Under the leak checker this also shows that the result's canvas-sized bitmap goes with it.
    MessageBoxesSeen boxes;
    window.exportCanvasWithPath(target);
    QVERIFY(!projectAction(ActionController::Export)->isEnabled());
    // The user is told with the warning, and the output actions are free again.
    BRELVO_TRY_VERIFY(!boxes.withTitle(QStringLiteral("Export failed")).isEmpty());
    QVERIFY2(boxes.withTitle(QStringLiteral("Export failed")).contains(QStringLiteral("plug-in not available")),
             qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    BRELVO_TRY_VERIFY(projectAction(ActionController::Export)->isEnabled());
    QVERIFY(!window.renderInProgress());
    QVERIFY(!QFile::exists(target));
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::exportWhoseRenderFailsSaysWhy_data()
{
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QString>("reason");
    // At its minimum the area of the mask is empty: the mask cannot be drawn.
    QTest::newRow("area mask without width") << QStringLiteral("area") << QStringLiteral("Area mask has no width or height");
    // About 21,300 pixels wide, the line is wider than the device's largest image.
    QTest::newRow("text line wider than the device") << QStringLiteral("text") << QStringLiteral("Could not allocate memory");
}

void MainWindowTest::exportWhoseRenderFailsSaysWhy()
{
    QFETCH(QString, layer);
    QFETCH(QString, reason);
    const QString folder = TestSupport::testRoot() + QStringLiteral("/failed-export-") + layer;
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/canvas.png");
    MainWindow window;
    TestSupport::showActive(&window);
    MessageBoxesSeen boxes;
    window.newProject();
    Project::Project *project = application()->currentProject();
    project->setCanvasSize(QSize(640, 480), true);
    project->setExportFormat(new Project::Export::FormatPNG(project));
    QString layerName;
    if (layer == QLatin1String("area")) {
        auto *solid = new Project::SolidLayer(project);
        auto *mask = new Project::Masks::AreaMask();
        solid->addMask(mask, 0);
        project->addLayer(solid, 0);
        mask->setWidth(0.0);
        layerName = solid->name();
    } else {
        auto *text = new Project::TextLayer(QString(3000, QLatin1Char('W')), project);
        project->addLayer(text, 0);
        layerName = text->name();
    }

    // The screen render fails first: its box names the reason itself.
    BRELVO_TRY_VERIFY(!boxes.withTitle(QStringLiteral("GPU Error")).isEmpty());
    QVERIFY2(boxes.withTitle(QStringLiteral("GPU Error")).contains(reason), qPrintable(boxes.texts().join(QLatin1Char('\n'))));
    QVERIFY(!boxes.withTitle(QStringLiteral("GPU Error")).contains(QStringLiteral("see log")));
    BRELVO_TRY_VERIFY(projectAction(ActionController::Export)->isEnabled() && !window.renderInProgress());

    window.exportCanvasWithPath(target);
    BRELVO_TRY_VERIFY(!boxes.withTitle(QStringLiteral("Export failed")).isEmpty());
    const QString told = boxes.withTitle(QStringLiteral("Export failed"));
    // The layer, and what failed in it.
    QVERIFY2(told.contains(QStringLiteral("no file was written")), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("&quot;%1&quot;").arg(layerName)), qPrintable(told));
    QVERIFY2(told.contains(reason), qPrintable(told));
    BRELVO_TRY_VERIFY(projectAction(ActionController::Export)->isEnabled());
    QVERIFY(!window.renderInProgress());
    // Neither the file nor any part of it.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::closeKeyClosesTheProject_data()
{
    QTest::addColumn<bool>("modified");
    QTest::newRow("unchanged") << false;
    QTest::newRow("modified, not saved") << true;
}

void MainWindowTest::closeKeyClosesTheProject()
{
    QFETCH(bool, modified);
    MainWindow window;
    TestSupport::showActive(&window);
    auto *pages = window.findChild<QStackedWidget *>(QStringLiteral("pages"));
    window.newProject();
    Project::Project *project = application()->currentProject();
    project->setModified(modified);
    QCOMPARE(pages->currentIndex(), 1);

    QStringList asked;
    std::optional<TestSupport::WindowWaiter> answerer;
    if (modified) {
        answerer = TestSupport::whenModalOpens<MessageDialog>([&asked](MessageDialog *question) {
            asked.append(question->findChild<QLabel *>(QStringLiteral("title"))->text());
            DialogTest::clickButton(question, QStringLiteral("No"));
        });
    }
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    BRELVO_TRY_COMPARE(pages->currentIndex(), 0);
    QVERIFY(!application()->currentProject());
    QCOMPARE(asked, modified ? QStringList{QStringLiteral("You have unsaved changes in your project")} : QStringList());
}

void MainWindowTest::noShortcutIsBoundTwice()
{
    MainWindow window;
    TestSupport::showActive(&window);
    window.newProject();
    window.addTextLayer();
    // Keys that reach the whole window, each with the actions it would trigger.
    QMap<QString, QStringList> windowKeys;
    for (QAction *action : window.findChildren<QAction *>()) {
        const QList<QKeySequence> shortcuts = action->shortcuts();
        const QString name = action->text().isEmpty() ? action->shortcut().toString() : action->text();
        QSet<QKeySequence> distinct;
        for (const QKeySequence &shortcut : shortcuts) {
            QVERIFY2(!distinct.contains(shortcut), qPrintable(name + QStringLiteral(" holds ") + shortcut.toString() + QStringLiteral(" twice")));
            distinct.insert(shortcut);
        }
        const Qt::ShortcutContext context = action->shortcutContext();
        if (context != Qt::WindowShortcut && context != Qt::ApplicationShortcut)
            continue;
        bool reachable = false;
        for (QWidget *widget : action->associatedWidgets())
            reachable = reachable || widget == &window || window.isAncestorOf(widget);
        if (!reachable)
            continue;
        for (const QKeySequence &shortcut : shortcuts)
            windowKeys[shortcut.toString()].append(name);
    }
    QVERIFY(windowKeys.contains(QStringLiteral("Ctrl+W")));
    for (auto key = windowKeys.constBegin(); key != windowKeys.constEnd(); ++key)
        QVERIFY2(key.value().size() == 1, qPrintable(key.key() + QStringLiteral(": ") + key.value().join(QStringLiteral(", "))));
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::zoomButtonShowsTheFitOfEveryProject()
{
    MainWindow window;
    window.resize(1280, 800);
    TestSupport::showActive(&window);
    auto *zoomButton = window.findChild<MenuButton *>(QStringLiteral("zoomButton"));
    QVERIFY(zoomButton);
    const Project::ProjectTemplatePtr photo = Project::ProjectTemplate::forId(2003);
    QCOMPARE(photo->label(), QStringLiteral("4 x 6 inch"));
    const QRegularExpression fitted(QStringLiteral("^Fit \\((\\d+(\\.\\d+)?)%\\)$"));

    // The same template twice in one window of one size: the same fit, named with its percentage.
    QStringList shown;
    for (int round = 0; round < 2; ++round) {
        window.newProject(photo);
        Project::Project *project = application()->currentProject();
        QVERIFY(project->zoomToFit());
        // Once the new project's panels are shown and the window paints again, the canvas has its size.
        BRELVO_TRY_VERIFY2(fitted.match(zoomButton->text()).hasMatch() && window.updatesEnabled(), qPrintable(zoomButton->text()));
        QVERIFY(TestLimits::handleQueuedEvents());
        const double percent = fitted.match(zoomButton->text()).captured(1).toDouble();
        QVERIFY2(qAbs(percent - double(project->zoomLevel()) * 100) < 0.01, qPrintable(zoomButton->text()));
        shown << zoomButton->text();
        QVERIFY(window.closeProject(false));
    }
    QCOMPARE(shown.at(1), shown.at(0));
}

void MainWindowTest::failedSaveNamesTheFileAndTheReason_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << TestSupport::testRoot() + QStringLiteral("/no-such-folder/p.brelvo")
                                    << QStringLiteral("No such file or directory");
    // Not even the administrator may create a file there. Why depends on the machine (a permission, or
    // /sys mounted read-only), so the system is asked.
    const QString refused = QStringLiteral("/sys/p.brelvo");
    QFile probe(refused);
    QVERIFY(!probe.open(QIODevice::WriteOnly));
    QTest::newRow("folder nobody may write into") << refused << probe.errorString();
}

void MainWindowTest::failedSaveNamesTheFileAndTheReason()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    MainWindow window;
    TestSupport::showActive(&window);
    window.newProject();
    const auto saveDialog = whenSaveDialogOpens(path);
    QString failure;
    const auto message = DialogTest::whenMessageShows(
        [](MessageDialog *box) { DialogTest::clickButton(box, QStringLiteral("OK")); }, &failure);
    QVERIFY(!window.saveProject(true));
    BRELVO_TRY_VERIFY(!failure.isEmpty());
    QCOMPARE(failure, QStringLiteral("Unable to save file \"%1\": %2.").arg(path, reason));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::messageBarBelongsToItsProject_data()
{
    QTest::addColumn<bool>("opened");
    QTest::newRow("then a new project") << false;
    QTest::newRow("then another project opened") << true;
}

void MainWindowTest::messageBarBelongsToItsProject()
{
    QFETCH(bool, opened);
    const QString folder = TestSupport::testRoot() + QStringLiteral("/bar-") + QString::number(opened);
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/pasted")));
    const QString picture = folder + QStringLiteral("/pasted/picture.png");
    QVERIFY(writeFlatPicture(picture, QSize(80, 60), QColor(200, 120, 90)));
    const QString withPicture = folder + QStringLiteral("/picture.brelvo");
    const QString plain = folder + QStringLiteral("/plain.brelvo");
    {
        Project::Project project(QSize(160, 120));
        project.addLayer(new Project::ImageLayer(project.assetManager().lock()->assetForFile(picture), &project), 0);
        QVERIFY(Project::ProjectFile::save(project, withPicture, {}));
        Project::Project other(QSize(160, 120));
        other.addLayer(new Project::SolidLayer(&other), 0);
        QVERIFY(Project::ProjectFile::save(other, plain, {}));
    }
    // The picture's folder goes away before the project is opened again.
    QVERIFY(QDir(folder + QStringLiteral("/pasted")).removeRecursively());

    MainWindow window;
    TestSupport::showActive(&window);
    QSignalSpy screens(window.renderEngine(), &RenderEngine::finishedRenderingForScreen);
    // The user cancels relinking the picture: its placeholder is drawn and the bar says so.
    bool relinkOffered = false;
    const auto relinkAnswerer = TestSupport::whenModalOpens<RelinkImageDialog>([&relinkOffered](RelinkImageDialog *relink) {
        relinkOffered = true;
        QTest::mouseClick(relink->findChild<QPushButton *>(QStringLiteral("inputCancel")), Qt::LeftButton);
    });
    QVERIFY(window.openProject(withPicture));
    BRELVO_TRY_VERIFY(relinkOffered);
    BRELVO_TRY_VERIFY(window.messageBar()->currentMessage().contains(QStringLiteral("placeholder")));

    screens.clear();
    if (opened)
        QVERIFY(window.openProject(plain));
    else
        window.newProject();
    QCOMPARE(window.messageBar()->currentMessage(), QString());
    QCOMPARE(window.messageBar()->waitingMessages(), QStringList());
    // Also once the next project has rendered.
    QVERIFY(screenRenderArrives(window, screens, false));
    QCOMPARE(window.messageBar()->currentMessage(), QString());
    QVERIFY(window.messageBar()->isHidden());
    QVERIFY(window.closeProject(false));
}

// The user searches the layers of an opened project for a name none has, goes home and starts the
// next project `next` ways: a saved one opened, a new one, an image opened. Its layers all show
// under an empty search field.
void MainWindowTest::nextProjectShowsNothingOfTheOneBefore_data()
{
    QTest::addColumn<QString>("next");
    QTest::addColumn<int>("layerCount");
    QTest::newRow("a saved project opened") << "project" << 2;
    QTest::newRow("a new project") << "new" << 0;
    QTest::newRow("an image opened") << "image" << 1;
}

// The project shown next starts with nothing of the one before: a layer search belongs to the project it
// was typed for, so every project shows all its layers; the layer tool's histogram is empty until the next
// project's first picture has come, and never shows the colours of the one before.
void MainWindowTest::nextProjectShowsNothingOfTheOneBefore()
{
    QFETCH(QString, next);
    QFETCH(int, layerCount);
    const QString folder = TestSupport::testRoot() + QStringLiteral("/next-project");
    QDir().mkpath(folder);
    const QString picture = folder + QStringLiteral("/picture.png");
    QVERIFY(writeFlatPicture(picture, QSize(80, 60), QColor(40, 60, 220)));
    const QString searched = folder + QStringLiteral("/searched.brelvo");
    const QString saved = folder + QStringLiteral("/two-layers.brelvo");
    QVERIFY(saveSolidLayers(searched, {{QStringLiteral("Backdrop"), QColor(220, 40, 30)}}));
    QVERIFY(saveSolidLayers(saved, {{QStringLiteral("Ground"), QColor(40, 60, 220)}, {QStringLiteral("Sky"), QColor(40, 60, 220)}}));

    MainWindow window;
    window.resize(1280, 800);
    TestSupport::showActive(&window);
    auto *search = window.findChild<SearchInput *>(QStringLiteral("layerSearch"));
    auto *list = window.findChild<LayerList *>(QStringLiteral("layerListView"));
    auto *tool = window.findChild<LayerTool *>();
    QVERIFY(search && list && tool);
    const auto shownNames = [list] {
        QStringList names;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            names << list->model()->index(row, 0).data().toString();
        return names;
    };
    // The pixels the histogram draws, as it shows them now.
    const auto drawn = [tool] {
        if (!tool->histogram())
            return -1;
        const QImage shown = tool->histogram()->grabFramebuffer();
        int count = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x)
                count += (shown.pixel(x, y) & 0xffffff) != 0 ? 1 : 0;
        }
        return count;
    };
    QVERIFY(window.openProject(searched));
    QCOMPARE(shownNames(), QStringList{QStringLiteral("Backdrop")});
    auto *field = search->findChild<QLineEdit *>();
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("zzz"));
    QCOMPARE(shownNames(), QStringList());
    QCOMPARE(tool->mode(), LayerTool::Histogram);
    // Nothing of the first project is still to come.
    BRELVO_TRY_VERIFY(drawn() > 0 && window.renderEngine()->owedScreenRequest().isNull());

    QSignalSpy screens(window.renderEngine(), &RenderEngine::finishedRenderingForScreen);
    QVERIFY(showNextProject(window, next, saved, picture));
    QCOMPARE(search->text(), QString());
    QStringList layerNames;
    for (Project::Layer *layer : application()->currentProject()->layers())
        layerNames << layer->name();
    QCOMPARE(layerNames.size(), layerCount);
    QCOMPARE(shownNames(), layerNames);
    // No picture of the next project can have come yet: its render's result waits for the event loop.
    QCOMPARE(screens.count(), 0);
    QCOMPARE(tool->mode(), LayerTool::Histogram);
    QCOMPARE(drawn(), 0);
    if (next != QLatin1String("new"))
        BRELVO_TRY_VERIFY(!screens.isEmpty() && drawn() > 0);
    QVERIFY(window.closeProject(false));
}

// Saves of a project nobody edited in between, two visible texts in it, take the canvas's picture for
// their thumbnail at once and render nothing more; the screen's next request finds nothing changed.
void MainWindowTest::savesWithoutAnEditRenderNothingMore()
{
    const QString folder = TestSupport::testRoot() + QStringLiteral("/two-texts");
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    MainWindow window;
    newSmallProject(window);
    RenderEngine *engine = window.renderEngine();
    window.addTextLayer(QStringLiteral("First"));
    window.addTextLayer(QStringLiteral("Second"));
    // Settled: the canvas is drawn at the fit of its new size, and every render asked for has come back. The
    // fit follows the canvas size when the canvas is next drawn, which then asks for the render at that fit:
    // drawn late (the window paints again only a moment after showing the new layers' panels, and later on
    // a busy machine), that render came after the renders of the texts, in the middle of the saves. A grab
    // draws the canvas now.
    BRELVO_TRY_VERIFY(window.updatesEnabled());
    (void)window.findChild<Viewer *>()->grabFramebuffer();
    BRELVO_TRY_VERIFY(engine->owedScreenRequest().isNull() && engine->latestScreenResult() && !window.renderInProgress());

    QSignalSpy started(engine, &RenderEngine::screenRenderStarted);
    QSignalSpy exports(engine, &RenderEngine::finishedRenderingForExport);
    for (int save = 1; save <= 3; ++save) {
        const QString saved = folder + QStringLiteral("/save%1.brelvo").arg(save);
        {
            const auto saveDialog = whenSaveDialogOpens(saved);
            QVERIFY(window.saveProject(true));
        }
        QVERIFY2(!Project::Project::readThumbnail(saved).isNull(), qPrintable(QStringLiteral("save %1").arg(save)));
    }
    // Renders are answered in the order asked: one asked now comes after any the saves asked for.
    const QUuid last = QUuid::createUuid();
    engine->requestRenderForExport(last, application()->currentProject());
    BRELVO_TRY_VERIFY(!exports.isEmpty() && exports.last().first().value<RenderResultPtr>()->requestId() == last);
    QCOMPARE(exports.count(), 1);
    QSignalSpy answered(engine, &RenderEngine::screenRequestAnswered);
    engine->requestRenderForScreen();
    BRELVO_TRY_VERIFY(!answered.isEmpty());
    QCOMPARE(started.count(), 0);
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::spinnerAndOutputActionsFollowEachActivityToItsEnd_data()
{
    QTest::addColumn<QStringList>("steps");
    // After each step, whether the spinner turns and Export and Print are on: "turning, off".
    QTest::addColumn<QStringList>("shown");
    const QString busy = QStringLiteral("turning, off");
    QTest::newRow("a screen render ends while an export is written")
        << QStringList{"export begins", "screen render begins", "screen render ends", "export ends"}
        << QStringList{busy, busy, busy, "still, on"};
    QTest::newRow("a batch ends while an export is written")
        << QStringList{"export begins", "batch begins", "batch ends", "export ends"} << QStringList{busy, busy, busy, "still, on"};
    QTest::newRow("an export ends while a batch runs")
        << QStringList{"batch begins", "export begins", "export ends", "batch ends"} << QStringList{busy, busy, busy, "still, on"};
    QTest::newRow("a screen render alone")
        << QStringList{"screen render begins", "screen render ends"} << QStringList{"turning, on", "still, on"};
}

// The activities begin and end one by one in the order of the row; the spinner and the output
// actions follow what is still under way, not the last step's kind.
void MainWindowTest::spinnerAndOutputActionsFollowEachActivityToItsEnd()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, shown);
    MainWindow window;
    window.newProject();
    window.addSolidLayer();
    BRELVO_TRY_VERIFY(!window.renderInProgress());
    auto *activity = window.findChild<ActivityTracker *>();
    auto *spinner = window.findChild<ActivityIndicator *>();
    QVERIFY(activity && spinner);
    const QMap<QString, std::function<void()>> perform{
        {QStringLiteral("export begins"), [activity] { activity->beginOutput(ActivityTracker::Output::Export); }},
        {QStringLiteral("export ends"), [activity] { activity->endOutput(); }},
        {QStringLiteral("screen render begins"), [activity] { activity->setScreenRendering(true); }},
        {QStringLiteral("screen render ends"), [activity] { activity->setScreenRendering(false); }},
        {QStringLiteral("batch begins"), [activity] { activity->setBatchRunning(true); }},
        {QStringLiteral("batch ends"), [activity] { activity->setBatchRunning(false); }}};
    for (int i = 0; i < steps.size(); ++i) {
        perform.value(steps.at(i))();
        const bool outputsOn = projectAction(ActionController::Export)->isEnabled();
        QCOMPARE(projectAction(ActionController::Print)->isEnabled(), outputsOn);
        const QString now = QStringLiteral("%1, %2").arg(spinner->isAnimating() ? QStringLiteral("turning") : QStringLiteral("still"),
                                                        outputsOn ? QStringLiteral("on") : QStringLiteral("off"));
        QVERIFY2(now == shown.at(i), qPrintable(QStringLiteral("after \"%1\": %2, not %3").arg(steps.at(i), now, shown.at(i))));
    }
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::outputAskedForDuringAnotherNamesTheOneRunning_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("notice");
    QTest::newRow("export during a print")
        << QStringLiteral("print") << QStringLiteral("export")
        << QStringLiteral("A print is still in progress. Please wait before exporting.");
    QTest::newRow("export during an export")
        << QStringLiteral("export") << QStringLiteral("export")
        << QStringLiteral("An export is still in progress. Please wait before exporting.");
    QTest::newRow("closing during an export")
        << QStringLiteral("export") << QStringLiteral("close")
        << QStringLiteral("An export is still in progress. Please wait before closing this project.");
}

// An export asked for while the render of a print or an export is kept back, or the project closed while
// the export kept back writes its file (the close lets a kept result land first, see
// closeTakesInOnlyTheResultItWaitsFor): the notice that turns it away names the one under way, and that one
// goes on to its end.
void MainWindowTest::outputAskedForDuringAnotherNamesTheOneRunning()
{
    QFETCH(QString, running);
    QFETCH(QString, asked);
    QFETCH(QString, notice);
    // The Print command refuses without a printer: only a real queue lets a print's render start.
    if (running == QLatin1String("print") && !Project::Export::printersAvailable())
        QFAIL(printQueueMissing);
    const QString folder = TestSupport::testRoot() + QStringLiteral("/refused-output");
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString first = folder + QStringLiteral("/first.png");
    const QString second = folder + QStringLiteral("/second.png");
    MainWindow window;
    Project::Project *project = newSmallProject(window);
    project->setExportFormat(new Project::Export::FormatPNG(project));
    window.addSolidLayer();
    BRELVO_TRY_VERIFY(projectAction(ActionController::Print)->isEnabled());
    BRELVO_TRY_VERIFY(!window.renderInProgress());

    bool printSettingsShown = false;
    const auto printSettingsAnswer = whenPrintSettingsOpen(&printSettingsShown);
    const std::shared_ptr<OutputHolds> holds = OutputHolds::installOn(window.renderEngine());
    holds->holdResults(1);
    if (running == QLatin1String("print"))
        projectAction(ActionController::Print)->trigger();
    else
        window.exportCanvasWithPath(first);
    BRELVO_TRY_COMPARE(holds->heldResults(), 1);
    MessageBoxesSeen boxes;
    if (asked == QLatin1String("close"))
        QVERIFY(!window.closeProject(false));
    else
        window.exportCanvasWithPath(second);
    BRELVO_TRY_VERIFY(!boxes.withTitle(QStringLiteral("Please wait")).isEmpty());
    QCOMPARE(boxes.withTitle(QStringLiteral("Please wait")), QStringLiteral("Please wait: ") + notice);

    holds->releaseResults(-1);
    if (running == QLatin1String("print"))
        BRELVO_TRY_VERIFY(printSettingsShown);
    else
        BRELVO_TRY_VERIFY(QFile::exists(first));
    BRELVO_TRY_VERIFY(projectAction(ActionController::Export)->isEnabled());
    QVERIFY(!QFile::exists(second));
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::closeTakesInOnlyTheResultItWaitsFor_data()
{
    QTest::addColumn<QString>("arriving");
    QTest::addColumn<QString>("way");
    for (const char *arriving : {"screen", "export", "print"}) {
        QTest::addRow("%s result, Close", arriving) << QString::fromLatin1(arriving) << QStringLiteral("close");
        QTest::addRow("%s result, another project opened", arriving) << QString::fromLatin1(arriving) << QStringLiteral("open");
        QTest::addRow("%s result, window closed", arriving) << QString::fromLatin1(arriving) << QStringLiteral("window");
    }
}

// The project is closed (the Close command, another project opened, the window closed) while results of it
// are on their way: a screen result of its last change that the render thread has sent and the window not
// yet taken in, and in two rows the result of an export or of a print, kept back by an automation client's
// hold. The close takes in the output's result it waits for, and nothing else, before it asks whether an
// output runs: a print shows its settings first and the close goes on, asking nothing; an export writes its
// file, and until it is written the close is refused with "Please wait". The screen result never lands
// inside a close that runs no dialog, and nothing of the project closed reaches the one that follows.
void MainWindowTest::closeTakesInOnlyTheResultItWaitsFor()
{
    QFETCH(QString, arriving);
    QFETCH(QString, way);
    const bool print = arriving == QLatin1String("print");
    const bool exporting = arriving == QLatin1String("export");
    // The Print command refuses without a printer: only a real queue lets a print's render start.
    if (print && !Project::Export::printersAvailable())
        QFAIL(printQueueMissing);
    const QString folder = TestSupport::testRoot() + QStringLiteral("/closing-") + arriving + QLatin1Char('-') + way;
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString closedFile = folder + QStringLiteral("/closed.brelvo");
    const QString nextFile = folder + QStringLiteral("/next.brelvo");
    const QString exported = folder + QStringLiteral("/closed.png");
    const QSize nextCanvas(90, 150);
    QVERIFY(saveSolidLayers(closedFile, {{QStringLiteral("Ground"), QColor(200, 40, 30)}}));
    QVERIFY(saveSolidLayers(nextFile, {{QStringLiteral("Ground"), QColor(40, 60, 220)}}, nextCanvas));
    const QString otherFile = folder + QStringLiteral("/other.brelvo");
    QVERIFY(saveSolidLayers(otherFile, {{QStringLiteral("Ground"), QColor(230, 230, 230)}}));

    MainWindow window;
    window.resize(1280, 800);
    TestSupport::showActive(&window);
    RenderEngine *engine = window.renderEngine();
    QVERIFY(window.openProject(closedFile));
    const QPointer<Project::Project> closed = application()->currentProject();
    closed->setExportFormat(new Project::Export::FormatPNG(closed));
    BRELVO_TRY_VERIFY(engine->owedScreenRequest().isNull() && !window.renderInProgress());

    // The sizes of the screen results taken in once the project closed was gone, and how many landed in
    // the close itself.
    QStringList shownAfterwards;
    bool closing = false;
    int landedInClose = 0;
    QObject listener;
    connect(engine, &RenderEngine::finishedRenderingForScreen, &listener, [&](RenderResultPtr result) {
        landedInClose += closing ? 1 : 0;
        if (!closed)
            shownAfterwards << QStringLiteral("%1 x %2").arg(result->width()).arg(result->height());
    });
    // While the print's settings show, a request to open another project comes in, as one does when a
    // project file is opened from outside the program: the project closing is closed as asked, not another
    // in its place.
    bool printShown = false;
    bool printShownWithItsProject = false;
    const auto printAnswer = TestSupport::whenModalOpens<PrintSettingsDialog>([&](PrintSettingsDialog *dialog) {
        printShown = true;
        window.closeAndOpenProject(otherFile);
        printShownWithItsProject = closed && application()->currentProject() == closed;
        dialog->reject();
    });

    const std::shared_ptr<OutputHolds> holds = OutputHolds::installOn(engine);
    if (print || exporting) {
        holds->holdResults(1);
        if (print)
            projectAction(ActionController::Print)->trigger();
        else
            window.exportCanvasWithPath(exported);
        BRELVO_TRY_COMPARE(holds->heldResults(), 1);
    }
    // The last change: its screen result has been sent when the render asked for after it is held. The
    // project is then left unmodified, as a save leaves it, so that no close asks about the change.
    QSignalSpy exportResults(engine, &RenderEngine::finishedRenderingForExport);
    const QColor lastColour(40, 200, 60);
    static_cast<Project::SolidLayer *>(closed->layers().first())->setColor(lastColour);
    holds->holdNextRender(RenderHold::longestHoldMs);
    const QUuid heldAfter = QUuid::createUuid();
    engine->requestRenderForExport(heldAfter, closed.data());
    QVERIFY(renderThreadHeld(*holds));
    closed->setModified(false);

    MessageBoxesSeen boxes;
    const auto closeTheProject = [&] {
        closing = true;
        if (way == QLatin1String("close"))
            projectAction(ActionController::Close)->trigger();
        else if (way == QLatin1String("open"))
            window.closeAndOpenProject(nextFile);
        else
            window.close();
        closing = false;
        if (way == QLatin1String("close"))
            return !application()->currentProject();
        if (way == QLatin1String("open"))
            return !closed && application()->currentProject();
        return !window.isVisible();
    };
    const bool closedAtOnce = closeTheProject();
    if (!print)
        QCOMPARE(landedInClose, 0);
    if (exporting) {
        QVERIFY(!closedAtOnce);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Please wait: An export is still in progress. Please wait "
                                                           "before closing this project.")});
        BRELVO_TRY_VERIFY(QFile::exists(exported) && !window.renderInProgress());
        QVERIFY(closeTheProject());
        QCOMPARE(landedInClose, 0);
        QCOMPARE(boxes.texts().size(), 1);
    } else {
        QVERIFY(closedAtOnce);
        // A box of the close is on screen by its end, and nothing of the project closed can raise one later;
        // the open asked for while the print's settings showed was turned away with one.
        QCOMPARE(boxes.texts(), print
                                    ? QStringList{QStringLiteral("Please wait: Closing the project is still in "
                                                                 "progress. Please wait before opening other.brelvo.")}
                                    : QStringList());
    }
    QCOMPARE(printShown, print);
    QCOMPARE(printShownWithItsProject, print);
    if (way == QLatin1String("window"))
        return;

    // Everything of the project closed has come back (the held render's answer was asked for last).
    BRELVO_TRY_VERIFY(std::any_of(exportResults.cbegin(), exportResults.cend(), [&heldAfter](const QList<QVariant> &sent) {
        return sent.first().value<RenderResultPtr>()->requestId() == heldAfter;
    }));
    if (way == QLatin1String("close"))
        QVERIFY(window.openProject(nextFile));
    QVERIFY2(!canvasShows(window, lastColour), "the canvas shows the picture of the project closed");
    QVERIFY(!engine->latestScreenResult() || engine->latestScreenResult()->width() == nextCanvas.width());
    const QString next = QStringLiteral("%1 x %2").arg(nextCanvas.width()).arg(nextCanvas.height());
    BRELVO_TRY_VERIFY(shownAfterwards.contains(next));
    QVERIFY2(shownAfterwards.filter(next).size() == shownAfterwards.size(),
             qPrintable(QStringLiteral("shown after the close: ") + shownAfterwards.join(QStringLiteral(", "))));
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::batchKeepsTheEditPageFromTheKeyboardToo_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("presses");
    QTest::newRow("Space on the page toggle") << QStringLiteral("tabToggleButton") << int(Qt::Key_Space) << true;
    // The home and project buttons are auto-default: Return and Enter press them; the page toggle is not.
    QTest::newRow("Return on the home button") << QStringLiteral("homeScreenButton") << int(Qt::Key_Return) << true;
    QTest::newRow("Enter on the project button") << QStringLiteral("projectButton") << int(Qt::Key_Enter) << true;
    QTest::newRow("Return on the page toggle") << QStringLiteral("tabToggleButton") << int(Qt::Key_Return) << false;
    QTest::newRow("Enter on the page toggle") << QStringLiteral("tabToggleButton") << int(Qt::Key_Enter) << false;
}

// While a batch runs, a guarded button reached with Tab and pressed with a key that presses it asks to
// stop the batch, as a click does; a key that does not press it asks nothing. Either way the export
// tab stays, and Add to export list stays off.
void MainWindowTest::batchKeepsTheEditPageFromTheKeyboardToo()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(bool, presses);
    const QString folder = TestSupport::testRoot() + QStringLiteral("/keyed-batch");
    QDir(folder).removeRecursively();
    MainWindow window;
    Project::Project *project = newSmallProject(window);
    window.addSolidLayer();
    auto *destination = new Project::Export::DestinationLocal;
    destination->setDirectory(folder);
    project->batchOutputs().first()->setDestination(destination);
    auto *toggle = window.findChild<QPushButton *>(QStringLiteral("tabToggleButton"));
    auto *pages = window.findChild<QStackedWidget *>(QStringLiteral("tabWidget"));
    QVERIFY(toggle && pages);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(pages->currentIndex(), 1);

    // The run's results are kept back, so it runs until the test lets it end.
    const std::shared_ptr<OutputHolds> holds = OutputHolds::installOn(window.renderEngine());
    holds->holdResults(100);
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("exportStartButton")), Qt::LeftButton);
    auto *stop = window.findChild<QPushButton *>(QStringLiteral("exportStopButton"));
    BRELVO_TRY_VERIFY(stop->isVisible());
    auto *guarded = window.findChild<QPushButton *>(button);
    for (int step = 0; step < 40 && !guarded->hasFocus(); ++step)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
    QVERIFY2(guarded->hasFocus(), "Tab did not reach the button");
    bool asked = false;
    const auto interruptAnswer = TestSupport::whenModalOpens<BatchInterruptDialog>([&asked](BatchInterruptDialog *dialog) {
        asked = true;
        dialog->reject();
    });
    QTest::keyClick(guarded, Qt::Key(key));
    // The question opens from the key's own press, before the click returns.
    QCOMPARE(asked, presses);
    QCOMPARE(pages->currentIndex(), 1);
    QCOMPARE(window.findChild<QStackedWidget *>(QStringLiteral("pages"))->currentIndex(), 1);
    QVERIFY(!projectAction(ActionController::AddToExportList)->isEnabled());
    QVERIFY(stop->isVisible());

    QVERIFY2(heldBatchEndsWithItsSummary(*holds), "the batch let go showed no summary");
    BRELVO_TRY_VERIFY(!stop->isVisible());
    QVERIFY(window.closeProject(false));
}

// While a batch runs its settings take no keys: Tab goes from the tab toggle to Stop, which shows it
// has them, and Shift+Tab goes back.
void MainWindowTest::runningBatchTakesTabToStopWithAFrame()
{
    MainWindow window;
    Project::Project *project = newSmallProject(window);
    window.addSolidLayer();
    auto *destination = new Project::Export::DestinationLocal;
    destination->setDirectory(TestSupport::testRoot() + QStringLiteral("/tabbed-batch"));
    project->batchOutputs().first()->setDestination(destination);
    auto *toggle = window.findChild<QPushButton *>(QStringLiteral("tabToggleButton"));
    auto *stop = window.findChild<QPushButton *>(QStringLiteral("exportStopButton"));
    QVERIFY(toggle && stop);
    QTest::mouseClick(toggle, Qt::LeftButton);
    const std::shared_ptr<OutputHolds> holds = OutputHolds::installOn(window.renderEngine());
    holds->holdResults(100);
    const auto release = qScopeGuard([&holds] { holds->releaseResults(-1); });
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("exportStartButton")), Qt::LeftButton);
    BRELVO_TRY_VERIFY(stop->isVisible());

    toggle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(toggle, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(stop));
    const QImage withKeys = stop->grab().toImage();
    QTest::keyClick(stop, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(toggle));
    QVERIFY2(KeyboardWalk::showsFocusFrame(withKeys, stop->grab().toImage(), window.devicePixelRatioF()),
             "Stop shows no focus frame while it has the keys");

    QVERIFY2(heldBatchEndsWithItsSummary(*holds), "the batch let go showed no summary");
    QVERIFY(window.closeProject(false));
}

void MainWindowTest::closeQuestionTurnsAwayOpensAndCloses_data()
{
    // What reaches the window while the question about the unsaved changes is up, and the wait it is told of.
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("refused");
    QTest::newRow("open") << QStringLiteral("open") << QStringLiteral("opening other.brelvo.");
    QTest::newRow("open from outside") << QStringLiteral("outside") << QStringLiteral("opening other.brelvo.");
    QTest::newRow("image") << QStringLiteral("image") << QStringLiteral("opening picture.png.");
    // As an import asked for before the close runs once the question runs the event loop.
    QTest::newRow("import a picture") << QStringLiteral("import") << QStringLiteral("importing picture.png.");
    QTest::newRow("import pictures") << QStringLiteral("import two") << QStringLiteral("importing 2 pictures.");
    QTest::newRow("new") << QStringLiteral("new") << QStringLiteral("starting a new project.");
    QTest::newRow("close") << QStringLiteral("close") << QStringLiteral("closing this project.");
    QTest::newRow("window close") << QStringLiteral("window") << QStringLiteral("closing the window.");
}

// A saved project is changed and closed; while its question is up an open, an import, a new project or a
// close reaches the window. It is turned away with a word to the user, and Yes writes the project asked
// about, and only it.
void MainWindowTest::closeQuestionTurnsAwayOpensAndCloses()
{
    QFETCH(QString, step);
    QFETCH(QString, refused);
    const QString folder = TestSupport::testRoot() + QStringLiteral("/close-question");
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString asked = folder + QStringLiteral("/asked.brelvo");
    const QString other = folder + QStringLiteral("/other.brelvo");
    const QString picture = folder + QStringLiteral("/picture.png");
    QVERIFY(saveSolidLayers(asked, {{QStringLiteral("Ground"), QColor(40, 60, 220)}}));
    QVERIFY(saveSolidLayers(
        other, {{QStringLiteral("Sky"), QColor(220, 40, 30)}, {QStringLiteral("Sea"), QColor(30, 40, 220)}}));
    QVERIFY(writeFlatPicture(picture, QSize(80, 60), QColor(40, 200, 60)));
    const QByteArray otherBefore = fileDigest(other);

    MainWindow window;
    TestSupport::showActive(&window);
    QVERIFY(window.openProject(asked));
    Project::Project *project = application()->currentProject();
    window.addSolidLayer();
    QVERIFY(project->modified());

    const QString question =
        QStringLiteral("You have unsaved changes in your project: Do you want to save your project first?");
    QStringList questions;
    QStringList shownAfterStep;
    bool stepDone = false;
    Project::Project *currentAfterStep = nullptr;
    // A second question over the first is noted and rejected, so that the step returns.
    std::optional<TestSupport::WindowWaiter> askedAgain;
    const auto answerer = TestSupport::whenModalOpens<MessageDialog>([&](MessageDialog *first) {
        questions.append(messageBoxesShown());
        askedAgain = TestSupport::whenModalOpens<MessageDialog>([&](MessageDialog *again) {
            if (again != first && messageBoxesShown().count(question) > 1) {
                questions.append(question);
                again->reject();
            }
        });
        if (step == QLatin1String("open"))
            stepDone = window.openProject(other);
        else if (step == QLatin1String("outside"))
            window.closeAndOpenProject(other);
        else if (step == QLatin1String("image"))
            stepDone = window.openImage(picture);
        else if (step == QLatin1String("import"))
            window.importSelectedImageFiles({picture});
        else if (step == QLatin1String("import two"))
            window.importSelectedImageFiles({picture, picture});
        else if (step == QLatin1String("new"))
            window.newProject();
        else if (step == QLatin1String("close"))
            stepDone = window.closeProject(true);
        else
            stepDone = window.close();
        shownAfterStep = messageBoxesShown();
        shownAfterStep.sort();
        currentAfterStep = application()->currentProject();
        QTest::mouseClick(first->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Yes), Qt::LeftButton);
    });
    // The pictures' import dialog has no place over the question.
    bool importAsked = false;
    const auto importDialog =
        TestSupport::whenModalOpens<MultiImageImportDialog>([&importAsked](MultiImageImportDialog *dialog) {
            importAsked = true;
            dialog->reject();
        });
    // The project asked about has its file: Yes asks for none.
    bool saveAsked = false;
    const auto saveDialog = TestSupport::whenModalOpens<QFileDialog>([&saveAsked](QFileDialog *dialog) {
        saveAsked = true;
        dialog->reject();
    });
    QVERIFY(window.closeProject(true));

    QVERIFY(!saveAsked);
    QVERIFY(!importAsked);
    QCOMPARE(questions, QStringList{question});
    QVERIFY(!stepDone);
    QCOMPARE(currentAfterStep, project);
    // The box telling why nothing happened, over the question.
    QCOMPARE(shownAfterStep,
             (QStringList{QStringLiteral("Please wait: Closing the project is still in progress. Please wait before ") +
                              refused,
                          question}));
    QVERIFY(window.isVisible());
    QVERIFY(!application()->currentProject());
    Project::Project reread;
    QVariantMap viewer;
    QVERIFY(reread.open(asked, viewer));
    QCOMPARE(reread.layerCount(), 2);
    QCOMPARE(fileDigest(other), otherBefore);
}

void MainWindowTest::keysLetGoOverADialogAreNotHeldOnTheCanvas_data()
{
    QTest::addColumn<QString>("closedWith");
    QTest::addColumn<bool>("spaceHeld");
    QTest::newRow("Escape") << QStringLiteral("Escape") << false;
    QTest::newRow("Cancel") << QStringLiteral("Cancel") << false;
    QTest::newRow("Apply") << QStringLiteral("Apply") << false;
    QTest::newRow("Escape, Space held too") << QStringLiteral("Escape") << true;
}

// Ctrl+Shift+E pressed over the canvas opens Export settings, which takes the keys: Shift (and Space)
// come up over the dialog. Back on the canvas nothing counts as held: the text turns freely and the
// box shows its edge handles again.
void MainWindowTest::keysLetGoOverADialogAreNotHeldOnTheCanvas()
{
    QFETCH(QString, closedWith);
    QFETCH(bool, spaceHeld);
    MainWindow window;
    TestSupport::showActive(&window);
    window.newProject();
    Project::Project *project = application()->currentProject();
    Hud::View *view = window.findChild<Viewer *>()->overlay();
    QWidget *canvas = view->viewport();
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, canvas->rect().center());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view));
    QTest::keyClick(view, Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(project->layerCount(), 1);
    Project::Layer *text = project->layers().first();
    Hud::LayerEditor *box = view->scene()->editorForLayer(text->id());
    QVERIFY(box);
    BRELVO_TRY_VERIFY(box->rotationHandle()->isVisible());

    bool closed = false;
    const auto answer = TestSupport::whenModalOpens<ExportSettingsDialog>([&](ExportSettingsDialog *dialog) {
        // The dialog takes the keys, as the window manager gives them to it: the keys of the shortcut
        // come up there.
        QVERIFY(TestSupport::waitUntilActive(dialog));
        QWidget *keys = QApplication::focusWidget();
        QVERIFY(keys && dialog->isAncestorOf(keys));
        QTest::keyRelease(keys, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        if (spaceHeld)
            QTest::keyRelease(keys, Qt::Key_Space);
        if (closedWith == QLatin1String("Escape"))
            QTest::keyClick(keys, Qt::Key_Escape);
        else
            QTest::mouseClick(closedWith == QLatin1String("Apply") ? dialog->applyButton() : dialog->cancelButton(),
                              Qt::LeftButton);
        closed = !dialog->isVisible();
    });
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view));
    if (spaceHeld) {
        QTest::keyPress(view, Qt::Key_Space);
        QCOMPARE(project->viewerMode(), 0);
    }
    // Shift goes down first, then Ctrl, then E, which opens the dialog.
    QTest::keyPress(view, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    BRELVO_TRY_VERIFY(closed);
    QCOMPARE(project->viewerMode(), 1);
    QVERIFY(window.findChild<QPushButton *>(QStringLiteral("selectModeButton"))->isChecked());

    BRELVO_TRY_VERIFY(box->rotationHandle()->isVisible());
    const int entries = project->undoStack()->count();
    const QPointF anchor = box->mapToScene(box->anchorHandle()->pos());
    const QPointF handle = box->mapToScene(box->rotationHandle()->pos());
    const double radius = QLineF(anchor, handle).length();
    // A drag of the rotation handle a little over a third of a right angle clockwise.
    const auto at = [&](double degrees) {
        const double a = qDegreesToRadians(degrees);
        return view->mapFromScene(anchor + QPointF(std::sin(a) * radius, -std::cos(a) * radius));
    };
    const auto mouse = [canvas](QEvent::Type type, const QPoint &position, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QCursor::setPos(canvas->mapToGlobal(position));
        QMouseEvent event(type, QPointF(position), QPointF(canvas->mapToGlobal(position)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    };
    mouse(QEvent::MouseMove, at(0), Qt::NoButton, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, at(0), Qt::LeftButton, Qt::LeftButton);
    for (int degrees = 10; degrees <= 40; degrees += 10)
        mouse(QEvent::MouseMove, at(degrees), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at(40), Qt::LeftButton, Qt::NoButton);
    QVERIFY2(qAbs(text->rotation() - 40.0) < 2.0, qPrintable(QString::number(double(text->rotation()))));
    QCOMPARE(project->undoStack()->count(), entries + 1);
    // Without Shift a text box shows its edge handles as well as its corners.
    const QList<Hud::LayerEditorHandle *> handles = box->handles();
    BRELVO_TRY_VERIFY(std::all_of(handles.begin(), handles.end(), [](Hud::LayerEditorHandle *handle) { return handle->isVisible(); }));
    QVERIFY(window.closeProject(false));
}

BRELVO_TEST_MAIN_WITH(ProgramTestApplication, MainWindowTest)
#include "tst_mainwindow.moc"
