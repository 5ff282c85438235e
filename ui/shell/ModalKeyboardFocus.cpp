#include "ui/shell/ModalKeyboardFocus.h"

#include "ui/widgets/TransientWindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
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

#include <algorithm>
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
    // The framework forgets a modal window only once it has left the screen, told it is to go.
    QWindow *last = QGuiApplication::modalWindow();
    if (last && last->isVisible())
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

xcb_atom_t modalKeyboardAtom(const char *name)
{
    xcb_connection_t *connection = QX11Info::connection();
    const ModalKeyboardReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Whether the native window is one the window manager keeps the keys in while no program's window has
// them (openbox's own "Openbox" window, KWin's and metacity's windows for no focus): made by the client
// that names its own window on the root window, and holding no window of another, as a frame holds a
// program's.
bool modalKeyboardWindowManagersOwn(xcb_window_t window)
{
    xcb_connection_t *connection = QX11Info::connection();
    const ModalKeyboardReply<xcb_get_property_reply_t> own(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, false, xcb_window_t(QX11Info::appRootWindow()),
                         modalKeyboardAtom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!own || own->format != 32 || xcb_get_property_value_length(own.get()) != 4)
        return false;
    // A client's windows share the bits of their ids above the part each client numbers its own with.
    const xcb_window_t clientBits = ~xcb_get_setup(connection)->resource_id_mask;
    const xcb_window_t manager = *static_cast<const xcb_window_t *>(xcb_get_property_value(own.get()));
    if ((manager & clientBits) != (window & clientBits))
        return false;
    const ModalKeyboardReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree)
        return false;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    return std::all_of(children, children + xcb_query_tree_children_length(tree.get()),
                       [&](xcb_window_t child) { return (child & clientBits) == (manager & clientBits); });
}

enum class ModalKeyboardKeys { InNoWindow, InProgram, InOtherProgram };

// Where the keys are now, as the server has them, whatever the program has heard of so far. The window
// manager's own window holds them for no program.
ModalKeyboardKeys modalKeyboardKeys(xcb_window_t focus)
{
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == xcb_window_t(QX11Info::appRootWindow())
        || modalKeyboardWindowManagersOwn(focus))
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

// The program's top-level widget whose native window that is; null for any other.
QWidget *modalKeyboardWidget(const QWindow *window)
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}

// Whether the user answers the window with the keys: something in it takes them, a button or a field, as
// in a question, not in a box that only tells of progress.
bool modalKeyboardAsks(const QWindow *window)
{
    const QWidget *widget = modalKeyboardWidget(window);
    if (!widget)
        return false;
    const QList<QWidget *> parts = widget->findChildren<QWidget *>();
    return std::any_of(parts.cbegin(), parts.cend(), [widget](const QWidget *part) {
        return (part->focusPolicy() & Qt::TabFocus) && part->isEnabled() && part->isVisibleTo(widget);
    });
}

// The question the user is to answer before the window shown over `under`: the modal window that keeps
// input from `under` now, when the user answers it with the keys. Null when there is none.
QWindow *modalKeyboardQuestionOver(QWindow *under)
{
    QWindow *front = under ? modalKeyboardBlocker(under) : nullptr;
    return front && modalKeyboardAsks(front) ? front : nullptr;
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
        m_drop = modalKeyboardAtom("XdndDrop");
        QCoreApplication::instance()->installNativeEventFilter(this);
        QCoreApplication::instance()->installEventFilter(this);
        // A drop's handling, and the windows it shows, ends before the program next waits for events.
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { m_keysAtDrop.reset(); });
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
        const auto *clientMessage = reinterpret_cast<const xcb_client_message_event_t *>(event);
        if (clientMessage->type == m_drop && modalKeyboardTopLevel(clientMessage->window)) {
            userDropped(clientMessage->data.data32[2]);
            break;
        }
        // The framework hears its own request to the window manager to make a window the active one, sent
        // to the root window, and takes it for the window manager's word that the window is active. A
        // window that shows asks once it is on the screen; a box gone by then (the box of pictures loading
        // goes within milliseconds) would be the active window although it is gone, and the window under
        // it, which has the keys, would drop every key and shortcut. A window clicked asks too: one that a
        // window modal dialog blocks, clicked as the user comes back from another program, would be the
        // active one, and drop every key, while the window manager gives the keys to the dialog.
        if (clientMessage->type != m_activeWindow)
            break;
        QWindow *window = modalKeyboardTopLevel(clientMessage->window);
        return window && (!window->isVisible() || modalKeyboardBlocker(window));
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

