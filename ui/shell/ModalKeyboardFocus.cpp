#include "ui/shell/ModalKeyboardFocus.h"

#include "ui/shell/KeysAtDrop.h"
#include "ui/shell/ModalKeyboardWindows.h"
#include "ui/shell/UserWithProgram.h"
#include "ui/widgets/TransientWindow.h"
#include "ui/widgets/WindowStateRequest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <algorithm>

using namespace ModalKeyboardWindows;

ModalKeyboardFocus::ModalKeyboardFocus(QObject *parent)
    : QObject(parent)
{
    if (QX11Info::isPlatformX11()) {
        m_activeWindow = WindowStateRequest::atom("_NET_ACTIVE_WINDOW");
        m_modalState = WindowStateRequest::atom("_NET_WM_STATE_MODAL");
        m_attentionState = WindowStateRequest::atom("_NET_WM_STATE_DEMANDS_ATTENTION");
        m_drop = new KeysAtDrop(this);
        m_user = new UserWithProgram(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
        QCoreApplication::instance()->installEventFilter(this);
        m_installed = true;
    }
}

ModalKeyboardFocus::~ModalKeyboardFocus()
{
    if (m_installed && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool ModalKeyboardFocus::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_FOCUS_IN: {
        const auto *focusIn = reinterpret_cast<const xcb_focus_in_event_t *>(event);
        m_user->keysMoved(*focusIn);
        // Keys that only follow the pointer, or belong to the root window, are no window's.
        if (focusIn->detail == XCB_NOTIFY_DETAIL_POINTER || focusIn->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT
            || focusIn->detail == XCB_NOTIFY_DETAIL_NONE)
            break;
        QWindow *window = topLevel(focusIn->event);
        if (window && blocker(window))
            passOnToModal();
        break;
    }
    case XCB_FOCUS_OUT:
        m_user->keysMoved(*reinterpret_cast<const xcb_focus_out_event_t *>(event));
        break;
    case XCB_CLIENT_MESSAGE: {
        const auto *clientMessage = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (m_drop->dropped(*clientMessage) || clientMessage->type != m_activeWindow)
            break;
        // The framework hears its own request to the window manager, sent to the root window, and takes
        // it for the window manager's word that the window is active. A window that shows asks once it is
        // on the screen; one gone by then would be the active window although it is gone, and the window
        // under it, which has the keys, would drop every key and shortcut. A window clicked asks too; one
        // that a window modal dialog blocks would be the active one, and drop every key, while the window
        // manager gives the keys to the dialog.
        QWindow *window = topLevel(clientMessage->window);
        return window && (!window->isVisible() || blocker(window));
    }
    default:
        break;
    }
    return false;
}

bool ModalKeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && watched->isWindowType()) {
        windowExposed(static_cast<QWindow *>(watched));
        return false;
    }
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    m_user->eventDelivered(widget, event);
    switch (event->type()) {
    // The program's own showing, not the window manager's showing a window again.
    case QEvent::Show:
        if (!event->spontaneous())
            windowShowing(widget);
        break;
    case QEvent::ShowToParent:
        windowShown(widget);
        break;
    case QEvent::WindowActivate:
        windowActivated(widget);
        break;
    case QEvent::Hide: {
        QWindow *native = windowOver(widget);
        if (!native || !native->transientParent())
            break;
        const bool askedForAttention = m_shownWithoutKeys.removeAll(native) > 0;
        const bool byItself = m_user->goesByItself(native);
        // Looked at once the framework has done with the hiding and the server with the window's going.
        const QPointer<QWindow> under = native->transientParent();
        QMetaObject::invokeMethod(
            this,
            [this, under, askedForAttention, byItself] {
                if (under)
                    returnKeysAfterWindowOver(under, askedForAttention, byItself);
            },
            Qt::QueuedConnection);
        break;
    }
    default:
        break;
    }
    return false;
}

