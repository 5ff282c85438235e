#include "ui/shell/ModalKeyboardWindows.h"

#include "ui/widgets/WindowLineage.h"
#include "ui/widgets/WindowStateRequest.h"
#include "ui/widgets/XcbReply.h"

#include <QApplication>
#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <QX11Info>
// The framework's list of modal windows, which takes a window in only as the window shows.
#include <QtGui/private/qguiapplication_p.h>

#include <xcb/xcb.h>

#include <algorithm>

namespace {

// Whether the user answers the window with the keys: something in it takes them, a button or a field, as
// in a question, not in a box that only tells of progress.
bool asks(const QWindow *window)
{
    const QWidget *widget = ModalKeyboardWindows::widgetOf(window);
    if (!widget)
        return false;
    const QList<QWidget *> parts = widget->findChildren<QWidget *>();
    return std::any_of(parts.cbegin(), parts.cend(), [widget](const QWidget *part) {
        return (part->focusPolicy() & Qt::TabFocus) && part->isEnabled() && part->isVisibleTo(widget);
    });
}

// Whether the native window is one the window manager keeps the keys in while no program's window has
// them (openbox's own "Openbox" window, KWin's and metacity's windows for no focus): made by the client
// that names its own window on the root window, and holding no window of another, as a frame holds a
// program's.
bool windowManagersOwn(xcb_window_t window)
{
    static const quint32 supportingCheck = WindowStateRequest::atom("_NET_SUPPORTING_WM_CHECK");
    xcb_connection_t *connection = QX11Info::connection();
    const XcbReply<xcb_get_property_reply_t> own(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, false, xcb_window_t(QX11Info::appRootWindow()), supportingCheck, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!own || own->format != 32 || xcb_get_property_value_length(own.get()) != 4)
        return false;
    // A client's windows share the bits of their ids above the part each client numbers its own with.
    const xcb_window_t clientBits = ~xcb_get_setup(connection)->resource_id_mask;
    const xcb_window_t manager = *static_cast<const xcb_window_t *>(xcb_get_property_value(own.get()));
    if ((manager & clientBits) != (window & clientBits))
        return false;
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree)
        return false;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    return std::all_of(children, children + xcb_query_tree_children_length(tree.get()),
                       [&](xcb_window_t child) { return (child & clientBits) == (manager & clientBits); });
}

// The framework's mark of a window that is to show without being made active: it then tells the window
// manager so (_NET_WM_USER_TIME 0) as it maps the window. Qt::WA_ShowWithoutActivating sets it only as a
// widget's native window is made.
const char showWithoutActivating[] = "_q_showWithoutActivating";

} // namespace

namespace ModalKeyboardWindows {

QWindow *topLevel(quint32 window)
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *topLevel : windows) {
        if (topLevel->handle() && quint32(topLevel->winId()) == window)
            return topLevel;
    }
    return nullptr;
}

QWindow *holder(quint32 window)
{
    xcb_connection_t *connection = QX11Info::connection();
    while (window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT) {
        if (QWindow *held = topLevel(window))
            return held;
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree || tree->parent == tree->root)
            return nullptr;
        window = tree->parent;
    }
    return nullptr;
}

QWidget *widgetOf(const QWindow *window)
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}

QWindow *windowOver(QWidget *widget)
{
    const Qt::WindowType type = widget->windowType();
    if (!widget->isWindow() || type == Qt::Popup || type == Qt::ToolTip)
        return nullptr;
    QWindow *native = widget->windowHandle();
    return native && (native->transientParent() || widget->parentWidget()) ? native : nullptr;
}

QWindow *blocker(QWindow *window)
{
    QWindowList modalWindows;
    // The framework forgets a modal window only once it has left the screen, told it is to go.
    QWindow *last = QGuiApplication::modalWindow();
    if (last && last->isVisible())
        modalWindows.append(last);
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *topLevel : windows) {
        if (topLevel->isVisible() && topLevel->modality() != Qt::NonModal && !modalWindows.contains(topLevel))
            modalWindows.append(topLevel);
    }
    const QWindowList blocked = WindowLineage::of(window);
    for (QWindow *modal : qAsConst(modalWindows)) {
        if (blocked.contains(modal))
            return nullptr;
        if (modal->modality() == Qt::ApplicationModal)
            return modal;
        const QWindowList stoodOver = WindowLineage::of(modal);
        for (QWindow *ancestor : blocked) {
            if (stoodOver.contains(ancestor))
                return modal;
        }
    }
    return nullptr;
}

QWindow *questionOver(QWindow *under)
{
    QWindow *front = under ? blocker(under) : nullptr;
    return front && asks(front) ? front : nullptr;
}

quint32 focusWindow()
{
    xcb_connection_t *connection = QX11Info::connection();
    const XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return focus ? focus->focus : xcb_window_t(XCB_NONE);
}

Keys keysAt(quint32 focus)
{
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == quint32(QX11Info::appRootWindow())
        || windowManagersOwn(focus))
        return Keys::InNoWindow;
    return holder(focus) ? Keys::InProgram : Keys::InOtherProgram;
}

quint32 serverTime()
{
    // A property changed by nothing, whose notice carries the time: a request for the keys stamped with it
    // wins over the window manager's change made for a click that has not reached the program yet, which
    // the time of the program's last event would lose to, and loses to any change made after it, another
    // program's among them.
    return quint32(QX11Info::getTimestamp());
}

void give(QWindow *taker, quint32 time)
{
    if (!taker->handle())
        return;
    xcb_connection_t *connection = QX11Info::connection();
    const auto window = xcb_window_t(taker->winId());
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return;
    xcb_discard_reply(connection,
                      xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT, window, time).sequence);
    xcb_flush(connection);
}

void passOnToModal()
{
    // Who has the keys is asked of the server once the time of the request is known, not taken from the
    // notice that told of them, which the program may read long after: keys that another program, or no
    // window, has by then stay there.
    const quint32 time = serverTime();
    if (time == XCB_CURRENT_TIME)
        return;
    QWindow *held = holder(focusWindow());
    if (QWindow *modal = held ? blocker(held) : nullptr)
        give(modal, time);
}

void showWithoutTakingTheKeys(QWidget *window, QWindow *native)
{
    // A window manager gives a window that maps the keys unless told that it is not to have them.
    if (!window->testAttribute(Qt::WA_ShowWithoutActivating))
        native->setProperty(showWithoutActivating, true);
    // As the framework maps a modal window it asks for it to be made the active one, stamped with the time
    // of the program's last event, which a window manager takes as the program's word and the server
    // without one obeys: the window maps as a plain one.
    native->setModality(Qt::NonModal);
}

void takeTheKeysWhenShownAgain(QWidget *window, QWindow *native)
{
    if (!window->testAttribute(Qt::WA_ShowWithoutActivating))
        native->setProperty(showWithoutActivating, QVariant());
}

void standModal(QWidget *window, QWindow *native)
{
    if (window->windowModality() == Qt::NonModal || native->modality() != Qt::NonModal)
        return;
    native->setModality(window->windowModality());
    QGuiApplicationPrivate::showModalWindow(native);
}

} // namespace ModalKeyboardWindows
