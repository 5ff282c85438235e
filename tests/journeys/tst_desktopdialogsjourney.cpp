// The program's dialogs on a user's desktop, where a window manager frames, places and stacks the
// windows: a user opens a dialog with the keyboard, opens its lists, changes what it shows, clicks the
// window beside it and goes on with the keys. The program runs on an X server of the test's own with a
// window manager; the mouse and the keys go through the server, as a user's do.
#include "tests/journeys/ProgramSession.h"
#include "tests/journeys/SharedProgramJourney.h"
#include "tests/support/DesktopWindows.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbServer.h"

#include <QApplication>
#include <QJsonArray>
#include <QtTest>

namespace {

// The top one of the windows the window manager holds modal; 0 while none shows.
WId modalWindow()
{
    const QList<WId> stacking = DesktopWindows::managedStacking();
    for (auto window = stacking.crbegin(); window != stacking.crend(); ++window) {
        if (DesktopWindows::isModal(*window))
            return *window;
    }
    return 0;
}

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

} // namespace

class DesktopDialogsJourney : public SharedProgramJourney
{
    Q_OBJECT

public:
    DesktopDialogsJourney()
        : SharedProgramJourney(QStringLiteral("desktop"))
    {
    }

private slots:
    void exportSettingsOpenInPlaceOverTheWindow_data();
    void exportSettingsOpenInPlaceOverTheWindow();
    void unsavedChangesQuestionStaysOverTheWindow();
    void cleanup();

private:
    // Shows the edit page of a new project with one layer, once, and notes the window that the window
    // manager framed for it.
    void showEditPage();
    // Makes the program's window the one that the keys reach, as a click into it would.
    bool windowHasTheKeyboard();
    // Waits for the dialog to show with the keyboard in it: the dialog's native window, or 0 when it
    // does not.
    WId shownDialog(const QString &qaid);
    // The dialog names the program's window as its transient parent, and a click into the window beside
    // the dialog leaves the dialog on top and the keys in it: Escape closes it.
    void clickBesideThenEscape(WId dialog);

    WId m_window = 0;
};

void DesktopDialogsJourney::showEditPage()
{
    if (m_window)
        return;
    QVERIFY(m_program->newProjectFromTemplate(QStringLiteral("Empty document")));
    // A layer to export, which also leaves changes unsaved.
    QVERIFY(m_program->click(QStringLiteral("edit-page__add-solid-layer")));
    BRELVO_TRY_COMPARE(m_program->documentJson().value(QStringLiteral("layers")).toArray().size(), 1);
    QVERIFY(m_program->waitForRenderIdle());
    const QList<WId> managed = DesktopWindows::managedStacking();
    QCOMPARE(managed.size(), 1);
    m_window = managed.first();
}

bool DesktopDialogsJourney::windowHasTheKeyboard()
{
    return m_program->activateWindow()
           && TestLimits::waitFor([&] { return DesktopWindows::keyboardFocus() == m_window; });
}

WId DesktopDialogsJourney::shownDialog(const QString &qaid)
{
    WId dialog = 0;
    if (!TestLimits::waitFor([&] { return (dialog = modalWindow()) != 0; })) {
        qWarning("No modal dialog showed");
        return 0;
    }
    const QString oid = m_program->find(qaid);
    if (oid.isEmpty() || !TestLimits::waitFor([&] {
            return m_program->objectProperties(oid).value(QStringLiteral("isActiveWindow")).toBool();
        })) {
        qWarning("The dialog %s did not take the keyboard", qPrintable(qaid));
        return 0;
    }
    return dialog;
}

