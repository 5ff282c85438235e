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

// Gives the keys to the window straight away, as a user's click into it would have the window manager
// do, when it is on the screen to take them; a modal window that is not yet takes them once it shows.
void modalKeyboardGive(QWindow *taker)
{
    if (!taker->handle())
        return;
    xcb_connection_t *connection = QX11Info::connection();
    const auto window = xcb_window_t(taker->winId());
    const ModalKeyboardReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return;
    // The time of the server's own clock: a request stamped with the time of the program's last event
    // would lose to the window manager's change, made for the click that has not reached the program yet.
    xcb_discard_reply(connection,
                      xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME).sequence);
    xcb_flush(connection);
}

// Tells the framework that the window has the keys, in the event the server sends when it gives them:
// sent to the program alone, which takes it as it comes.
void modalKeyboardTellFocusIn(QWindow *window)
{
    xcb_focus_in_event_t event{};
    event.response_type = XCB_FOCUS_IN;
    event.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
    event.event = xcb_window_t(window->winId());
    event.mode = XCB_NOTIFY_MODE_NORMAL;
    xcb_connection_t *connection = QX11Info::connection();
    xcb_send_event(connection, false, event.event, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

} // namespace

ModalKeyboardFocus::ModalKeyboardFocus(QObject *parent)
    : QObject(parent)
{
    if (QX11Info::isPlatformX11()) {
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
        if (QWindow *window = modalKeyboardTopLevel(focusIn->event)) {
            if (QWindow *modal = modalKeyboardBlocker(window))
                modalKeyboardGive(modal);
        }
        break;
    }
    case XCB_EXPOSE: {
        // A modal window on the screen at last: the keys that stayed in a window it blocks, the server
        // having refused the framework's request for them, go on to it.
        const auto *expose = reinterpret_cast<const xcb_expose_event_t *>(event);
        QWindow *window = expose->count == 0 ? modalKeyboardTopLevel(expose->window) : nullptr;
        if (window && window->modality() != Qt::NonModal) {
            if (QWindow *holder = modalKeyboardHolder(modalKeyboardFocusWindow())) {
                if (QWindow *modal = modalKeyboardBlocker(holder))
                    modalKeyboardGive(modal);
            }
        }
        break;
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
    QWindow *native = widget->isWindow() && widget->isModal() ? widget->windowHandle() : nullptr;
    if (!native || !native->transientParent())
        return false;
    // Looked at once the framework has done with the hiding and the server with the window's going.
    const QPointer<QWindow> blocked = native->transientParent();
    QMetaObject::invokeMethod(
        this,
        [this, blocked] {
            if (blocked)
                returnKeysAfterModalWindow(blocked);
        },
        Qt::QueuedConnection);
    return false;
}

void ModalKeyboardFocus::returnKeysAfterModalWindow(QWindow *blocked)
{
    // Still blocked, by the next dialog for instance, which takes the keys itself.
    if (!blocked->isVisible() || !blocked->handle() || modalKeyboardBlocker(blocked))
        return;
    const xcb_window_t focus = modalKeyboardFocusWindow();
    if (QWindow *holder = modalKeyboardHolder(focus)) {
        if (QWindow *modal = modalKeyboardBlocker(holder))
            modalKeyboardGive(modal);
        else if (QGuiApplication::focusWindow() != holder)
            modalKeyboardTellFocusIn(holder);
        return;
    }
    // The keys went with the modal window to no window at all, as they do without a window manager: back
    // to the window it stood over. Keys that another program holds stay there.
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == xcb_window_t(QX11Info::appRootWindow()))
        modalKeyboardGive(blocked);
}