void ModalKeyboardFocus::windowShowing(QWidget *window)
{
    QWindow *native = windowOver(window);
    if (!native)
        return;
    connect(native, &QWindow::visibleChanged, this, &ModalKeyboardFocus::windowVisibilityChanged, Qt::UniqueConnection);
    m_plainKind.ownKindAgain(window, native);
    if (m_beneathQuestion.showBeneath(window, native))
        return;
    const quint32 focus = focusWindow();
    switch (keysAt(focus)) {
    case Keys::InProgram:
        return;
    case Keys::InNoWindow:
        m_keysOwed.append(OwedKeys{native, std::nullopt});
        return;
    case Keys::InOtherProgram:
        if (m_drop->keys() == focus) {
            m_keysOwed.append(OwedKeys{native, focus});
            return;
        }
        break;
    }
    m_shownWithoutKeys.append(native);
    showWithoutTakingTheKeys(window, native);
    m_plainKind.showPlain(native);
    // Raising it, or a window manager's placing it, would lift the window it stands over with it.
    TransientWindow::holdStacking(window);
}

void ModalKeyboardFocus::windowExposed(QWindow *window)
{
    const auto owed = std::find_if(m_keysOwed.begin(), m_keysOwed.end(),
                                   [window](const OwedKeys &keys) { return keys.window == window; });
    if (owed == m_keysOwed.end() || !window->isExposed())
        return;
    const std::optional<quint32> keysWereAt = owed->keysWereAt;
    m_keysOwed.erase(owed);
    m_keysOwed.erase(std::remove_if(m_keysOwed.begin(), m_keysOwed.end(), [](const OwedKeys &keys) { return !keys.window; }),
                     m_keysOwed.end());
    const quint32 focus = focusWindow();
    const bool stillThere = keysWereAt ? focus == *keysWereAt : keysAt(focus) == Keys::InNoWindow;
    const quint32 time = serverTime();
    if (!stillThere || time == XCB_CURRENT_TIME)
        return;
    give(window, time);
    // The framework's next requests for the keys are stamped no older, or the server would refuse them.
    QX11Info::setAppTime(time);
}

void ModalKeyboardFocus::windowShown(QWidget *window)
{
    QWindow *native = windowOver(window);
    if (!native || m_beneathQuestion.keepBeneath(window, native) || !m_shownWithoutKeys.contains(native))
        return;
    takeTheKeysWhenShownAgain(window, native);
    standModal(window, native);
    WindowStateRequest::set(native, m_attentionState, true);
}

void ModalKeyboardFocus::windowActivated(QWidget *window)
{
    QWindow *native = windowOver(window);
    if (!native || m_shownWithoutKeys.removeAll(native) == 0)
        return;
    if (m_plainKind.ownKindAgain(window, native))
        TransientWindow::nameTransientParent(native);
    if (window->windowModality() != Qt::NonModal)
        WindowStateRequest::set(native, m_modalState, true);
    if (QWindow *under = native->transientParent())
        under->raise();
    native->raise();
}

void ModalKeyboardFocus::windowVisibilityChanged(bool visible)
{
    auto *window = qobject_cast<QWindow *>(sender());
    if (!visible && window)
        windowGoing(window);
}

void ModalKeyboardFocus::windowGoing(QWindow *window)
{
    m_beneathQuestion.windowGoing(window);
    // While the window is still on the screen: a window manager hands the keys of a window that goes to the
    // window it focused before, which may be another program's, the one the user came from to a window the
    // program showed by itself.
    QWindow *under = window->transientParent();
    if (!under || !under->isVisible() || holder(focusWindow()) != window)
        return;
    if (m_user->goesByItself(window) && !m_user->stillWithIt())
        return;
    QWindow *modal = blocker(under);
    const auto time = quint32(QX11Info::appTime());
    if (time != XCB_CURRENT_TIME)
        give(modal ? modal : under, time);
}

void ModalKeyboardFocus::returnKeysAfterWindowOver(QWindow *under, bool askedForAttention, bool wentByItself)
{
    // Still blocked, by the next dialog for instance, which takes the keys itself.
    if (!under->isVisible() || !under->handle() || blocker(under))
        return;
    // The keys went with the window to no window at all, as they do without a window manager. Keys that a
    // window has, another program's among them, stay there.
    switch (keysAt(focusWindow())) {
    case Keys::InNoWindow: {
        if (wentByItself && !m_user->stillWithIt())
            break;
        const auto time = quint32(QX11Info::appTime());
        if (time != XCB_CURRENT_TIME)
            give(under, time);
        break;
    }
    case Keys::InOtherProgram:
        if (askedForAttention)
            WindowStateRequest::set(under, m_attentionState, true);
        break;
    case Keys::InProgram:
        break;
    }
}
