#include "ui/shell/FramedWindowPositions.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// Whether the native window is one of the application's top-level windows: a child window's position
// is its parent's business.
bool isTopLevelWindow(xcb_window_t window)
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (const QWindow *topLevel : windows) {
        if (topLevel->handle() && xcb_window_t(topLevel->winId()) == window)
            return true;
    }
    return false;
}

// Tells the framework where the window manager's frame has put the window, in the synthetic event the
// window manager sends for a move of its frame: the position on the root window, with the window's
// size. A window straight on the root window (no window manager, or none framing it) is left alone:
// the framework's own reading is true then.
void tellFramedPosition(xcb_window_t window)
{
    xcb_connection_t *connection = QX11Info::connection();
    const ReplyPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree || tree->parent == tree->root)
        return;
    const ReplyPtr<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, tree->root, 0, 0), nullptr));
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!place || !geometry)
        return;
    xcb_configure_notify_event_t event{};
    event.response_type = XCB_CONFIGURE_NOTIFY;
    event.event = window;
    event.window = window;
    event.above_sibling = XCB_NONE;
    event.x = place->dst_x;
    event.y = place->dst_y;
    event.width = geometry->width;
    event.height = geometry->height;
    event.border_width = geometry->border_width;
    xcb_send_event(connection, false, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

} // namespace

FramedWindowPositions::FramedWindowPositions(QObject *parent)
    : QObject(parent)
{
    if (QX11Info::isPlatformX11()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_installed = true;
    }
}

FramedWindowPositions::~FramedWindowPositions()
{
    if (m_installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool FramedWindowPositions::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
        return false;
    // The window manager maps a window it manages once its frame stands where the window goes. The
    // framework has read the events from before by then, the stale one among them.
    const auto *mapped = reinterpret_cast<const xcb_map_notify_event_t *>(event);
    if (mapped->event == mapped->window && isTopLevelWindow(mapped->window))
        tellFramedPosition(mapped->window);
    return false;
}
