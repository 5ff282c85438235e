// The program's dialogs and opened projects on the desktops users run, where a window manager frames,
// places and stacks the windows and decides which of them the keys reach: a user opens a dialog with the
// keyboard, opens its lists, changes what it shows, clicks the window beside it and goes on with the keys;
// and opens a project every way there is, with the keys ready in the window when it shows. The program
// runs on an X server of the test's own, under openbox and Plasma's KWin (each started before the program,
// as a session starts it) and on a bare server, at screen ratios 1 and 2; the mouse and the keys go
// through the server, as a user's do.
#include "project/AssetManager.h"
#include "project/ImageLayer.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/TextLayer.h"
#include "tests/journeys/ProgramSession.h"
#include "tests/journeys/SharedProgramJourney.h"
#include "tests/support/DesktopWindows.h"
#include "tests/support/TestDesktops.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QJsonArray>
#include <QtTest>

namespace {

// The top one of the windows the window manager holds modal that show; 0 while none shows. (KWin may
// list a window it let go of among those it manages until its stack next changes.)
WId modalWindow()
{
    const QList<WId> stacking = DesktopWindows::managedStacking();
    for (auto window = stacking.crbegin(); window != stacking.crend(); ++window) {
        if (DesktopWindows::isModal(*window) && DesktopWindows::isViewable(*window))
            return *window;
    }
    return 0;
}

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

bool underWindowManager()
{
    return TestDesktops::windowManager() != QLatin1String("none");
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
    void questionAndSettingsStayOverTheWindow_data();
    void questionAndSettingsStayOverTheWindow();
    void dialogMovesByItsHeader();
    void openedProjectHasTheKeys_data();
    void openedProjectHasTheKeys();
    void colourPickerOpensBelowItsWell();
    void cleanup();

private:
    // Shows the edit page of a new project with one layer, once, and notes the program's window.
    void showEditPage();
    // Makes the program's window the one that the keys reach, as a click into it would.
    bool windowHasTheKeyboard();
    // Whether the keys reach the program's window: the server gives them to it and the program holds it
    // active.
    bool keysInTheWindow();
    // Waits for the dialog to show with the keyboard in it: the dialog's native window, or 0 when it
    // does not.
    WId shownDialog(const QString &qaid);
    // Return, given to Export settings' format field, opens its list with its corner inside the dialog's
    // place on the screen; Escape closes the list.
    void formatListOpensInside(const QRect &dialog);
    // The native window of the dialog on top, also without a window manager; 0 while none shows.
    WId topDialog();
    // The dialog names the program's window as its transient parent, and a click into the window beside
    // the dialog leaves the dialog on top and the keys in it: Escape closes it, and the window's shortcuts
    // work again at once.
    void clickBesideThenEscape(WId dialog);
    // Ctrl+Shift+E opens the export settings, which take the keys, and Escape closes them: the keys are
    // back in the window.
    void shortcutReachesTheWindow();
    // The projects the opening cases open, written once.
    void writeProjects();
    // Where the widget at the object path is on the screen, from its place in the program's window and
    // where the server holds that window, whatever the program holds of it; empty when it is not found.
    QRect widgetScreenRect(const QString &path);

    WId m_window = 0;
    QString m_windowOid;
    QString m_picture;
    QString m_missing;
    QString m_moved;
    QString m_fonts;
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
    const QList<WId> shown = underWindowManager() ? DesktopWindows::managedStacking() : DesktopWindows::shownWindows();
    QCOMPARE(shown.size(), 1);
    m_window = shown.first();
    m_windowOid = m_program->findPath(QStringLiteral("MainWindow"));
    QVERIFY(!m_windowOid.isEmpty());
}

bool DesktopDialogsJourney::windowHasTheKeyboard()
{
    return m_program->activateWindow() && TestLimits::waitFor([&] { return keysInTheWindow(); });
}

bool DesktopDialogsJourney::keysInTheWindow()
{
    return m_program->keysSettledIn(m_window) && m_program->objectProperties(m_windowOid).value(QStringLiteral("isActiveWindow")).toBool();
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
            return m_program->keysSettledIn(dialog) && m_program->objectProperties(oid).value(QStringLiteral("isActiveWindow")).toBool();
        })) {
        qWarning("The dialog %s did not take the keyboard", qPrintable(qaid));
        return 0;
    }
    return dialog;
}

