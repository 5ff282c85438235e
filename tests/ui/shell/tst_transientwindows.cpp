#include "app/Application.h"
#include "project/Project.h"
#include "tests/support/DesktopWindows.h"
#include "tests/support/ProgramTestApplication.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetTestSupport.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/MessageDialog.h"

#include <QDialog>
#include <QtTest/QtTest>

#include <functional>
#include <map>
#include <memory>

// Every dialog that the main window shows names the window to the window manager as its transient
// parent, the X property it reads, so that a click on the window leaves the dialog over it; each stays
// the frameless window-modal window that the program draws.
class TransientWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void dialogsNameTheWindow_data();
    void dialogsNameTheWindow();

private:
    std::unique_ptr<MainWindow> m_window;
};

void TransientWindowsTest::initTestCase()
{
    m_window = std::make_unique<MainWindow>();
    TestSupport::showActive(m_window.get());
    m_window->newProject();
    QVERIFY(static_cast<App::Application *>(QCoreApplication::instance())->currentProject());
}

void TransientWindowsTest::cleanupTestCase()
{
    if (m_window)
        m_window->closeProject(false);
    m_window.reset();
}

void TransientWindowsTest::dialogsNameTheWindow_data()
{
    QTest::addColumn<QString>("dialog");
    // Through the dialog queue, run at once, asked directly, and shown without waiting.
    for (const char *name : {"about", "export settings", "first export", "relink", "unsaved changes",
                             "canvas size mismatch", "batch interrupt", "queued error", "timed error"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TransientWindowsTest::dialogsNameTheWindow()
{
    QFETCH(QString, dialog);
    MainWindow &window = *m_window;
    const std::map<QString, std::function<void()>> openers{
        {QStringLiteral("about"), [&] { window.showAboutDialog(); }},
        {QStringLiteral("export settings"), [&] { window.showExportSettings(); }},
        // A project without an export format asks for one before its first export.
        {QStringLiteral("first export"), [&] { window.exportCanvas(); }},
        {QStringLiteral("relink"), [&] { window.showRelinkDialog({}); }},
        {QStringLiteral("unsaved changes"), [&] { window.showCloseProjectDialog(); }},
        {QStringLiteral("canvas size mismatch"), [&] { window.showCanvasSizeWarning(640, 480); }},
        {QStringLiteral("batch interrupt"), [&] { window.showBatchInterruptDialog(); }},
        {QStringLiteral("queued error"), [&] { showError(&window, QStringLiteral("Queued")); }},
        {QStringLiteral("timed error"), [&] { showError(&window, QStringLiteral("Timed"), 60000); }},
    };
    WId named = 0;
    Qt::WindowFlags flags;
    Qt::WindowModality modality = Qt::NonModal;
    bool seen = false;
    const TestSupport::WindowWaiter answer(
        [] {
            QWidget *modal = QApplication::activeModalWidget();
            return modal && modal->isVisible() ? modal : nullptr;
        },
        [&](QWidget *shown) {
            named = DesktopWindows::transientParentOf(shown->winId());
            flags = shown->windowFlags();
            modality = shown->windowModality();
            seen = true;
            static_cast<QDialog *>(shown)->reject();
        });
    openers.at(dialog)();
    BRELVO_TRY_VERIFY(seen);
    QCOMPARE(named, window.winId());
    QCOMPARE(flags, Qt::Window | Qt::FramelessWindowHint);
    QCOMPARE(modality, Qt::WindowModal);
    BRELVO_TRY_VERIFY(!QApplication::activeModalWidget());
}

BRELVO_TEST_MAIN_WITH(ProgramTestApplication, TransientWindowsTest)
#include "tst_transientwindows.moc"
