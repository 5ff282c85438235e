/*
 * Measures how far the window manager's frame reaches beyond a top-level window on X11. It climbs
 * from the window to the root's child around it and compares the two rectangles in root
 * coordinates. Without a frame, or when a request fails, the margins are empty.
 */
#include "ui/widgets/WindowFrame.h"

#include "ui/widgets/XcbReply.h"

#include <QWidget>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cmath>

namespace WindowFrame {

QMargins around(QWidget *window)
{
    // Asks for the created state before winId(), which would otherwise create the native window.
    if (!window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created) || !QX11Info::isPlatformX11())
        return QMargins();
    xcb_connection_t *connection = QX11Info::connection();
    const xcb_window_t own = xcb_window_t(window->winId());
    // The root's child that holds the window.
    xcb_window_t holder = own;
    xcb_window_t root = XCB_WINDOW_NONE;
    for (;;) {
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, holder), nullptr));
        if (!tree)
            return QMargins();
        root = tree->root;
        if (tree->parent == root || tree->parent == XCB_WINDOW_NONE)
            break;
        holder = tree->parent;
    }
    if (holder == own)
        return QMargins();
    const XcbReply<xcb_get_geometry_reply_t> outer(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, holder), nullptr));
    const XcbReply<xcb_get_geometry_reply_t> inner(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, own), nullptr));
    // The window's own geometry is relative to its parent, so its origin is translated to the
    // root's coordinates.
    const XcbReply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, own, root, 0, 0), nullptr));
    if (!outer || !inner || !place)
        return QMargins();
    // X11 leaves the border out of width and height, so both sides are added.
    const int border = 2 * outer->border_width;
    const int left = place->dst_x - outer->x;
    const int top = place->dst_y - outer->y;
    const int right = outer->x + outer->width + border - (place->dst_x + inner->width);
    const int bottom = outer->y + outer->height + border - (place->dst_y + inner->height);
    // The X server counts the screen's pixels, the program its own.
    const qreal ratio = window->devicePixelRatioF();
    // Rounds up so that no part of the frame is lost: 5 pixels at a ratio of 2 give 3. Negative
    // distances become 0.
    const auto logical = [ratio](int pixels) { return int(std::ceil(qMax(0, pixels) / ratio)); };
    return QMargins(logical(left), logical(top), logical(right), logical(bottom));
}

} // namespace WindowFrame