WId DesktopDialogsJourney::topDialog()
{
    if (underWindowManager())
        return modalWindow();
    const QList<WId> shown = DesktopWindows::shownWindows();
    return shown.isEmpty() || shown.last() == m_window ? 0 : shown.last();
}

void DesktopDialogsJourney::formatListOpensInside(const QRect &dialog)
{
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Return")));
    QList<WId> menus;
    BRELVO_TRY_VERIFY(!(menus = DesktopWindows::shownMenus()).isEmpty());
    const QRect list = DesktopWindows::screenRect(menus.last());
    QVERIFY2(dialog.contains(list.topLeft()),
             qPrintable(QStringLiteral("the list opened %1, away from the dialog %2").arg(rectText(list), rectText(dialog))));
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Escape")));
    BRELVO_TRY_VERIFY(DesktopWindows::shownMenus().isEmpty());
}

void DesktopDialogsJourney::clickBesideThenEscape(WId dialog)
{
    QCOMPARE(DesktopWindows::transientParentOf(dialog), m_window);
    const QRect window = DesktopWindows::screenRect(m_window);
    const QRect shown = DesktopWindows::screenRect(dialog);
    const QPoint beside(window.left() + 20, window.center().y());
    QVERIFY2(window.contains(beside) && !shown.contains(beside), qPrintable(rectText(shown)));
    DesktopWindows::click(beside);
    QVERIFY2(DesktopWindows::syncWithWindowManager(TestLimits::waitMs()), "the window manager did not answer");
    QCOMPARE(DesktopWindows::managedStacking().last(), dialog);
    // The window manager gives the keyboard to the window clicked; the program hands it back to the
    // dialog once it hears of that, and a key pressed before then reaches the blocked window, which drops
    // it.
    BRELVO_TRY_VERIFY2(m_program->keysSettledIn(dialog), "the keys are not in the dialog");

    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Escape")));
    BRELVO_TRY_VERIFY2(!DesktopWindows::isViewable(dialog), "Escape did not close the dialog");
    BRELVO_TRY_VERIFY(m_program->modalClassName(0).isEmpty());
    shortcutReachesTheWindow();
}

void DesktopDialogsJourney::shortcutReachesTheWindow()
{
    BRELVO_TRY_VERIFY2(keysInTheWindow(), "the keys are not back in the window");
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Ctrl+Shift+E")));
    QVERIFY(shownDialog(QStringLiteral("export-settings")));
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Escape")));
    BRELVO_TRY_VERIFY(m_program->modalClassName(0).isEmpty());
    BRELVO_TRY_VERIFY2(keysInTheWindow(), "the keys are not back in the window");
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
    if (!underWindowManager())
        QSKIP("Without a window manager nothing frames, stacks or places the dialog.");
    QFETCH(QString, keys);
    showEditPage();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(windowHasTheKeyboard());
    QVERIFY(DesktopWindows::pressKeys(keys));
    const WId dialog = shownDialog(QStringLiteral("export-settings"));
    QVERIFY(dialog);
    const QRect placed = DesktopWindows::screenRect(dialog);

    // The format field has the keyboard as the dialog opens.
    formatListOpensInside(placed);
    if (QTest::currentTestFailed())
        return;

    // JPEG to TIFF: other rows, another height.
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Down")));
    BRELVO_TRY_VERIFY(DesktopWindows::screenRect(dialog).height() != placed.height());
    QCOMPARE(DesktopWindows::screenRect(dialog).topLeft(), placed.topLeft());

    clickBesideThenEscape(dialog);
}

void DesktopDialogsJourney::questionAndSettingsStayOverTheWindow_data()
{
    QTest::addColumn<QString>("opened");
    QTest::newRow("unsaved changes question") << QStringLiteral("question");
    QTest::newRow("settings") << QStringLiteral("settings");
}

// The question about unsaved changes, asked as the user goes home, and the settings stay over the window
// when the user clicks the window, and Escape reaches them: the project stays open.
void DesktopDialogsJourney::questionAndSettingsStayOverTheWindow()
{
    if (!underWindowManager())
        QSKIP("Without a window manager nothing frames, stacks or places the dialog.");
    QFETCH(QString, opened);
    showEditPage();
    if (QTest::currentTestFailed())
        return;
    WId dialog = 0;
    if (opened == QLatin1String("question")) {
        QVERIFY(m_program->goHome().contains(QStringLiteral("Do you want to save your project first?")));
        dialog = shownDialog(QStringLiteral("message-dialog"));
    } else {
        QVERIFY(windowHasTheKeyboard());
        QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Ctrl+Comma")));
        dialog = shownDialog(QStringLiteral("home-page__settings-window"));
    }
    QVERIFY(dialog);
    clickBesideThenEscape(dialog);
    QCOMPARE(m_program->currentPage(), 1);
}

