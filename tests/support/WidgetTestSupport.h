#pragma once

#include "tests/support/TestLimits.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <functional>
#include <memory>
#include <utility>

// Helpers for tests of widgets that open popups or need keyboard focus. Header-only: only tests
// that link the widgets library have QtWidgets.
namespace TestSupport {

// Acts once on a window that opens later, from a timer inside the window's own event loop, as a user
// acts on a menu or a modal dialog while the call that opened it still runs. The action usually works
// on the locals of the function that armed it, so the waiter is disarmed when it goes out of scope
// there, also when that function fails or returns early: keep it in a local of that function for as
// long as the window may open. A window the action leaves open is ended once the test's time for waiting
// is up (so that a failing test cannot hang in the window's event loop; an action may wait as long
// itself) or when the waiter goes, whichever comes first; nothing of a waiter is left to meet a later
// window, or a later opening of the same one.
class [[nodiscard]] WindowWaiter
{
public:
    // Polls `opened` until it gives a window and runs `action` on it. `end`, when given, ends the
    // window if it is still open when the test's time for waiting is up or when the waiter goes.
    WindowWaiter(std::function<QWidget *()> opened, std::function<void(QWidget *)> action,
                 std::function<void(QWidget *)> end = {})
        : m_state(std::make_unique<State>())
    {
        m_state->end = std::move(end);
        m_state->poll.setInterval(10);
        m_state->limit.setSingleShot(true);
        // The state is captured rather than `this`, so a waiter can be moved into the caller's local.
        QObject::connect(&m_state->poll, &QTimer::timeout,
                         [state = m_state.get(), opened = std::move(opened), action = std::move(action)] {
                             QWidget *window = opened();
                             if (!window)
                                 return;
                             state->poll.stop();
                             state->window = window;
                             if (state->end) {
                                 QObject::connect(&state->limit, &QTimer::timeout, window, [state] { state->endWindow(); });
                                 state->limit.start(TestLimits::waitMs());
                             }
                             action(window);
                         });
        m_state->poll.start();
    }
    ~WindowWaiter()
    {
        if (m_state)
            m_state->endWindow();
    }
    WindowWaiter(WindowWaiter &&) = default;
    WindowWaiter &operator=(WindowWaiter &&other)
    {
        WindowWaiter gone(std::move(*this));
        m_state = std::move(other.m_state);
        return *this;
    }

private:
    struct State
    {
        QTimer poll;
        QTimer limit;
        QPointer<QWidget> window;
        std::function<void(QWidget *)> end;

        void endWindow()
        {
            limit.stop();
            if (end && window && window->isVisible())
                end(window);
        }
    };
    std::unique_ptr<State> m_state;
};

// Runs `action` on the next popup that opens. A popup the action leaves open is closed.
inline WindowWaiter whenPopupOpens(std::function<void(QWidget *)> action)
{
    return WindowWaiter([] { return QApplication::activePopupWidget(); }, std::move(action),
                        [](QWidget *popup) { popup->close(); });
}

// Runs `action` on the next modal dialog of type T once it is shown (a question box may be queued and
// shown later, so the waiter waits for it rather than expecting it at once). A dialog the action
// leaves open is rejected.
template <typename T>
inline WindowWaiter whenModalOpens(std::function<void(T *)> action)
{
    return WindowWaiter(
        []() -> QWidget * {
            auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible() ? dialog : nullptr;
        },
        [action = std::move(action)](QWidget *dialog) { action(static_cast<T *>(dialog)); },
        [](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
}

// The helpers below wait for the window system and the widgets as long as the test may still wait: only a
// failing test waits that long, so they hold on a loaded machine.

// Waits until `window` is the window the keyboard reaches, the application's active window, activating it
// when it is not. QTest::qWaitForWindowActive also counts a dialog active while only its parent window
// is, and a window becomes active again only some time after a popup's menu closed: focus given before
// then reaches a widget only with the window's activation, as for a user coming back to the window,
// which leaves a number field read-only, and the keys typed into it are lost.
inline bool waitUntilActive(QWidget *window)
{
    if (!window->isActiveWindow())
        window->activateWindow();
    return TestLimits::waitFor([window] { return window->isActiveWindow(); });
}

// Presses the key where the keyboard is, as a user does; false, sending nothing, when no widget has the
// keyboard (QTest ends the whole test program on a key sent to no widget).
inline bool pressInFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    if (focus)
        QTest::keyClick(focus, key, modifiers);
    return focus != nullptr;
}

// Types the text where the keyboard is; false, typing nothing, when no widget has the keyboard.
inline bool typeInFocus(const QString &text)
{
    QWidget *focus = QApplication::focusWidget();
    if (focus)
        QTest::keyClicks(focus, text);
    return focus != nullptr;
}

// Whether the screen shows the colour at the point (in pixels of a screen at ratio 1): a window shown
// there has drawn itself once the window system shows its colour.
inline bool screenShows(const QPoint &at, const QColor &colour)
{
    QScreen *screen = QGuiApplication::screenAt(at);
    return screen && screen->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0) == colour;
}

// Shows `window` and waits until it is the active window.
inline void showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    QVERIFY(TestLimits::waitForWindowActive(window));
    QVERIFY(waitUntilActive(window));
}

