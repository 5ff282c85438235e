// The popups a user opens with a click in the edit page's panels, on the desktops users run: the transform
// panel's position origin picker, its list of blend modes and a solid layer's colour picker. Each opens with
// the keys, Escape closes it and the keys are back in the window; the colour picker opens whole on the
// screen, with all the window manager keeps about it. The program runs on an X server of the test's own
// under openbox, Plasma's KWin, Xfce's xfwm4 and GNOME's metacity, each started before the program as a
// session starts it, at screen ratios 1 and 2; the mouse and the keys go through the server, as a user's do.
#include "tests/journeys/ProgramSession.h"
#include "tests/journeys/SharedProgramJourney.h"
#include "tests/support/DesktopWindows.h"
#include "tests/support/TestDesktops.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QX11Info>
#include <QtTest>

namespace {

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

} // namespace

class PopupsJourney : public SharedProgramJourney
{
    Q_OBJECT

public:
    PopupsJourney()
        : SharedProgramJourney(QStringLiteral("popups"))
    {
    }

private slots:
    void popupClosesOnEscape_data();
    void popupClosesOnEscape();
    void colourPickerOpensWhollyOnTheScreen();
    void cleanup();

private:
    // Shows the edit page of a new project with a text layer under a solid one, once, and notes the
    // program's window.
    void showEditPage();
    // Selects the layer of the layer list's row (0 the top one) and waits until the panels show it, with the
    // keys in the window.
    void selectLayer(int row);
    bool keysInTheWindow();
    // Where the shown widget whose object path ends so and which is of that class is on the screen; empty
    // when none shows.
    QRect shownWidgetOnScreen(const QString &pathEnd, const QString &className);
    // Clicks the shown widget whose object path ends so: the native window of the program's window that
    // shows then, or 0 when none does and a menu or list opened instead.
    WId clickToOpen(const QString &pathEnd, const QString &className, bool *menuOpened);

    WId m_window = 0;
    QString m_windowOid;
};

void PopupsJourney::showEditPage()
{
    if (m_window)
        return;
    QVERIFY(m_program->newProjectFromTemplate(QStringLiteral("Empty document")));
    QVERIFY(m_program->click(QStringLiteral("edit-page__add-text-layer")));
    QVERIFY(m_program->click(QStringLiteral("edit-page__add-solid-layer")));
    BRELVO_TRY_COMPARE(m_program->documentJson().value(QStringLiteral("layers")).toArray().size(), 2);
    QVERIFY(m_program->waitForRenderIdle());
    // (xfwm4 states no stacking until its stack first changes.)
    const QList<WId> shown = DesktopWindows::managedWindows();
    QCOMPARE(shown.size(), 1);
    m_window = shown.first();
    m_windowOid = m_program->findPath(QStringLiteral("MainWindow"));
    QVERIFY(!m_windowOid.isEmpty());
}

void PopupsJourney::selectLayer(int row)
{
    QVERIFY(m_program->clickViewItem(QStringLiteral("edit-page__layer-list"), row));
    // The list shows the top layer first, the document keeps the bottom one first.
    BRELVO_TRY_VERIFY([&] {
        const QJsonArray layers = m_program->documentJson().value(QStringLiteral("layers")).toArray();
        return layers.at(layers.size() - 1 - row).toObject().value(QStringLiteral("selected")).toBool();
    }());
    QVERIFY(m_program->waitForRenderIdle());
    QVERIFY(m_program->activateWindow());
    BRELVO_TRY_VERIFY2(keysInTheWindow(), "the window does not have the keys");
}

bool PopupsJourney::keysInTheWindow()
{
    return m_program->keysSettledIn(m_window)
           && m_program->objectProperties(m_windowOid).value(QStringLiteral("isActiveWindow")).toBool();
}

QRect PopupsJourney::shownWidgetOnScreen(const QString &pathEnd, const QString &className)
{
    QString path;
    m_program->findChildPath(m_windowOid, [&](const QString &widgetPath, const QJsonObject &description) {
        const bool found = widgetPath.endsWith(pathEnd)
                           && description.value(QStringLiteral("classes")).toArray().contains(className)
                           && description.value(QStringLiteral("properties")).toObject().value(QStringLiteral("visible")).toBool();
        if (found)
            path = widgetPath;
        return found;
    });
    const QRect inWindow = path.isEmpty() ? QRect() : m_program->rectInWindow(path);
    if (inWindow.isEmpty())
        return QRect();
    const int ratio = TestDesktops::ratio();
    return QRect(DesktopWindows::screenRect(m_window).topLeft() + inWindow.topLeft() * ratio, inWindow.size() * ratio);
}

