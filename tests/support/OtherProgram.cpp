/*
 * Plays a second program on the test's display: an X client with its own connection and one plain
 * window that can take the keys, grab the keyboard, drag a file onto another window and notice
 * requests for attention. show() comes first, since the other steps work on the window it makes.
 * Events gather on the connection until readEvents() turns them into flags and counters, which the
 * waiting methods compare with earlier values. Those waits sleep rather than run Qt's event loop,
 * so the calling thread handles none of its own windows' events meanwhile. Mouse input goes
 * through DesktopWindows, on the other connection.
 */
#include "tests/support/OtherProgram.h"

#include "tests/support/DesktopWindows.h"
#include "tests/support/TestDesktops.h"
#include "tests/support/TestLimits.h"
#include "ui/widgets/XcbReply.h"

#include <QDeadlineTimer>
#include <QUrl>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

bool underWindowManager()
{
    return TestDesktops::windowManager() != QLatin1String("none");
}

} // namespace

// Connects to the display named by the environment. xcb returns a connection object even on
// failure, so the error has to be asked for; show() asks again and returns false.
OtherProgram::OtherProgram()
    : m_connection(xcb_connect(nullptr, nullptr))
{
    if (xcb_connection_has_error(m_connection))
        return;
    // The requests of programs for the states of their windows go to the root window, where a task bar
    // hears them as a window manager does.
    const uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, root(), XCB_CW_EVENT_MASK, &rootEvents);
    xcb_flush(m_connection);
}

OtherProgram::~OtherProgram()
{
    // A failed connection has to be released this way too. Closing it also makes the server
    // destroy this client's windows and end its keyboard grab.
    xcb_disconnect(m_connection);
}

bool OtherProgram::show(const QRect &place)
{
    if (xcb_connection_has_error(m_connection))
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_window = xcb_generate_id(m_connection);
    // The values have to follow the order of their mask bits: background pixel first, then the
    // events. The events chosen are those readEvents() counts for this window.
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE
                                                        | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
                                                        | XCB_EVENT_MASK_POINTER_MOTION};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(place.x()), int16_t(place.y()),
                      uint16_t(place.width()), uint16_t(place.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // WM_NORMAL_HINTS: the place is the program's own.
    uint32_t hints[18] = {};
    // Bits 2 and 3 mark the position and the size as given by the program. The hints are set
    // before the window is mapped, because a window manager reads them when it places the window.
    hints[0] = (1 << 2) | (1 << 3);
    hints[1] = uint32_t(place.x());
    hints[2] = uint32_t(place.y());
    hints[3] = uint32_t(place.width());
    hints[4] = uint32_t(place.height());
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, 18, hints);
    xcb_map_window(m_connection, m_window);
    xcb_flush(m_connection);
    // A window manager takes over the mapping, so the window shows only some time after the
    // request. The sync then lets the manager finish what it had queued for the new window.
    return waitHandlingNothing([&] {
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, m_window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }) && syncWithWindowManager();
}

// Events already queued are read before the flag is cleared, so that lostKeys() tells only of
// losses after this point. The method does not wait for the keys to arrive; waitForKeys() does.
void OtherProgram::takeKeys()
{
    readEvents();
    m_lostKeys = false;
    if (underWindowManager()) {
        // Brought up from a task bar, as a user turns to a program under others' windows, and clicked into.
        DesktopWindows::bringUp(m_window);
        // The window has to be raised before the click, which would otherwise land on whatever
        // covers its centre.
        syncWithWindowManager();
        DesktopWindows::click(DesktopWindows::screenRect(m_window).center());
        return;
    }
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, m_window, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
}