// A drag on Export settings' title row, as a user makes it, moves the dialog by as much as the pointer
// went, through the window manager's own move: its list then opens under its field at the new place, and
// the keys stay with it.
void DesktopDialogsJourney::dialogMovesByItsHeader()
{
    if (!underWindowManager())
        QSKIP("Without a window manager the dialog follows the pointer itself, which the header drag's own test sees.");
    showEditPage();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(windowHasTheKeyboard());
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Ctrl+Shift+E")));
    const WId dialog = shownDialog(QStringLiteral("export-settings"));
    QVERIFY(dialog);
    const QRect placed = DesktopWindows::screenRect(dialog);
    const int ratio = TestDesktops::ratio();
    // On the title's row, a third of the way across, away from the close button at its end.
    const QPoint start = placed.topLeft() + QPoint(placed.width() / 3, 12 * ratio);
    const QPoint drag = QPoint(130, 70) * ratio;
    const auto handled = [&] {
        return m_program->handleQueuedEvents() && DesktopWindows::syncWithWindowManager(TestLimits::waitMs());
    };
    DesktopWindows::press(start);
    QVERIFY2(handled(), "the program or the window manager did not answer");
    DesktopWindows::moveTo(start + drag / 2);
    DesktopWindows::moveTo(start + drag);
    DesktopWindows::release();
    QVERIFY2(handled(), "the program or the window manager did not answer");
    BRELVO_TRY_COMPARE(DesktopWindows::screenRect(dialog).topLeft(), placed.topLeft() + drag);
    const QRect moved = DesktopWindows::screenRect(dialog);

    BRELVO_TRY_VERIFY2(m_program->keysSettledIn(dialog), "the keys are not in the dialog");
    formatListOpensInside(moved);
    if (QTest::currentTestFailed())
        return;
    clickBesideThenEscape(dialog);
}

void DesktopDialogsJourney::writeProjects()
{
    if (!m_picture.isEmpty())
        return;
    const QString folder = m_home + QStringLiteral("/projects");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/moved")));
    const QString picturePng = folder + QStringLiteral("/picture.png");
    const QString missingPng = folder + QStringLiteral("/missing.png");
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QVERIFY(image.save(picturePng) && image.save(missingPng));
    // One image layer: its picture loads as the project opens, behind a box that comes and goes at once.
    const auto saveWithPicture = [](const QString &png, const QString &path) {
        Project::Project project(QSize(320, 240));
        project.addLayer(new Project::ImageLayer(project.assetManager().lock()->assetForFile(png), &project), 0);
        return Project::ProjectFile::save(project, path, {});
    };
    m_picture = folder + QStringLiteral("/picture.brelvo");
    m_missing = folder + QStringLiteral("/missing.brelvo");
    QVERIFY(saveWithPicture(picturePng, m_picture) && saveWithPicture(missingPng, m_missing));
    m_moved = folder + QStringLiteral("/moved/missing.png");
    QVERIFY(QFile::rename(missingPng, m_moved));
    m_fonts = folder + QStringLiteral("/fonts.brelvo");
    Project::Project project(QSize(320, 240));
    project.addLayer(new Project::TextLayer(QStringLiteral("Caption"), QFont(QStringLiteral("No Such Font"), 20), &project), 0);
    QVERIFY(Project::ProjectFile::save(project, m_fonts, {}));
}

