#include "ui/widgets/WindowStateRequest.h"

#include "ui/widgets/XcbReply.h"

#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstring>

namespace WindowStateRequest {

quint32 atom(const char *name)
{
    xcb_connection_t *connection = QX11Info::connection();
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void set(QWindow *window, quint32 state, bool on)
{
    if (!window->handle())
        return;
    xcb_connection_t *connection = QX11Info::connection();
    const auto id = xcb_window_t(window->winId());
    // The native window may have gone on the server already; its root is where the request goes.
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr));
    if (!tree)
        return;
    static const quint32 windowState = atom("_NET_WM_STATE");
    // As a client asks for a state of its window on the screen (the framework's own requests wait on its
    // idea of the window's state, which may be older than the window manager's).
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = windowState;
    message.data.data32[0] = on ? 1 : 0; // add or remove
    message.data.data32[1] = state;
    message.data.data32[3] = 1; // asked by the program
    xcb_send_event(connection, false, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

} // namespace WindowStateRequest
