#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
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
// long as the window may open. A window the action leaves open is ended after a time limit (so that a
// failing test cannot hang in the window's event loop) or when the waiter goes, whichever comes first;
// nothing of a waiter is left to meet a later window, or a later opening of the same one.
class [[nodiscard]] WindowWaiter
{
public:
    // Polls `opened` until it gives a window and runs `action` on it. `end`, when given, ends the
    // window if it is still open `limitMs` after the action began or when the waiter goes.
    WindowWaiter(std::function<QWidget *()> opened, std::function<void(QWidget *)> action,
                 std::function<void(QWidget *)> end = {}, int limitMs = 0)
        : m_state(std::make_unique<State>())
    {
        m_state->end = std::move(end);
        m_state->poll.setInterval(10);
        m_state->limit.setSingleShot(true);
        m_state->limit.setInterval(limitMs);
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
                                 state->limit.start();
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

// Runs `action` on the next popup that opens. A popup the action leaves open is closed a second later.
inline WindowWaiter whenPopupOpens(std::function<void(QWidget *)> action)
{
    return WindowWaiter([] { return QApplication::activePopupWidget(); }, std::move(action),
                        [](QWidget *popup) { popup->close(); }, 1000);
}

// Runs `action` on the next modal dialog of type T once it is shown (a question box may be queued and
// shown later, so the waiter waits for it rather than expecting it at once). A dialog the action
// leaves open is rejected after three seconds, or after limitMs for an action that waits for the
// dialog itself (a file dialog listing its folder).
template <typename T>
inline WindowWaiter whenModalOpens(std::function<void(T *)> action, int limitMs = 3000)
{
    return WindowWaiter(
        []() -> QWidget * {
            auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible() ? dialog : nullptr;
        },
        [action = std::move(action)](QWidget *dialog) { action(static_cast<T *>(dialog)); },
        [](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); }, limitMs);
}

// Shows `window` and waits until it is the active window.
inline void showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// Shows `window`, waits until it is active and gives `focus` the keyboard focus.
inline void showFocused(QWidget *window, QWidget *focus)
{
    showActive(window);
    if (QTest::currentTestFailed())
        return;
    focus->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(focus->hasFocus());
}

} // namespace TestSupport