void DesktopDialogsJourney::openedProjectHasTheKeys_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("holder");
    // In this order: the card opens the project opened last. The card's double click leaves the pointer
    // where the canvas shows, and the canvas takes the keys from the pointer over it.
    const QString tool = QStringLiteral("::selectModeButton");
    QTest::newRow("Ctrl+O on the home page") << QStringLiteral("keys") << QString() << tool;
    QTest::newRow("the home page's Open") << QStringLiteral("button") << QString() << tool;
    QTest::newRow("its card") << QStringLiteral("card") << QString() << QStringLiteral("::Hud:_:View");
    QTest::newRow("Ctrl+O over another project") << QStringLiteral("over") << QString() << tool;
    QTest::newRow("the picture relinked") << QStringLiteral("keys") << QStringLiteral("relink") << tool;
    QTest::newRow("the relink cancelled") << QStringLiteral("keys") << QStringLiteral("cancel relink") << tool;
    QTest::newRow("the missing fonts told") << QStringLiteral("keys") << QStringLiteral("fonts") << tool;
}

// However a project is opened, and whatever the program asked on the way, the window has the keys once
// the project shows: its first tool holds them, or the canvas under the pointer, and Tab goes on from there.
void DesktopDialogsJourney::openedProjectHasTheKeys()
{
    QFETCH(QString, way);
    QFETCH(QString, dialog);
    QFETCH(QString, holder);
    showEditPage();
    writeProjects();
    if (QTest::currentTestFailed())
        return;
    // Home, the project's changes dropped.
    if (m_program->currentPage() == 1)
        QVERIFY(m_program->goHome().isEmpty() || m_program->answerMessageBox(QStringLiteral("No")));
    BRELVO_TRY_COMPARE(m_program->currentPage(), 0);
    if (way == QLatin1String("over"))
        QVERIFY(m_program->newProjectFromTemplate(QStringLiteral("Empty document")));
    QVERIFY(windowHasTheKeyboard());
    // File names are typed with the pointer resting over the window's side panels: over the canvas, it
    // would give the canvas the keys.
    const QRect window = DesktopWindows::screenRect(m_window);
    const auto typeFileName = [&](const QString &path) {
        DesktopWindows::moveTo(QPoint(window.right() - 10, window.center().y()));
        return m_program->typeIntoFileDialog(path);
    };

    const QString path = dialog == QLatin1String("fonts") ? m_fonts : dialog.isEmpty() ? m_picture : m_missing;
    if (way == QLatin1String("card")) {
        QVERIFY(m_program->openProjectCard(0));
    } else {
        if (way == QLatin1String("button"))
            QVERIFY(m_program->click(QStringLiteral("home-page__project-list__open")));
        else
            QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Ctrl+O")));
        QVERIFY(typeFileName(path));
    }
    if (dialog == QLatin1String("relink")) {
        BRELVO_TRY_COMPARE(m_program->modalClassName(), QStringLiteral("RelinkImageDialog"));
        const QString missing = m_program->findChildPath(QString(), [](const QString &found, const QJsonObject &) {
            return found.endsWith(QStringLiteral("::relinkItemList"));
        });
        QVERIFY(!missing.isEmpty());
        QVERIFY(!m_program->client()
                     .request(QStringLiteral("model_item_action"),
                              {{QStringLiteral("oid"), missing}, {QStringLiteral("row"), 0}, {QStringLiteral("column"), 0},
                               {QStringLiteral("itemaction"), QStringLiteral("doubleclick")},
                               {QStringLiteral("mousebutton"), 1}})
                     .contains(QStringLiteral("errName")));
        QVERIFY(typeFileName(m_moved));
    } else if (!dialog.isEmpty()) {
        BRELVO_TRY_COMPARE(m_program->modalClassName(), dialog == QLatin1String("fonts") ? QStringLiteral("MissingFontsDialog")
                                                                                        : QStringLiteral("RelinkImageDialog"));
        // The keys reach the dialog shown over the opened project.
        WId shown = 0;
        BRELVO_TRY_VERIFY((shown = topDialog()) != 0 && m_program->keysSettledIn(shown));
        QVERIFY(DesktopWindows::pressKeys(dialog == QLatin1String("fonts") ? QStringLiteral("Return") : QStringLiteral("Escape")));
    }
    BRELVO_TRY_COMPARE(m_program->currentPage(), 1);
    QVERIFY(m_program->waitForRenderIdle());
    BRELVO_TRY_VERIFY(m_program->modalClassName(0).isEmpty());
    QVERIFY(m_program->handleQueuedEvents());
    BRELVO_TRY_VERIFY2(keysInTheWindow(), "the opened project's window does not have the keys");
    QVERIFY2(m_program->focusedPath().endsWith(holder), qPrintable(m_program->focusedPath()));
    // The window's focus chain goes on from the tool, or from the canvas, its first entry.
    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Tab")));
    const bool onTool = holder.endsWith(QStringLiteral("::selectModeButton"));
    const QString next = onTool ? QStringLiteral("::viewButton") : QStringLiteral("::homeScreenButton");
    BRELVO_TRY_VERIFY2(m_program->focusedPath().endsWith(next), qPrintable(m_program->focusedPath()));
}

