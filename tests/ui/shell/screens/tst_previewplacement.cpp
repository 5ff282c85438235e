// The main window's "Second monitor" on a display of two X screens: the preview window must be
// mapped on the second screen's own root window, the first time and when it comes back from its
// saved geometry. A move alone keeps it on the first X screen at the same coordinates.
#include "tests/support/ProgramTestApplication.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/ui/canvas/ViewerTestSupport.h"
#include "ui/canvas/PreviewWindow.h"
#include "ui/shell/ActionController.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QScreen>
#include <QWindow>
#include <QtTest>

namespace {

PreviewWindow *shownPreviewWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *preview = qobject_cast<PreviewWindow *>(widget); preview && preview->isVisible())
            return preview;
    }
    return nullptr;
}

} // namespace

class TestPreviewPlacement : public QObject
{
    Q_OBJECT

private slots:
    void secondMonitorMapsOnTheSecondScreen()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QScreen *second = QGuiApplication::screens().at(1);
        MainWindow window;
        window.newProject();
        TestSupport::showActive(&window);
        QCOMPARE(XvfbServer::xScreenOf(window.winId()), 0);
        QAction *secondMonitor =
            ActionController::shared()->boundAction(ActionController::SecondaryMonitor, ActionController::Project);
        QVERIFY(secondMonitor && secondMonitor->isEnabled());

        // Shown for the first time, then hidden (which keeps its geometry), then shown from it.
        for (const char *showing : {"first showing", "from the saved geometry"}) {
            QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);
            QVERIFY(secondMonitor->isChecked());
            PreviewWindow *preview = shownPreviewWindow();
            QVERIFY2(preview, showing);
            QVERIFY(QTest::qWaitForWindowExposed(preview));
            QVERIFY2(preview->windowHandle()->screen() == second, showing);
            QVERIFY2(XvfbServer::xScreenOf(preview->winId()) == 1, showing);

            TestSupport::showActive(&window);
            QTest::keyClick(&window, Qt::Key_M, Qt::ControlModifier);
            QVERIFY(!secondMonitor->isChecked());
            QVERIFY(!shownPreviewWindow());
        }
    }
};

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    XvfbServer server;
    if (!server.startTwoScreens())
        return 1;
    ViewerTestSupport::prepareOpenGL();
    ProgramTestApplication app(argc, argv);
    TestPreviewPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_previewplacement.moc"
