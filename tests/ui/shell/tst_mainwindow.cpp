#include "app/Application.h"
#include "project/Project.h"
#include "project/SolidLayer.h"
#include "tests/support/TestSupport.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// QTest's own options stay out of the program's command-line parser.
int mainWindowTestArgc = 1;

QAction *projectAction(int id)
{
    return ActionController::shared()->boundAction(id, ActionController::Project);
}

} // namespace

class MainWindowTestApplication : public App::Application
{
public:
    MainWindowTestApplication(int &, char **argv)
        : App::Application(mainWindowTestArgc, argv)
    {
    }
};

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void screensEnableTheirCommands();
    void closingAnUnchangedProjectGoesHome();

private:
    static App::Application *application() { return static_cast<App::Application *>(QCoreApplication::instance()); }
};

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
    QTRY_VERIFY(projectAction(ActionController::Paste)->isEnabled());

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

BRELVO_TEST_MAIN_WITH(MainWindowTestApplication, MainWindowTest)
#include "tst_mainwindow.moc"