// Shows `window`, waits until it is active and gives `focus` the keyboard focus.
inline void showFocused(QWidget *window, QWidget *focus)
{
    showActive(window);
    if (QTest::currentTestFailed())
        return;
    focus->setFocus(Qt::OtherFocusReason);
    BRELVO_TRY_VERIFY(focus->hasFocus());
}

// Whether the number field's text editor holds the keyboard and is being edited with its whole text
// selected: the next key typed replaces the value. A number field at rest is read-only. Says what it
// found when it is not.
inline bool readyToReplace(QLineEdit *edit, bool explain = false)
{
    const bool ready = edit->hasFocus() && !edit->isReadOnly() && edit->selectedText() == edit->text();
    if (!ready && explain)
        qWarning("The field is not ready for typing: its window %s active, it %s the keyboard, is %s, and %s of \"%s\" is selected",
                 edit->window()->isActiveWindow() ? "is" : "is not", edit->hasFocus() ? "holds" : "does not hold",
                 edit->isReadOnly() ? "read-only" : "editable", qPrintable(edit->selectedText()), qPrintable(edit->text()));
    return ready;
}

// Gives the number field the keyboard as Tab does, once its window is active, and waits until its
// text editor is ready for the value to be typed over: false when it does not get there.
inline bool focusToReplace(QAbstractSpinBox *field)
{
    auto *edit = field->findChild<QLineEdit *>();
    if (!edit)
        return false;
    if (!waitUntilActive(field->window()))
        return readyToReplace(edit, true);
    // Focus that the field holds already brings no new focus event, so it is taken away first.
    if (field->hasFocus())
        field->clearFocus();
    field->setFocus(Qt::OtherFocusReason);
    return TestLimits::waitFor([edit] { return readyToReplace(edit); }) || readyToReplace(edit, true);
}

// Clicks into the number field's text editor, once its window is active and the editor is laid out
// there (a field just made is sized only when its layout next runs), as a user does to type into it, and
// waits until it is ready for the value to be typed over: false when it does not get there. A field
// that holds the keyboard already is left first, as the click would only place the cursor.
inline bool clickToReplace(QLineEdit *edit)
{
    if (!waitUntilActive(edit->window()))
        return readyToReplace(edit, true);
    if (!TestLimits::waitFor([edit] { return edit->isVisible() && !edit->rect().isEmpty(); })) {
        qWarning("The field is not on screen to be clicked: %d x %d pixels", edit->width(), edit->height());
        return false;
    }
    if (edit->hasFocus())
        QApplication::focusWidget()->clearFocus();
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
    return TestLimits::waitFor([edit] { return readyToReplace(edit); }) || readyToReplace(edit, true);
}

} // namespace TestSupport
