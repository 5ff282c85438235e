#include "tests/support/ProgramTestApplication.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "ui/shell/HomeSidebarWebView.h"
#include "ui/shell/MainWindow.h"

#include <QtTest>

// The web engine behind the home page's sidebar starts after the window is on screen, and only
// once the home page is: a start that opens a file goes without it.
class HomeSidebarContainerTest : public QObject
{
    Q_OBJECT

private slots:
    void webViewWaitsForTheHomePageOnScreen();
};

void HomeSidebarContainerTest::webViewWaitsForTheHomePageOnScreen()
{
    MainWindow window;
    QVERIFY(!window.findChild<HomeSidebarWebView *>());

    // The home page on screen, then left for a project before the view was due.
    window.show();
    QVERIFY(TestLimits::waitForWindowExposed(&window));
    QCoreApplication::processEvents();
    window.newProject();
    // The view was due a second after the home page was painted.
    QVERIFY(TestLimits::passTimersDueWithin(1500));
    QVERIFY(!window.findChild<HomeSidebarWebView *>());

    QVERIFY(window.closeProject(false));
    BRELVO_TRY_VERIFY(window.findChild<HomeSidebarWebView *>());
    QCOMPARE(window.findChild<HomeSidebarWebView *>()->objectName(), QStringLiteral("widget"));
}

BRELVO_TEST_MAIN_WITH(ProgramTestApplication, HomeSidebarContainerTest)
#include "tst_homesidebarcontainer.moc"
