// The program's frameless dialogs are moved by their headers, which stand in for the window frame, on a
// desktop as a user meets it: with a window manager (openbox, KDE Plasma's KWin, and at ratio 1 Xfce's xfwm4
// and GNOME's metacity), which makes the move its own, and without one, where the dialog follows the pointer
// itself; at device-pixel ratios 1 and 2.
// Each desktop is an X server of the test's own, for a run of this program of its own; the pointer
// moves through the server, as a user's does.
#include "tests/support/DesktopWindows.h"
#include "tests/support/TestDesktops.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "ui/shell/MultiImageImportDialog.h"
#include "ui/widgets/DialogFrame.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/TransientWindow.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest/QtTest>

#include <memory>

namespace {

// Counts the mouse presses and releases that reach a window (each reaches it once, however far its
// widgets pass it on), and notes where the window was on the screen as it was asked to close.
class WindowInput : public QObject
{
public:
    explicit WindowInput(QWidget *window)
        : m_window(window)
        , m_native(window->windowHandle())
    {
        window->installEventFilter(this);
        m_native->installEventFilter(this);
    }
    ~WindowInput() override
    {
        m_window->removeEventFilter(this);
        m_native->removeEventFilter(this);
    }
    int presses = 0;
    int releases = 0;
    QRect closedAt;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_native && event->type() == QEvent::MouseButtonPress)
            ++presses;
        if (watched == m_native && event->type() == QEvent::MouseButtonRelease)
            ++releases;
        // Still shown as it is asked to close.
        if (watched == m_window && event->type() == QEvent::Close)
            closedAt = DesktopWindows::screenRect(m_window->winId());
        return false;
    }

private:
    QWidget *m_window;
    QWindow *m_native;
};

// A dialog of each of the program's frames, with the parts a gesture goes for.
struct HeaderDragDialog
{
    std::unique_ptr<QDialog> dialog;
    std::unique_ptr<DialogFrame> frame;
    QWidget *title = nullptr;
    QWidget *closeButton = nullptr;
    // The button that ends the dialog.
    QAbstractButton *finish = nullptr;
};

HeaderDragDialog makeDialog(const QString &kind, QWidget *owner)
{
    HeaderDragDialog made;
    if (kind == QLatin1String("message")) {
        auto *message = new MessageDialog(owner);
        made.dialog.reset(message);
        message->setTitle(QStringLiteral("Move me"));
        message->setMessage(QStringLiteral("A dialog that its header moves."));
        message->setButtons(QDialogButtonBox::Ok);
        made.finish = message->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    } else if (kind == QLatin1String("framed")) {
        made.dialog = std::make_unique<QDialog>(owner);
        made.frame = std::make_unique<DialogFrame>(made.dialog.get(), QStringLiteral("Move me"), new QVBoxLayout);
        made.frame->contents->layout()->addWidget(new QLabel(QStringLiteral("A dialog that its header moves.")));
        made.finish = made.frame->addFooterButton(QStringLiteral("ok"), QStringLiteral("OK"), true);
        QObject::connect(made.finish, &QAbstractButton::clicked, made.dialog.get(), &QDialog::accept);
    } else {
        made.dialog = std::make_unique<MultiImageImportDialog>(
            QStringList{QStringLiteral("one.png"), QStringLiteral("two.png")}, nullptr, owner);
        made.finish = made.dialog->findChild<QPushButton *>(QStringLiteral("singleLayerButton"));
    }
    made.title = made.dialog->findChild<QLabel *>(QStringLiteral("title"));
    made.closeButton = made.dialog->findChild<QPushButton *>(QStringLiteral("closeButton"));
    TransientWindow::makeWindowModal(made.dialog.get());
    return made;
}

} // namespace

class TestHeaderDrag : public QObject
{
    Q_OBJECT

public:
    explicit TestHeaderDrag(bool windowManager)
        : m_windowManager(windowManager)
    {
    }

private slots:
    void initTestCase();
    void gestureOnTheHeader_data();
    void gestureOnTheHeader();
    void cleanup();

private:
    // Whether the window manager has handled all it was sent so far; true where none runs.
    bool windowManagerDone() const
    {
        return !m_windowManager || DesktopWindows::syncWithWindowManager(TestLimits::waitMs());
    }

    const bool m_windowManager;
    std::unique_ptr<QWidget> m_owner;
};

void TestHeaderDrag::initTestCase()
{
    m_owner = std::make_unique<QWidget>();
    m_owner->setGeometry(100, 100, 1000, 700);
    m_owner->show();
    QVERIFY(TestLimits::waitForWindowExposed(m_owner.get()));
}