// Grabs on the root window, so keys typed during the grab are reported there and do not count as
// typed into this window. False when another client already holds the keyboard.
bool OtherProgram::holdKeyboard()
{
    const xcb_grab_keyboard_cookie_t cookie =
        xcb_grab_keyboard(m_connection, false, root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    const XcbReply<xcb_grab_keyboard_reply_t> grab(xcb_grab_keyboard_reply(m_connection, cookie, nullptr));
    return grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
}

void OtherProgram::letKeyboardGo()
{
    xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
    // No reply is awaited here, so without the flush the request could stay in the buffer and the
    // grab go on.
    xcb_flush(m_connection);
}

void OtherProgram::watchKeysGoingToNoWindow()
{
    readEvents();
    m_keysWentToNoWindow = false;
    // The server tells the root window of the keys coming to it, or to none, from now on.
    const uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
    // A new mask replaces the old one, so it repeats the substructure events; without them
    // requests for attention would no longer be heard.
    xcb_change_window_attributes(m_connection, root(), XCB_CW_EVENT_MASK, &rootEvents);
    xcb_flush(m_connection);
}

bool OtherProgram::keysWentToNoWindow()
{
    // Every event the server sent before its answer has come in with it.
    keyboardFocus();
    readEvents();
    return m_keysWentToNoWindow;
}

bool OtherProgram::waitForKeysIn(WId window)
{
    // The focus must be on exactly this window; one inside it does not count.
    return waitHandlingNothing([&] { return keyboardFocus() == window; });
}

// Having the keys once is not enough, as the window manager may still move them while it works
// through its queue. They must still be here after it has answered twice.
bool OtherProgram::waitForKeys()
{
    return waitForKeysIn(m_window) && syncWithWindowManager() && syncWithWindowManager() && keyboardFocus() == m_window;
}

bool OtherProgram::lostKeys()
{
    readEvents();
    return m_lostKeys;
}

bool OtherProgram::waitForTypedKey()
{
    // Taken without reading the queue first, so a key that has arrived but was not yet read counts
    // as well. pointerEventAfter() does the opposite.
    const int before = m_typedKeys;
    return waitHandlingNothing([&] {
        readEvents();
        return m_typedKeys > before;
    });
}

// Acts as the source of an XDND drag: press in its own window, take the selection, move, announce
// the file, let go, drop. True means that the target has been handed the file's address, not that
// it is done with it. The target must be served by another thread or process, since the waits here
// would keep this thread from answering.
bool OtherProgram::dragFileOnto(const QString &path, WId target, const QPoint &onScreen)
{
    readEvents();
    m_draggedFile = QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    m_dropTaken = false;
    m_fileGiven = false;
    const QPoint start = DesktopWindows::screenRect(m_window).center();
    if (!pointerEventAfter(XCB_BUTTON_PRESS, [&] { DesktopWindows::press(start); }))
        return false;
    // Owned before the target hears of the drag, as it may ask for the data from then on. The time
    // is that of the press just received.
    xcb_set_selection_owner(m_connection, m_window, atom("XdndSelection"), m_pointerTime);
    // The pointer goes there in steps, as a hand moves it; the last step ends over the target.
    const int steps = 4;
    for (int step = 1; step <= steps; ++step) {
        // From (100, 100) to (500, 300) the stops are (200, 150), (300, 200), (400, 250) and (500,
        // 300).
        const QPoint at = start + (onScreen - start) * step / steps;
        // While the button is down, the server keeps sending the pointer's events to the window it
        // was pressed in, so they arrive even when the pointer is outside it.
        if (!pointerEventAfter(XCB_MOTION_NOTIFY, [&] { DesktopWindows::moveTo(at); })) {
            DesktopWindows::release();
            return false;
        }
    }
    const int answers = m_dragAnswers;
    // The protocol version, 5, sits in the top byte; the low bit is 0 because the up to three
    // types offered fit in the last three values.
    tellDrag(target, "XdndEnter", {quint32(m_window), 5u << 24, atom("text/uri-list"), 0, 0});
    // The position packs x in the upper 16 bits and y in the lower: (500, 300) becomes 0x01F4012C.
    tellDrag(target, "XdndPosition",
             {quint32(m_window), 0, quint32(onScreen.x()) << 16 | quint32(onScreen.y()), m_pointerTime, atom("XdndActionCopy")});
    const bool answered = waitHandlingNothing([&] {
        readEvents();
        return m_dragAnswers > answers;
    });
    // The release is tested first so that it happens whatever the target answered; no button stays
    // down. A target that did not accept in time is told that the drag has left.
    if (!pointerEventAfter(XCB_BUTTON_RELEASE, [] { DesktopWindows::release(); }) || !answered || !m_dropTaken) {
        tellDrag(target, "XdndLeave", {quint32(m_window), 0, 0, 0, 0});
        return false;
    }
    // Reading the release has updated the time, so the drop carries that of the release.
    tellDrag(target, "XdndDrop", {quint32(m_window), 0, m_pointerTime, 0, 0});
    return waitHandlingNothing([&] {
        readEvents();
        return m_fileGiven;
    });
}

// Old events are read before counting, so that only one arriving after the action ends the wait.
bool OtherProgram::pointerEventAfter(uint8_t type, const std::function<void()> &action)
{
    readEvents();
    const int before = m_pointerEvents.value(type);
    action();
    return waitHandlingNothing([&] {
        readEvents();
        return m_pointerEvents.value(type) > before;
    });
}

void OtherProgram::tellDrag(WId target, const char *message, const std::array<quint32, 5> &data)
{
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(target);
    event.type = atom(message);
    std::copy(data.cbegin(), data.cend(), event.data.data32);
    // With no event mask the server delivers the message to the client that created the target
    // window.
    xcb_send_event(m_connection, false, xcb_window_t(target), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(m_connection);
}

// Without a window manager the answer comes from the requests heard on the root window, otherwise
// from the state the manager keeps on the window. A recorded request is not taken back here when
// the program withdraws it.
bool OtherProgram::seesAttentionAskedFor(WId window)
{
    readEvents();
    // Metacity marks no window wholly in view as asking, whatever its program asked for.
    if (!underWindowManager()
        || (TestDesktops::windowManager() == QLatin1String("metacity") && DesktopWindows::whollyInView(window)))
        return m_attentionAsked.contains(window);
    const XcbReply<xcb_get_property_reply_t> state(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, false, xcb_window_t(window), atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
        nullptr));
    if (!state || state->format != 32)
        return false;
    const auto *states = static_cast<const xcb_atom_t *>(xcb_get_property_value(state.get()));
    const int count = xcb_get_property_value_length(state.get()) / int(sizeof(xcb_atom_t));
    return std::find(states, states + count, atom("_NET_WM_STATE_DEMANDS_ATTENTION")) != states + count;
}

// Checks the condition before the deadline, so it is tried at least once, then every 10
// milliseconds. Conditions that depend on events must call readEvents() themselves.
bool OtherProgram::waitHandlingNothing(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(TestLimits::waitMs());
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

quint32 OtherProgram::root() const
{
    return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
}

// Unlike its namesake in DesktopWindows, this passes on the server's 1 for keys that follow the
// pointer; that equals no real window's id.
WId OtherProgram::keyboardFocus() const
{
    const XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return focus ? WId(focus->focus) : 0;
}

// Works as in DesktopWindows, but on this connection, so the answer comes after the requests this
// program has sent. It also waits without running Qt's event loop.
bool OtherProgram::syncWithWindowManager()
{
    const xcb_window_t asking = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, asking, root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const uint32_t moved = 1;
    xcb_configure_window(m_connection, asking, XCB_CONFIG_WINDOW_X, &moved);
    xcb_flush(m_connection);
    const bool answered = waitHandlingNothing([&] {
        const XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, asking), nullptr));
        return geometry && geometry->x == int(moved);
    });
    xcb_destroy_window(m_connection, asking);
    xcb_flush(m_connection);
    return answered;
}