void DesktopDialogsJourney::clickBesideThenEscape(WId dialog)
{
    QCOMPARE(DesktopWindows::transientParentOf(dialog), m_window);
    const QRect window = DesktopWindows::screenRect(m_window);
    const QRect shown = DesktopWindows::screenRect(dialog);
    const QPoint beside(window.left() + 20, window.center().y());
    QVERIFY2(window.contains(beside) && !shown.contains(beside), qPrintable(rectText(shown)));
    DesktopWindows::click(beside);
    QVERIFY2(DesktopWindows::syncWithWindowManager(journeyStepTimeoutMs), "the window manager did not answer");
    QCOMPARE(DesktopWindows::managedStacking().last(), dialog);
    // The window manager gave the keyboard to the window clicked; the program hands it back to the dialog
    // once it hears of that, and a key pressed before then reaches the blocked window, which drops it.
    BRELVO_TRY_COMPARE(DesktopWindows::keyboardFocus(), dialog);

    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Escape")));
    BRELVO_TRY_COMPARE(modalWindow(), WId(0));
    BRELVO_TRY_VERIFY(m_program->modalClassName(0).isEmpty());
}

void DesktopDialogsJourney::exportSettingsOpenInPlaceOverTheWindow_data()
{
    QTest::addColumn<QString>("keys");
    // The window manager framed some openings of the dialog before the program knew where it stood:
    // each way in is taken twice.
    for (int opening = 1; opening <= 2; ++opening) {
        QTest::addRow("export settings %d", opening) << QStringLiteral("Ctrl+Shift+E");
        QTest::addRow("first export %d", opening) << QStringLiteral("Ctrl+E");
    }
}

// The settings open over the window, their format list opens under its field, and changing the format,
// which changes the rows shown and so the dialog's height, leaves the dialog where it is.
void DesktopDialogsJourney::exportSettingsOpenInPlaceOverTheWindow()
{
    QFETCH(QString, keys);
    showEditPage();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(windowHasTheKeyboard());
    QVERIFY(DesktopWindows::pressKeys(keys));
    const WId dialog = shownDialog(QStringLiteral("export-settings"));
    QVERIFY(dialog);
    const QRect placed = DesktopWindows::screenRect(dialog);

    // The format field has the keyboard as the dialog opens; Return opens its list.
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Return")));
    QList<WId> menus;
    BRELVO_TRY_VERIFY(!(menus = DesktopWindows::shownMenus()).isEmpty());
    const QRect list = DesktopWindows::screenRect(menus.last());
    QVERIFY2(placed.contains(list.topLeft()),
             qPrintable(QStringLiteral("the list opened %1, away from the dialog %2").arg(rectText(list), rectText(placed))));
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Escape")));
    BRELVO_TRY_VERIFY(DesktopWindows::shownMenus().isEmpty());

    // JPEG to TIFF: other rows, another height.
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Down")));
    BRELVO_TRY_VERIFY(DesktopWindows::screenRect(dialog).height() != placed.height());
    QCOMPARE(DesktopWindows::screenRect(dialog).topLeft(), placed.topLeft());

    clickBesideThenEscape(dialog);
}

// The question about unsaved changes, asked as the user goes home, stays over the window when the user
// clicks the window, and Escape reaches it: the project stays open.
void DesktopDialogsJourney::unsavedChangesQuestionStaysOverTheWindow()
{
    showEditPage();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_program->goHome().contains(QStringLiteral("Do you want to save your project first?")));
    const WId question = shownDialog(QStringLiteral("message-dialog"));
    QVERIFY(question);
    clickBesideThenEscape(question);
    QCOMPARE(m_program->currentPage(), 1);
}

// A case that failed may leave its dialog up: it is closed through its close button, which the program
// takes from its automation whatever the window manager does with the keys.
void DesktopDialogsJourney::cleanup()
{
    if (m_program->modalClassName(0).isEmpty())
        return;
    // An open list takes every click and key.
    if (!DesktopWindows::shownMenus().isEmpty())
        DesktopWindows::pressKeys(QStringLiteral("Escape"));
    BRELVO_TRY_VERIFY(DesktopWindows::shownMenus().isEmpty());
    for (const char *close : {"export-settings__close", "message-dialog__close"}) {
        const QString button = m_program->find(QString::fromLatin1(close), 0);
        if (!button.isEmpty())
            m_program->clickObject(button);
    }
    BRELVO_TRY_VERIFY(m_program->modalClassName(0).isEmpty());
}

BRELVO_TEST_MAIN_UNDER_WINDOW_MANAGER(QApplication, DesktopDialogsJourney)
#include "tst_desktopdialogsjourney.moc"