void TestHeaderDrag::gestureOnTheHeader_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("moves");
    QTest::newRow("message dialog, drag on the title") << "message" << "drag title" << true;
    QTest::newRow("framed dialog, drag beside the title") << "framed" << "drag beside title" << true;
    QTest::newRow("import dialog, drag on the title") << "import" << "drag title" << true;
    QTest::newRow("message dialog, drag from the close button") << "message" << "drag close button" << false;
    QTest::newRow("message dialog, double click on the title") << "message" << "double click" << false;
    QTest::newRow("message dialog, click on the title") << "message" << "click" << false;
}

// A drag on the header moves the dialog by as much as the pointer went, and a click or a double click,
// quick as it is, leaves it where it is; either way the dialog stays open and takes the click on its button
// after, or after a click the first key, Escape, which no window manager's move takes for its own. A drag
// that starts on the close button moves nothing: the button takes it.
void TestHeaderDrag::gestureOnTheHeader()
{
    QFETCH(QString, kind);
    QFETCH(QString, gesture);
    QFETCH(bool, moves);
    HeaderDragDialog made = makeDialog(kind, m_owner.get());
    QDialog *dialog = made.dialog.get();
    QVERIFY(made.title && made.finish);
    dialog->show();
    // Exposed once the window manager, where one runs, has placed and mapped it.
    QVERIFY(TestLimits::waitForWindowExposed(dialog));
    const qreal ratio = dialog->devicePixelRatioF();
    const QRect placed = DesktopWindows::screenRect(dialog->winId());
    const auto onScreen = [&](const QRect &shown, QWidget *widget, const QPoint &point) {
        return shown.topLeft() + widget->mapTo(dialog, point) * ratio;
    };

    QPoint start = onScreen(placed, made.title, made.title->rect().center());
    if (gesture == QLatin1String("drag beside title")) {
        QWidget *header = made.title->parentWidget();
        const int between = (made.title->geometry().right() + made.closeButton->geometry().left()) / 2;
        start = onScreen(placed, header, QPoint(between, header->height() / 2));
    } else if (gesture == QLatin1String("drag close button")) {
        QVERIFY(made.closeButton);
        start = onScreen(placed, made.closeButton, made.closeButton->rect().center());
    }
    const QPoint drag = QPoint(130, 70) * ratio;
    const WindowInput input(dialog);
    const bool click = gesture == QLatin1String("click");
    if (click || gesture == QLatin1String("double click")) {
        // The clicks reach the server before the program has handled the first press.
        DesktopWindows::click(start);
        if (!click)
            DesktopWindows::click(start);
        BRELVO_TRY_COMPARE(input.releases, click ? 1 : 2);
    } else {
        DesktopWindows::press(start);
        // The pointer moves once the program has handed the press on and the window manager, where one
        // runs, has taken the pointer for the move.
        BRELVO_TRY_COMPARE(input.presses, 1);
        QVERIFY(windowManagerDone());
        DesktopWindows::moveTo(start + drag / 2);
        DesktopWindows::moveTo(start + drag);
        DesktopWindows::release();
        if (gesture == QLatin1String("drag close button")) {
            // The close button closes the dialog as the pointer leaves it, as its release does.
            BRELVO_TRY_VERIFY(!dialog->isVisible());
            QCOMPARE(input.closedAt, placed);
            return;
        }
        // A window manager that moves the window takes the release itself.
        if (!m_windowManager)
            BRELVO_TRY_COMPARE(input.releases, 1);
    }
    QVERIFY(windowManagerDone());
    const QPoint expected = placed.topLeft() + (moves ? drag : QPoint());
    QCOMPARE(DesktopWindows::screenRect(dialog->winId()).topLeft(), expected);
    QVERIFY(dialog->isVisible());

    // The dialog takes the click on its button, or the key, after: no part of the gesture holds the pointer
    // or the keys.
    if (click)
        QVERIFY(DesktopWindows::pressKeys(QStringLiteral("Escape")));
    else
        DesktopWindows::click(onScreen(QRect(expected, placed.size()), made.finish, made.finish->rect().center()));
    BRELVO_TRY_VERIFY(!dialog->isVisible());
}

// A case that failed halfway through a drag lets the button go, so that the next case starts with none held.
void TestHeaderDrag::cleanup()
{
    if (QTest::currentTestFailed())
        DesktopWindows::release();
}

int main(int argc, char *argv[])
{
    const QStringList desktops{QStringLiteral("none-1"),    QStringLiteral("none-2"), QStringLiteral("openbox-1"),
                               QStringLiteral("openbox-2"), QStringLiteral("kwin-1"), QStringLiteral("kwin-2"),
                               QStringLiteral("xfwm4-1"),   QStringLiteral("metacity-1")};
    return TestDesktops::run(argc, argv, desktops, [](int count, char **arguments) {
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
        QApplication app(count, arguments);
        TestHeaderDrag test(TestDesktops::windowManager() != QLatin1String("none"));
        return TestSupport::runTests(&test, count, arguments);
    });
}

#include "tst_headerdrag.moc"