QRect DesktopDialogsJourney::widgetScreenRect(const QString &path)
{
    const QRect inWindow = m_program->rectInWindow(path);
    if (inWindow.isNull())
        return QRect();
    const int ratio = TestDesktops::ratio();
    return QRect(DesktopWindows::screenRect(m_window).topLeft() + inWindow.topLeft() * ratio, inWindow.size() * ratio);
}

// The solid layer's colour picker opens with its frame's top-left corner at the bottom-right corner of
// its well, each time and in every session, so that it never covers the well: the next click on the
// well closes it.
void DesktopDialogsJourney::colourPickerOpensBelowItsWell()
{
    showEditPage();
    if (QTest::currentTestFailed())
        return;
    if (m_program->currentPage() == 1)
        QVERIFY(m_program->goHome().isEmpty() || m_program->answerMessageBox(QStringLiteral("No")));
    QVERIFY(m_program->newProjectFromTemplate(QStringLiteral("Empty document")));
    QVERIFY(m_program->click(QStringLiteral("edit-page__add-solid-layer")));
    QString wellPath;
    BRELVO_TRY_VERIFY(!m_program->findChildPath(m_windowOid, [&](const QString &path, const QJsonObject &description) {
        const QJsonObject properties = description.value(QStringLiteral("properties")).toObject();
        const bool well = path.endsWith(QStringLiteral("::color"))
                          && description.value(QStringLiteral("classes")).toArray().contains(QStringLiteral("ColorPickerWell"))
                          && properties.value(QStringLiteral("visible")).toBool();
        if (well)
            wellPath = path;
        return well;
    }).isEmpty());
    QVERIFY(m_program->waitForRenderIdle());
    const QRect well = widgetScreenRect(wellPath);
    QVERIFY(!well.isEmpty());
    const int ratio = TestDesktops::ratio();
    // The picker's corner goes to the well's last pixel, in the program's pixels: at ratio 2 a window whose
    // frame leaves it at an odd row of the screen stands half a pixel of the program's off it.
    const int expectedTop = well.top() + (well.height() / ratio - 1) * ratio;
    const auto shown = [] { return underWindowManager() ? DesktopWindows::managedStacking() : DesktopWindows::shownWindows(); };
    const QList<WId> before = shown();
    for (int opening = 1; opening <= 3; ++opening) {
        DesktopWindows::click(well.center());
        WId picker = 0;
        BRELVO_TRY_VERIFY((picker = shown().value(before.size())) != 0);
        BRELVO_TRY_VERIFY(m_program->handleQueuedEvents() && !DesktopWindows::screenRect(picker).isEmpty());
        const QRect frame = DesktopWindows::frameRect(picker);
        QVERIFY2(qAbs(frame.top() - expectedTop) < ratio,
                 qPrintable(QStringLiteral("opening %1: the picker's frame %2 against the well %3")
                                .arg(opening).arg(rectText(frame), rectText(well))));
        // The well shows beside the picker: a click on it closes the picker.
        DesktopWindows::click(well.center());
        BRELVO_TRY_COMPARE(shown(), before);
    }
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
    for (const char *close : {"export-settings__close", "message-dialog__close", "settings__close"}) {
        const QString button = m_program->find(QString::fromLatin1(close), 0);
        if (!button.isEmpty())
            m_program->clickObject(button);
    }
    BRELVO_TRY_VERIFY(m_program->modalClassName(0).isEmpty());
}

int main(int argc, char *argv[])
{
    const QStringList desktops{QStringLiteral("openbox-1"), QStringLiteral("openbox-2"), QStringLiteral("kwin-1"),
                               QStringLiteral("kwin-2"), QStringLiteral("none-1"), QStringLiteral("none-2")};
    return TestDesktops::run(argc, argv, desktops, [](int count, char **arguments) {
        QApplication app(count, arguments);
        DesktopDialogsJourney journey;
        return TestSupport::runTests(&journey, count, arguments);
    });
}

#include "tst_desktopdialogsjourney.moc"
