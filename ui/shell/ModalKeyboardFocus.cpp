#include "ui/shell/ModalKeyboardFocus.h"

#include "ui/widgets/TransientWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <QX11Info>
// The framework's list of modal windows, which takes a window in only as the window shows.
#include <QtGui/private/qguiapplication_p.h>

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

// A top-level window that stands over another, a dialog, a box or a picker, not a menu or a list, which
// hand the keys back themselves.
QWindow *modalKeyboardWindowOver(QWidget *widget)
{
    const Qt::WindowType type = widget->windowType();
    if (!widget->isWindow() || type == Qt::Popup || type == Qt::ToolTip)
        return nullptr;
    QWindow *native = widget->windowHandle();
    return native && (native->transientParent() || widget->parentWidget()) ? native : nullptr;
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

enum class ModalKeyboardKeys { InNoWindow, InProgram, InOtherProgram };

// Where the keys are now, as the server has them, whatever the program has heard of so far.
ModalKeyboardKeys modalKeyboardKeys()
{
    const xcb_window_t focus = modalKeyboardFocusWindow();
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == xcb_window_t(QX11Info::appRootWindow()))
        return ModalKeyboardKeys::InNoWindow;
    return modalKeyboardHolder(focus) ? ModalKeyboardKeys::InProgram : ModalKeyboardKeys::InOtherProgram;
}

// The framework's mark of a window that is to show without being made active: it then tells the window
// manager so (_NET_WM_USER_TIME 0) as it maps the window. Qt::WA_ShowWithoutActivating sets it only as a
// widget's native window is made.
const char modalKeyboardShowWithoutActivating[] = "_q_showWithoutActivating";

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
        m_windowState = modalKeyboardAtom("_NET_WM_STATE");
        m_modalState = modalKeyboardAtom("_NET_WM_STATE_MODAL");
        m_attentionState = modalKeyboardAtom("_NET_WM_STATE_DEMANDS_ATTENTION");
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
        // it, which has the keys, would drop every key and shortcut. A window clicked asks too: one that a
        // window modal dialog blocks, clicked as the user comes back from another program, would be the
        // active one, and drop every key, while the window manager gives the keys to the dialog.
        const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (message->type != m_activeWindow)
            break;
        QWindow *window = modalKeyboardTopLevel(message->window);
        return window && (!window->isVisible() || modalKeyboardBlocker(window));
    }
    default:
        break;
    }
    return false;
}

bool ModalKeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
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
        QWindow *native = modalKeyboardWindowOver(widget);
        if (!native || !native->transientParent())
            break;
        const bool askedForAttention = m_shownWithoutKeys.removeAll(native) > 0;
        // Looked at once the framework has done with the hiding and the server with the window's going.
        const QPointer<QWindow> under = native->transientParent();
        QMetaObject::invokeMethod(
            this,
            [this, under, askedForAttention] {
                if (under)
                    returnKeysAfterWindowOver(under, askedForAttention);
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
    QWindow *native = modalKeyboardWindowOver(window);
    if (!native || modalKeyboardKeys() != ModalKeyboardKeys::InOtherProgram)
        return;
    m_shownWithoutKeys.append(native);
    TransientWindow::holdRaise(window);
    // A window manager gives a window that maps the keys unless told that it is not to have them.
    if (!window->testAttribute(Qt::WA_ShowWithoutActivating))
        native->setProperty(modalKeyboardShowWithoutActivating, true);
    // As the framework maps a modal window it asks for it to be made the active one, stamped with the time
    // of the program's last event, which a window manager takes as the program's word and the server
    // without one obeys: the window maps as a plain one.
    native->setModality(Qt::NonModal);
}

void ModalKeyboardFocus::windowShown(QWidget *window)
{
    QWindow *native = modalKeyboardWindowOver(window);
    if (!native || !m_shownWithoutKeys.contains(native))
        return;
    if (!window->testAttribute(Qt::WA_ShowWithoutActivating))
        native->setProperty(modalKeyboardShowWithoutActivating, QVariant());
    // From now on it stands modal as it was made, blocking the window under it. The window manager hears
    // that it is modal once the user has come to it: told now, it would lift the window under it over the
    // other program's (openbox does).
    if (window->windowModality() != Qt::NonModal) {
        native->setModality(window->windowModality());
        QGuiApplicationPrivate::showModalWindow(native);
    }
    addWindowState(native, m_attentionState);
}

void ModalKeyboardFocus::windowActivated(QWidget *window)
{
    QWindow *native = modalKeyboardWindowOver(window);
    if (!native || m_shownWithoutKeys.removeAll(native) == 0)
        return;
    if (window->windowModality() != Qt::NonModal)
        addWindowState(native, m_modalState);
}

void ModalKeyboardFocus::addWindowState(QWindow *window, quint32 state) const
{
    xcb_connection_t *connection = QX11Info::connection();
    const auto id = xcb_window_t(window->winId());
    const ModalKeyboardReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr));
    if (!tree)
        return;
    // As a client asks for a state of its window on the screen (the framework's own request for the
    // user's attention waits on its idea of the active window, which may be older than the server's).
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = m_windowState;
    message.data.data32[0] = 1; // add
    message.data.data32[1] = state;
    message.data.data32[3] = 1; // asked by the program
    xcb_send_event(connection, false, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

void ModalKeyboardFocus::returnKeysAfterWindowOver(QWindow *under, bool askedForAttention)
{
    // Still blocked, by the next dialog for instance, which takes the keys itself.
    if (!under->isVisible() || !under->handle() || modalKeyboardBlocker(under))
        return;
    // The keys went with the window to no window at all, as they do without a window manager: back to
    // the window it stood over. Keys that a window has, another program's among them, stay there; what
    // the window gone asked the user to look at is now in the window under it.
    switch (modalKeyboardKeys()) {
    case ModalKeyboardKeys::InNoWindow: {
        // Stamped with the time of the program's last event, the click or key that closed the window:
        // the server's time now would be later than the time the framework stamps its own next request
        // with (the next window's activation) and have the server refuse that one.
        const auto time = xcb_timestamp_t(QX11Info::appTime());
        if (time != XCB_CURRENT_TIME)
            modalKeyboardGive(under, time);
        break;
    }
    case ModalKeyboardKeys::InOtherProgram:
        if (askedForAttention)
            addWindowState(under, m_attentionState);
        break;
    case ModalKeyboardKeys::InProgram:
        break;
    }
}
