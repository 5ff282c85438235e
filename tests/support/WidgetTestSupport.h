#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <functional>

// Helpers for tests of widgets that open popups or need keyboard focus. Header-only: only tests
// that link the widgets library have QtWidgets.
namespace TestSupport {

// Runs `action` on the next popup that opens, from inside the popup's own event loop. A popup
// the action leaves open is closed a second later, so that a failing test cannot hang.
inline void whenPopupOpens(std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            timer->stop();
            timer->deleteLater();
            QTimer::singleShot(1000, popup, [popup] { popup->close(); });
            action(popup);
        }
    });
    timer->start();
}

// Runs `action` on the next modal dialog of type T once it is shown, from inside its own event
// loop (a question box may be queued and shown later, so the test waits for it rather than
// expecting it at once). A dialog the action leaves open is rejected after three seconds, so that a
// failing test cannot hang.
template <typename T>
inline void whenModalOpens(std::function<void(T *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            QTimer::singleShot(3000, dialog, [dialog] { dialog->reject(); });
            action(dialog);
        }
    });
    timer->start();
    QTimer::singleShot(5000, timer, [timer] {
        timer->stop();
        timer->deleteLater();
    });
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
