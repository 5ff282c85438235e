#include "ui/shell/ModalKeyboardFocus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct ModalKeyboardFreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Reply>
using ModalKeyboardReply = std::unique_ptr<Reply, ModalKeyboardFreeReply>;

// The application's top-level window whose native window that is; null for any other.
QWindow *modalKeyboardTopLevel(xcb_window_t window)
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *topLevel : windows) {
        if (topLevel->handle() && xcb_window_t(topLevel->winId()) == window)
            return topLevel;
    }
    return nullptr;
}

// The window and the windows it stands in or over, nearest first.
QWindowList modalKeyboardLineage(QWindow *window)
{
    QWindowList lineage;
    for (; window; window = window->parent() ? window->parent() : window->transientParent())
        lineage.append(window);
    return lineage;
}

// The shown modal window that keeps input from the window, as the framework decides it: an application
// modal window blocks every window but itself and the windows over it, a window modal one the windows it
// stands over and their other windows. Null when none does.
QWindow *modalKeyboardBlocker(QWindow *window)
{
    QWindowList modalWindows;
    if (QWindow *last = QGuiApplication::modalWindow())
        modalWindows.append(last);
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *topLevel : windows) {
        if (topLevel->isVisible() && topLevel->modality() != Qt::NonModal && !modalWindows.contains(topLevel))
            modalWindows.append(topLevel);
    }
    const QWindowList lineage = modalKeyboardLineage(window);
    for (QWindow *modal : qAsConst(modalWindows)) {
        if (lineage.contains(modal))
            return nullptr;
        if (modal->modality() == Qt::ApplicationModal)
            return modal;
        const QWindowList stoodOver = modalKeyboardLineage(modal);
        for (QWindow *ancestor : lineage) {
            if (stoodOver.contains(ancestor))
                return modal;
        }
    }
    return nullptr;
}

xcb_window_t modalKeyboardFocusWindow()
{
    xcb_connection_t *connection = QX11Info::connection();
    const ModalKeyboardReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return focus ? focus->focus : xcb_window_t(XCB_NONE);
}

// The application's top-level window that holds the native window, the window itself or a window
// inside it; null when none does.
QWindow *modalKeyboardHolder(xcb_window_t window)
{
    xcb_connection_t *connection = QX11Info::connection();
    while (window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT) {
        if (QWindow *topLevel = modalKeyboardTopLevel(window))
            return topLevel;
        const ModalKeyboardReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree || tree->parent == tree->root)
            return nullptr;
        window = tree->parent;
    }
    return nullptr;
}

// The server's time now, asked of the server itself (a property changed by nothing, whose notice
// carries the time): a request for the keys stamped with it wins over the window manager's change made
// for a click that has not reached the program yet, which the time of the program's last event would
// lose to, and loses to any change made after it, another program's among them. No time at all when the
// server does not answer.
xcb_timestamp_t modalKeyboardServerTime()
{
    return xcb_timestamp_t(QX11Info::getTimestamp());
}

// Gives the keys to the window, as a user's click into it would have the window manager do, when it is
// on the screen to take them.
void modalKeyboardGive(QWindow *taker, xcb_timestamp_t time)
{
    if (!taker->handle())
        return;
    xcb_connection_t *connection = QX11Info::connection();
    const auto window = xcb_window_t(taker->winId());
    const ModalKeyboardReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return;
    xcb_discard_reply(connection,
                      xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT, window, time).sequence);
    xcb_flush(connection);
}

// Keys that the server gives a window of the program that a modal window blocks go on to that modal
// window. Who has them is asked of the server once the time of the request is known, not taken from the
// notice that told of them, which the program may read long after: keys that another program, or no
// window, has by then stay there.
void modalKeyboardPassOnToModal()
{
    const xcb_timestamp_t time = modalKeyboardServerTime();
    if (time == XCB_CURRENT_TIME)
        return;
    QWindow *holder = modalKeyboardHolder(modalKeyboardFocusWindow());
    if (QWindow *modal = holder ? modalKeyboardBlocker(holder) : nullptr)
        modalKeyboardGive(modal, time);
}

xcb_atom_t modalKeyboardAtom(const char *name)
{
    xcb_connection_t *connection = QX11Info::connection();
    const ModalKeyboardReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

ModalKeyboardFocus::ModalKeyboardFocus(QObject *parent)
    : QObject(parent)
{
    if (QX11Info::isPlatformX11()) {
        m_activeWindow = modalKeyboardAtom("_NET_ACTIVE_WINDOW");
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
        // Keys that only follow the pointer, or belong to the root window, are no window's.
        if (focusIn->detail == XCB_NOTIFY_DETAIL_POINTER || focusIn->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT
            || focusIn->detail == XCB_NOTIFY_DETAIL_NONE)
            break;
        QWindow *window = modalKeyboardTopLevel(focusIn->event);
        if (window && modalKeyboardBlocker(window))
            modalKeyboardPassOnToModal();
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        // The framework hears its own request to the window manager to make a window the active one, sent
        // to the root window, and takes it for the window manager's word that the window is active. A
        // window that shows asks once it is on the screen; a box gone by then (the box of pictures loading
        // goes within milliseconds) would be the active window although it is gone, and the window under
        // it, which has the keys, would drop every key and shortcut.
        const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (message->type != m_activeWindow)
            break;
        QWindow *window = modalKeyboardTopLevel(message->window);
        return window && !window->isVisible();
    }
    default:
        break;
    }
    return false;
}

bool ModalKeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Hide || !watched->isWidgetType())
        return false;
    const auto *widget = static_cast<const QWidget *>(watched);
    // A window that stood over another, modal or not (a colour picker is not); menus and lists hand the
    // keys back themselves.
    const Qt::WindowType type = widget->windowType();
    QWindow *native = widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip ? widget->windowHandle() : nullptr;
    if (!native || !native->transientParent())
        return false;
    // Looked at once the framework has done with the hiding and the server with the window's going.
    const QPointer<QWindow> under = native->transientParent();
    QMetaObject::invokeMethod(
        this,
        [this, under] {
            if (under)
                returnKeysAfterWindowOver(under);
        },
        Qt::QueuedConnection);
    return false;
}

void ModalKeyboardFocus::returnKeysAfterWindowOver(QWindow *under)
{
    // Still blocked, by the next dialog for instance, which takes the keys itself.
    if (!under->isVisible() || !under->handle() || modalKeyboardBlocker(under))
        return;
    // Stamped with the time of the program's last event, the click or key that closed the window: the
    // server's time now would be later than the time the framework stamps its own next request with (the
    // next window's activation) and have the server refuse that one.
    const auto time = xcb_timestamp_t(QX11Info::appTime());
    if (time == XCB_CURRENT_TIME)
        return;
    // The keys went with the window to no window at all, as they do without a window manager: back to
    // the window it stood over. Keys that a window has, another program's among them, stay there.
    const xcb_window_t focus = modalKeyboardFocusWindow();
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == xcb_window_t(QX11Info::appRootWindow()))
        modalKeyboardGive(under, time);
}