WId PopupsJourney::clickToOpen(const QString &pathEnd, const QString &className, bool *menuOpened)
{
    const QRect control = shownWidgetOnScreen(pathEnd, className);
    if (control.isEmpty()) {
        qWarning("No %s shows", qPrintable(pathEnd));
        return 0;
    }
    const QList<WId> before = DesktopWindows::managedWindows();
    DesktopWindows::click(control.center());
    WId opened = 0;
    TestLimits::waitFor([&] {
        for (WId window : DesktopWindows::managedWindows()) {
            if (!before.contains(window) && DesktopWindows::isViewable(window))
                opened = window;
        }
        *menuOpened = !DesktopWindows::shownMenus().isEmpty();
        return opened != 0 || *menuOpened;
    });
    return opened;
}

void PopupsJourney::popupClosesOnEscape_data()
{
    QTest::addColumn<int>("layerRow");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("className");
    QTest::newRow("the position origin picker") << 1 << QStringLiteral("::origin") << QStringLiteral("QPushButton");
    QTest::newRow("the blend modes") << 0 << QStringLiteral("::blendMode") << QStringLiteral("DropdownBox");
    QTest::newRow("the colour picker") << 0 << QStringLiteral("::color") << QStringLiteral("ColorPickerWell");
}

// The user clicks a control of a panel that opens a popup: a window of the program opens with the keys, or a
// list; Escape closes it, and the keys are back in the window.
void PopupsJourney::popupClosesOnEscape()
{
    QFETCH(int, layerRow);
    QFETCH(QString, control);
    QFETCH(QString, className);
    showEditPage();
    if (QTest::currentTestFailed())
        return;
    selectLayer(layerRow);
    if (QTest::currentTestFailed())
        return;
    bool menu = false;
    const WId popup = clickToOpen(control, className, &menu);
    QVERIFY2(popup || menu, "nothing opened");
    if (popup)
        BRELVO_TRY_VERIFY2(m_program->keysSettledIn(popup), "what opened did not take the keys");

    QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Escape")));
    if (popup)
        BRELVO_TRY_VERIFY2(!DesktopWindows::isViewable(popup), "Escape did not close what opened");
    else
        BRELVO_TRY_VERIFY2(DesktopWindows::shownMenus().isEmpty(), "Escape did not close the list");
    BRELVO_TRY_VERIFY2(keysInTheWindow(), "the keys are not back in the window");
}

// A solid layer's colour picker, opened from its well at the right edge of the window, shows whole on the
// screen with all the window manager keeps about it, each time it opens.
void PopupsJourney::colourPickerOpensWhollyOnTheScreen()
{
    showEditPage();
    if (QTest::currentTestFailed())
        return;
    selectLayer(0);
    if (QTest::currentTestFailed())
        return;
    const QRect screen = DesktopWindows::screenRect(WId(QX11Info::appRootWindow()));
    for (int opening = 1; opening <= 2; ++opening) {
        bool menu = false;
        const WId picker = clickToOpen(QStringLiteral("::color"), QStringLiteral("ColorPickerWell"), &menu);
        QVERIFY2(picker, "the colour picker did not open");
        BRELVO_TRY_VERIFY(m_program->handleQueuedEvents() && DesktopWindows::syncWithWindowManager(TestLimits::waitMs())
                          && !DesktopWindows::screenRect(picker).isEmpty());
        // The picker may place itself again once it stands in the window manager's frame.
        QRect frame;
        BRELVO_TRY_VERIFY2(screen.contains(frame = DesktopWindows::frameWindowRect(picker)),
                           qPrintable(QStringLiteral("opening %1: the picker's frame %2 on the screen %3")
                                          .arg(opening).arg(rectText(frame), rectText(screen))));
        QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Escape")));
        BRELVO_TRY_VERIFY2(!DesktopWindows::isViewable(picker), "Escape did not close the picker");
    }
}

// A case that failed may leave a popup open: a list closes with Escape, a window of the program when the
// user clicks the window beside it.
void PopupsJourney::cleanup()
{
    if (!m_window)
        return;
    if (!DesktopWindows::shownMenus().isEmpty())
        DesktopWindows::pressKeys(QStringLiteral("Escape"));
    BRELVO_TRY_VERIFY(DesktopWindows::shownMenus().isEmpty());
    const QRect window = DesktopWindows::screenRect(m_window);
    if (!m_program->keysSettledIn(m_window))
        DesktopWindows::click(QPoint(window.left() + 20, window.center().y()));
    BRELVO_TRY_VERIFY(keysInTheWindow());
}

int main(int argc, char *argv[])
{
    const QStringList desktops{QStringLiteral("openbox-1"),  QStringLiteral("openbox-2"), QStringLiteral("kwin-1"),
                               QStringLiteral("kwin-2"),     QStringLiteral("xfwm4-1"),   QStringLiteral("xfwm4-2"),
                               QStringLiteral("metacity-1"), QStringLiteral("metacity-2")};
    return TestDesktops::run(argc, argv, desktops, [](int count, char **arguments) {
        QApplication app(count, arguments);
        PopupsJourney journey;
        return TestSupport::runTests(&journey, count, arguments);
    });
}

#include "tst_popupsjourney.moc"