void ModalKeyboardFocus::userDropped(quint32 time)
{
    m_keysAtDrop = modalKeyboardFocusWindow();
    // The framework stamps its requests for the keys, and the windows it shows, with the time of the last
    // of the user's keys and clicks it has had: the drop is the user's latest act on the program, and
    // newer than any act in the program the user dragged from.
    if (time != XCB_CURRENT_TIME && qint32(time - quint32(QX11Info::appUserTime())) > 0) {
        QX11Info::setAppUserTime(time);
        if (qint32(time - quint32(QX11Info::appTime())) > 0)
            QX11Info::setAppTime(time);
    }
}

void ModalKeyboardFocus::windowShowing(QWidget *window)
{
    QWindow *native = modalKeyboardWindowOver(window);
    if (!native)
        return;
    connect(native, &QWindow::visibleChanged, this, &ModalKeyboardFocus::windowVisibilityChanged, Qt::UniqueConnection);
    // Shown again: of its own kind until it is to show without the keys again.
    if (m_plainKind.removeAll(native) > 0)
        native->setFlags(window->windowFlags());
    // A window the program shows by itself while the user answers a question over the same window waits
    // beneath it, as one queued after it would: it neither takes the keys nor covers the question.
    if (QWindow *question = modalKeyboardQuestionOver(native->transientParent())) {
        m_shownBeneath.append(ShownBeneath{native, question});
        showWithoutTakingTheKeys(window, native);
        return;
    }
    const xcb_window_t focus = modalKeyboardFocusWindow();
    switch (modalKeyboardKeys(focus)) {
    case ModalKeyboardKeys::InProgram:
        return;
    case ModalKeyboardKeys::InNoWindow:
        // Given once it is on the screen where the window manager does not give them itself (xfwm4 gives a
        // new window no keys that its own window holds for nobody).
        m_keysOwed.append(OwedKeys{native, std::nullopt});
        return;
    case ModalKeyboardKeys::InOtherProgram:
        // A window shown in answer to the user's drop, which moves no keys, takes them from the program the
        // user dragged from, as long as they are still there.
        if (m_keysAtDrop == focus) {
            m_keysOwed.append(OwedKeys{native, focus});
            return;
        }
        break;
    }
    m_shownWithoutKeys.append(native);
    showWithoutTakingTheKeys(window, native);
    // A window manager that places a window naming the window it stands over lifts that window with it
    // (xfwm4), over the program the user is in: the framework names it as it maps a window of a dialog's
    // kind, which this one is not while the user has not come to it.
    const Qt::WindowFlags flags = native->flags();
    if ((flags & Qt::WindowType_Mask) != Qt::Window) {
        native->setFlags((flags & ~Qt::WindowType_Mask) | Qt::Window);
        m_plainKind.append(native);
    }
    TransientWindow::holdStacking(window);
}

void ModalKeyboardFocus::showWithoutTakingTheKeys(QWidget *window, QWindow *native)
{
    // A window manager gives a window that maps the keys unless told that it is not to have them.
    if (!window->testAttribute(Qt::WA_ShowWithoutActivating))
        native->setProperty(modalKeyboardShowWithoutActivating, true);
    // As the framework maps a modal window it asks for it to be made the active one, stamped with the time
    // of the program's last event, which a window manager takes as the program's word and the server
    // without one obeys: the window maps as a plain one.
    native->setModality(Qt::NonModal);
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
    const xcb_window_t focus = modalKeyboardFocusWindow();
    const bool stillThere = keysWereAt ? focus == *keysWereAt : modalKeyboardKeys(focus) == ModalKeyboardKeys::InNoWindow;
    const xcb_timestamp_t time = modalKeyboardServerTime();
    if (!stillThere || time == XCB_CURRENT_TIME)
        return;
    modalKeyboardGive(window, time);
    // The framework's next requests for the keys are stamped no older, or the server would refuse them.
    QX11Info::setAppTime(time);
}