void OtherProgram::readEvents()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit marks events sent by another client, such as a drop target's answer; without
        // the mask they would match no case.
        switch (event->response_type & 0x7f) {
        case XCB_FOCUS_IN: {
            const auto *focusIn = reinterpret_cast<const xcb_focus_in_event_t *>(event);
            // Not a grab of the keyboard on the root window, or its end, which moves no keys.
            if (focusIn->event == root() && focusIn->mode != XCB_NOTIFY_MODE_GRAB
                && focusIn->mode != XCB_NOTIFY_MODE_UNGRAB
                && (focusIn->detail == XCB_NOTIFY_DETAIL_INFERIOR || focusIn->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT
                    || focusIn->detail == XCB_NOTIFY_DETAIL_NONE))
                m_keysWentToNoWindow = true;
            break;
        }
        case XCB_FOCUS_OUT: {
            const auto *focusOut = reinterpret_cast<const xcb_focus_out_event_t *>(event);
            // The keys gone to another window; not a window manager's grab of them for a moment, nor the
            // pointer's wandering, which the keys do not follow here.
            if (focusOut->event == m_window && focusOut->mode != XCB_NOTIFY_MODE_GRAB
                && focusOut->detail != XCB_NOTIFY_DETAIL_INFERIOR && focusOut->detail != XCB_NOTIFY_DETAIL_POINTER)
                m_lostKeys = true;
            break;
        }
        case XCB_KEY_PRESS:
            if (reinterpret_cast<const xcb_key_press_event_t *>(event)->event == m_window)
                ++m_typedKeys;
            break;
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_MOTION_NOTIFY: {
            // Press, release and move share the layout of their first fields.
            const auto *pointer = reinterpret_cast<const xcb_button_press_event_t *>(event);
            if (pointer->event == m_window) {
                ++m_pointerEvents[event->response_type & 0x7f];
                m_pointerTime = pointer->time;
            }
            break;
        }
        case XCB_SELECTION_REQUEST:
            giveDraggedFile(*reinterpret_cast<const xcb_selection_request_event_t *>(event));
            break;
        case XCB_CLIENT_MESSAGE: {
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            if (message->type == atom("XdndStatus")) {
                ++m_dragAnswers;
                // The lowest bit says whether the target would take a drop at the position last
                // told.
                m_dropTaken = message->data.data32[1] & 1;
                break;
            }
            // A state request carries 1 for adding, and up to two states in the next two values,
            // so both are compared.
            const bool added = message->data.data32[0] == 1;
            if (message->type == atom("_NET_WM_STATE") && added
                && (message->data.data32[1] == atom("_NET_WM_STATE_DEMANDS_ATTENTION")
                    || message->data.data32[2] == atom("_NET_WM_STATE_DEMANDS_ATTENTION")))
                m_attentionAsked.append(WId(message->window));
            break;
        }
        default:
            break;
        }
        std::free(event);
    }
}

void OtherProgram::giveDraggedFile(const xcb_selection_request_event_t &request)
{
    xcb_selection_notify_event_t answer = {};
    answer.response_type = XCB_SELECTION_NOTIFY;
    answer.time = request.time;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    // Every request gets an answer; one for other data keeps this NONE, which tells the requestor
    // that it was refused.
    answer.property = XCB_NONE;
    if (request.selection == atom("XdndSelection") && request.target == atom("text/uri-list") && !m_draggedFile.isEmpty()) {
        // A requestor of old names no property: the target's name stands for it.
        answer.property = request.property != XCB_NONE ? request.property : request.target;
        // The data must be in place before the notification goes out, since the requestor reads
        // the property on receiving it.
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, answer.property, request.target, 8,
                            uint32_t(m_draggedFile.size()), m_draggedFile.constData());
        m_fileGiven = true;
    }
    xcb_send_event(m_connection, false, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&answer));
    xcb_flush(m_connection);
}

// Atoms are numbered by the server, so the values match those other clients put into their
// messages.
quint32 OtherProgram::atom(const char *name) const
{
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, false, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
}
