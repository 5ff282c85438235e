#include "ui/widgets/HeaderDrag.h"

#include "ui/widgets/WindowStateRequest.h"
#include "ui/widgets/XcbReply.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

namespace {

// Whether the left button is still down, as the server has it now, whatever of its events the program has
// yet to read; true off X11, where nothing tells.
bool headerDragButtonStillDown()
{
    if (!QX11Info::isPlatformX11())
        return true;
    xcb_connection_t *connection = QX11Info::connection();
    const XcbReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
        connection, xcb_query_pointer(connection, xcb_window_t(QX11Info::appRootWindow())), nullptr));
    return pointer && (pointer->mask & XCB_KEY_BUT_MASK_BUTTON_1);
}

} // namespace

HeaderDrag::HeaderDrag(QWidget *header)
    : QObject(header)
    , m_header(header)
{
    header->installEventFilter(this);
}

void HeaderDrag::install(QWidget *header)
{
    new HeaderDrag(header);
}

bool HeaderDrag::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_header)
        return false;
    QWidget *window = m_header->window();
    switch (event->type()) {
    // The second press of a double click arrives as a double click: it starts a move as any press does.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Buttons in the header take their own presses; the title and the free space pass theirs on.
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        QWindow *native = window->windowHandle();
        // A press whose button is up again by now was a click, its release on the way: a window manager
        // asked to move the window then would wait for a release with the pointer and the keys, and one
        // that takes no cancel of its move (xfwm4) would take the user's next key or click to end it.
        const bool held = headerDragButtonStillDown();
        m_systemMove = native && held && native->startSystemMove();
        m_following = held && !m_systemMove;
        m_grabOffset = press->globalPos() - window->pos();
        return true;
    }
    case QEvent::MouseMove:
        if (!m_following)
            return false;
        window->move(static_cast<QMouseEvent *>(event)->globalPos() - m_grabOffset);
        return true;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton || !(m_following || m_systemMove))
            return false;
        // The window manager ends its move on the release it takes itself. A release that reaches the
        // window was let go before the window manager took the pointer: it would wait for that release
        // for ever, moving the window with the pointer, unless told the move is over.
        if (m_systemMove)
            cancelSystemMove();
        m_systemMove = false;
        m_following = false;
        return true;
    default:
        return false;
    }
}

void HeaderDrag::cancelSystemMove()
{
    QWindow *native = m_header->window()->windowHandle();
    if (!native || !QX11Info::isPlatformX11())
        return;
    static const quint32 moveResize = WindowStateRequest::atom("_NET_WM_MOVERESIZE");
    xcb_connection_t *connection = QX11Info::connection();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(native->winId());
    message.type = moveResize;
    const uint32_t cancel = 11;
    message.data.data32[2] = cancel;
    xcb_send_event(connection, false, xcb_window_t(QX11Info::appRootWindow()),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}