void ModalKeyboardFocus::windowShown(QWidget *window)
{
    QWindow *native = modalKeyboardWindowOver(window);
    const auto beneath = std::find_if(m_shownBeneath.cbegin(), m_shownBeneath.cend(),
                                      [native](const ShownBeneath &shown) { return shown.window == native; });
    const bool withoutKeys = native && m_shownWithoutKeys.contains(native);
    if (!native || (!withoutKeys && beneath == m_shownBeneath.cend()))
        return;
    if (!window->testAttribute(Qt::WA_ShowWithoutActivating))
        native->setProperty(modalKeyboardShowWithoutActivating, QVariant());
    if (beneath != m_shownBeneath.cend()) {
        // It stands modal once the question has gone; the question stays over it.
        TransientWindow::holdStacking(window);
        if (beneath->question)
            beneath->question->raise();
        return;
    }
    // From now on it stands modal as it was made, blocking the window under it. The window manager hears
    // that it is modal once the user has come to it: told now, it would lift the window under it over the
    // other program's (openbox does).
    standModal(window, native);
    addWindowState(native, m_attentionState);
}

void ModalKeyboardFocus::standModal(QWidget *window, QWindow *native)
{
    if (window->windowModality() == Qt::NonModal || native->modality() != Qt::NonModal)
        return;
    native->setModality(window->windowModality());
    QGuiApplicationPrivate::showModalWindow(native);
}

void ModalKeyboardFocus::windowActivated(QWidget *window)
{
    QWindow *native = modalKeyboardWindowOver(window);
    if (!native || m_shownWithoutKeys.removeAll(native) == 0)
        return;
    // The user has come to it: it is shown as any other now, of its own kind, over the window it stands
    // over, and the two come up together over the program the user was in.
    if (m_plainKind.removeAll(native) > 0) {
        native->setFlags(window->windowFlags());
        TransientWindow::nameTransientParent(native);
    }
    if (window->windowModality() != Qt::NonModal)
        addWindowState(native, m_modalState);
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
    // The windows waiting beneath it stand modal as they were made; it waits beneath nothing any more.
    for (int i = 0; i < m_shownBeneath.size();) {
        const ShownBeneath shown = m_shownBeneath.at(i);
        const bool questionGone = !shown.question || shown.question == window;
        if (!questionGone && shown.window && shown.window != window) {
            ++i;
            continue;
        }
        m_shownBeneath.removeAt(i);
        QWidget *waiting = questionGone && shown.window ? modalKeyboardWidget(shown.window) : nullptr;
        if (waiting && shown.window->isVisible())
            standModal(waiting, shown.window);
    }
    // The user was in the window: the keys go on to the window it stood over, or to the window modal over
    // that one now, while the window is still on the screen. A window manager hands the keys of a window
    // that goes to the window it focused before, which may be another program's: the one the user came
    // from to a window the program showed by itself.
    QWindow *under = window->transientParent();
    if (!under || !under->isVisible() || modalKeyboardHolder(modalKeyboardFocusWindow()) != window)
        return;
    QWindow *modal = modalKeyboardBlocker(under);
    // Stamped with the time of the program's last event, the click or key that closes the window, as the
    // framework stamps its own next request for the keys.
    const auto time = xcb_timestamp_t(QX11Info::appTime());
    if (time != XCB_CURRENT_TIME)
        modalKeyboardGive(modal ? modal : under, time);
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
    switch (modalKeyboardKeys(modalKeyboardFocusWindow())) {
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
