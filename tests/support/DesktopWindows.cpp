/*
 * Asks the X server about windows and sends it made-up mouse and key input, all over the
 * connection Qt already has. The queries are round trips that wait for the server's reply; a
 * window that has gone gives no reply, which turns into an empty, zero or false result. What the
 * window manager knows is read from properties it keeps on the root window and on the windows it
 * manages. Input is only queued by the low-level helper, so whoever calls it flushes, and no input
 * call waits for a program to react.
 */
#include "tests/support/DesktopWindows.h"

#include "ui/widgets/XcbReply.h"

#include <QHash>
#include <QStringList>
#include <QX11Info>
#include <QtTest/QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// This is the connection Qt's own windows use, so requests made here keep their order with Qt's.
// Qt owns it; it must not be closed here.
xcb_connection_t *connection()
{
    return QX11Info::connection();
}

xcb_window_t root()
{
    return xcb_window_t(QX11Info::appRootWindow());
}

xcb_atom_t atom(const char *name)
{
    // The false asks the server to create the atom when no client has used the name yet, so NONE
    // means that no reply came.
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), false, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a window's property of that type; empty when it has none.
QList<quint32> propertyValues(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // The length counts 32-bit units, so at most 1024 values are read. A property of another type
    // comes back without its data, which leaves the list empty.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection(), xcb_get_property(connection(), false, window, property, type, 0, 1024), nullptr));
    QList<quint32> values;
    if (!reply || reply->format != 32)
        return values;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        values.append(data[i]);
    return values;
}

// Searches the server's keyboard table, which lists a fixed number of keysyms for each keycode in
// turn: with 7 per code, the second code's start at index 7. The lowest code that has the keysym
// on any level wins, and the level is not passed on, so a caller must hold Shift itself. 0 can
// stand for no key because X keycodes start at 8.
xcb_keycode_t keycodeOf(xcb_keysym_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(connection());
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection(), xcb_get_keyboard_mapping(connection(), setup->min_keycode, uint8_t(count)), nullptr));
    if (!mapping)
        return 0;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        for (int level = 0; level < perCode; ++level) {
            if (keysyms[code * perCode + level] == keysym)
                return xcb_keycode_t(setup->min_keycode + code);
        }
    }
    return 0;
}

// The keysym of a key's name as key sequences write it; 0 for a name not listed.
xcb_keysym_t keysymOf(const QString &name)
{
    static const QHash<QString, xcb_keysym_t> named{
        {QStringLiteral("Ctrl"), 0xffe3},   {QStringLiteral("Shift"), 0xffe1},  {QStringLiteral("Alt"), 0xffe9},
        {QStringLiteral("Escape"), 0xff1b}, {QStringLiteral("Return"), 0xff0d}, {QStringLiteral("Tab"), 0xff09},
        {QStringLiteral("Down"), 0xff54},   {QStringLiteral("Up"), 0xff52},     {QStringLiteral("Space"), 0x20},
        {QStringLiteral("Comma"), 0x2c}};
    if (named.contains(name))
        return named.value(name);
    // The keysyms of ASCII letters and digits equal their character codes. Letters are looked up
    // in lower case, so "E" is the key that types e, and only a "Shift" in the sequence makes it a
    // capital.
    if (name.size() == 1 && name.at(0).isLetterOrNumber() && name.at(0).unicode() < 0x80)
        return xcb_keysym_t(name.at(0).toLower().unicode());
    return 0;
}

// Queues one event through the server's test extension without flushing, so that several can go
// out together. The detail is a keycode or a button number; for a motion it is 0, which makes the
// position absolute on the root window. Only a motion uses the position.
void fakeInput(uint8_t type, uint8_t detail, const QPoint &position = QPoint())
{
    xcb_test_fake_input(connection(), type, detail, XCB_CURRENT_TIME, root(), int16_t(position.x()),
                        int16_t(position.y()), XCB_NONE);
}

// Presses or lets go of the key of that name alone; false for a key the keyboard does not have.
bool fakeKey(const QString &name, uint8_t type)
{
    const xcb_keycode_t key = keycodeOf(keysymOf(name));
    if (!key)
        return false;
    // Flushed at once, as the key may have to stay down while the test does other things.
    fakeInput(type, key);
    xcb_flush(connection());
    return true;
}

// The X server's number of a mouse button.
uint8_t buttonNumber(Qt::MouseButton button)
{
    return button == Qt::MiddleButton ? 2 : button == Qt::RightButton ? 3 : 1;
}

// The windows shown on the root window, bottom to top: those no window manager places (menus, lists),
// or the others.
QList<xcb_window_t> viewableRootChildren(bool overrideRedirect)
{
    QList<xcb_window_t> windows;
    const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection(), xcb_query_tree(connection(), root()), nullptr));
    if (!tree)
        return windows;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        // A window can vanish between the listing and this query; it then has no attributes and is
        // left out.
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            connection(), xcb_get_window_attributes(connection(), children[i]), nullptr));
        if (attributes && bool(attributes->override_redirect) == overrideRedirect
            && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            windows.append(children[i]);
    }
    return windows;
}

} // namespace

WId DesktopWindows::transientParentOf(WId window)
{
    const QList<quint32> parent = propertyValues(xcb_window_t(window), XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    return parent.isEmpty() ? 0 : WId(parent.first());
}

bool DesktopWindows::isViewable(WId window)
{
    // The server itself reports a mapped window as viewable only when all its ancestors are
    // mapped, so there is no need to climb the tree.
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection(), xcb_get_window_attributes(connection(), xcb_window_t(window)), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

QRect DesktopWindows::screenRect(WId window)
{
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), xcb_drawable_t(window)), nullptr));
    // The geometry's own position is relative to the parent, which under a window manager is
    // usually the frame. Translating the window's corner (0, 0) to the root window gives the place
    // on the screen.
    const XcbReply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
        connection(), xcb_translate_coordinates(connection(), xcb_window_t(window), root(), 0, 0), nullptr));
    if (!geometry || !place)
        return QRect();
    return QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
}

QRect DesktopWindows::frameRect(WId window)
{
    // Left, right, top and bottom.
    const QList<quint32> extents = propertyValues(xcb_window_t(window), atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    const QRect inside = screenRect(window);
    if (extents.size() != 4)
        return inside;
    // Extents of 5, 5, 24, 5 around a 400x300 window at (105, 124) give a 410x329 rectangle at
    // (100, 100).
    return inside.adjusted(-int(extents.at(0)), -int(extents.at(2)), int(extents.at(1)), int(extents.at(3)));
}

bool DesktopWindows::frameStated(WId window)
{
    return propertyValues(xcb_window_t(window), atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL).size() == 4;
}

QRect DesktopWindows::frameWindowRect(WId window)
{
    // The root's child that the window is in.
    xcb_window_t holder = xcb_window_t(window);
    // Climbs one parent at a time until the holder's parent is the root window. The root window
    // itself has no parent, which ends the loop too. A window destroyed on the way gives an empty
    // rectangle.
    for (;;) {
        const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection(), xcb_query_tree(connection(), holder), nullptr));
        if (!tree)
            return QRect();
        if (tree->parent == root() || tree->parent == XCB_WINDOW_NONE)
            break;
        holder = tree->parent;
    }
    return screenRect(WId(holder));
}

QList<WId> DesktopWindows::managedStacking()
{
    QList<WId> windows;
    for (quint32 window : propertyValues(root(), atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW))
        windows.append(WId(window));
    return windows;
}

QList<WId> DesktopWindows::managedWindows()
{
    QList<WId> windows;
    for (quint32 window : propertyValues(root(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW))
        windows.append(WId(window));
    return windows;
}

QPoint DesktopWindows::uncovered(const QRect &area, const QRect &cover)
{
    // Tries a grid of points 10 pixels apart, row by row from the top. With an area of 100x100 at
    // (0, 0) whose upper 50 rows are covered, the rows at 10 to 40 fail and (10, 50) is returned.
    // A gap between grid points is not seen, and an area less than 21 pixels wide or high has no
    // point to try.
    for (int y = area.top() + 10; y <= area.bottom() - 10; y += 10) {
        for (int x = area.left() + 10; x <= area.right() - 10; x += 10) {
            if (!cover.contains(QPoint(x, y)))
                return QPoint(x, y);
        }
    }
    return QPoint();
}

bool DesktopWindows::whollyInView(WId window)
{
    const QList<WId> stacking = managedStacking();
    const QRect shown = frameRect(window);
    const int index = stacking.indexOf(window);
    // The list runs from bottom to top, so only the entries after the window's own can cover it.
    // Minimized windows stay in the list but are not viewable, hence that check. A window missing
    // from the list counts as not in view.
    return index >= 0 && std::none_of(stacking.cbegin() + index + 1, stacking.cend(), [&shown](WId above) {
        return isViewable(above) && frameRect(above).intersects(shown);
    });
}

bool DesktopWindows::isModal(WId window)
{
    return propertyValues(xcb_window_t(window), atom("_NET_WM_STATE"), XCB_ATOM_ATOM).contains(atom("_NET_WM_STATE_MODAL"));
}

bool DesktopWindows::staysOnTop(WId window)
{
    return propertyValues(xcb_window_t(window), atom("_NET_WM_STATE"), XCB_ATOM_ATOM)
        .contains(atom("_NET_WM_STATE_ABOVE"));
}

QList<WId> DesktopWindows::shownWindows()
{
    QList<WId> windows;
    for (xcb_window_t window : viewableRootChildren(false))
        windows.append(WId(window));
    return windows;
}

WId DesktopWindows::onRoot(WId window)
{
    // Same climb as in frameWindowRect, but it gives the holder's id. Starting from the root
    // window itself leads to parent 0, which the server does not know, so the result is 0.
    for (auto held = xcb_window_t(window);;) {
        const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection(), xcb_query_tree(connection(), held), nullptr));
        if (!tree)
            return 0;
        if (tree->parent == tree->root)
            return WId(held);
        held = tree->parent;
    }
}

QList<WId> DesktopWindows::shownMenus()
{
    // Looked up before the loop, as each atom costs a round trip.
    const QList<xcb_atom_t> menuTypes{atom("_NET_WM_WINDOW_TYPE_POPUP_MENU"), atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU")};
    const xcb_atom_t windowType = atom("_NET_WM_WINDOW_TYPE");
    QList<WId> popups;
    for (xcb_window_t window : viewableRootChildren(true)) {
        const QList<quint32> types = propertyValues(window, windowType, XCB_ATOM_ATOM);
        // A window may list several types in order of preference, so one match anywhere in the
        // list is enough.
        if (std::any_of(types.cbegin(), types.cend(), [&](quint32 type) { return menuTypes.contains(type); }))
            popups.append(WId(window));
    }
    return popups;
}

WId DesktopWindows::keyboardFocus()
{
    const XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
    // The server reports 1 when the keys follow the pointer and 0 when they go nowhere; neither is
    // a window, so both become 0.
    return focus && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT ? WId(focus->focus) : 0;
}

bool DesktopWindows::ownedByWindowManager(WId window)
{
    const QList<quint32> own = propertyValues(root(), atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    // A client's windows share the bits of their ids above the part each client numbers its own with.
    const quint32 clientBits = ~xcb_get_setup(connection())->resource_id_mask;
    // With a mask of 0x1fffff, 0x0040000a and 0x00400123 both leave 0x00400000 and belong to one
    // client, while 0x00600005 belongs to another.
    return !own.isEmpty() && (own.first() & clientBits) == (quint32(window) & clientBits);
}

void DesktopWindows::bringUp(WId window)
{
    const QList<quint32> own = propertyValues(root(), atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    if (own.isEmpty()) {
        // Without a window manager nobody would act on a request, so the focus is set directly.
        // The query after it returns only once the server has carried that out.
        xcb_set_input_focus(connection(), XCB_INPUT_FOCUS_PARENT, xcb_window_t(window), XCB_CURRENT_TIME);
        keyboardFocus();
        return;
    }
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window);
    message.type = atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // asked by a task bar, for the user
    // The event is sent to the root window, where the window manager listens with these masks; the
    // window to bring up is named inside the message.
    xcb_send_event(connection(), false, root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    // Once the server has answered, the window manager has the request ahead of any client's next one.
    keyboardFocus();
}

bool DesktopWindows::syncWithWindowManager(int timeoutMs)
{
    // A window manager takes every request to move a window on the root window in its turn, and passes on
    // those of a window it does not manage: a window of the test's own, never shown, has moved once it
    // has handled all that reached it before the request.
    const xcb_window_t asking = xcb_generate_id(connection());
    // Created at x = 0, so that an x of 1 can only come from the request below. Without a window
    // manager the server moves the window itself and the wait ends at once.
    xcb_create_window(connection(), XCB_COPY_FROM_PARENT, asking, root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const uint32_t moved = 1;
    xcb_configure_window(connection(), asking, XCB_CONFIG_WINDOW_X, &moved);
    xcb_flush(connection());
    // This wait keeps running Qt's event loop, so the test's own windows go on handling events
    // meanwhile.
    const bool answered = QTest::qWaitFor(
        [&] {
            const XcbReply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), asking), nullptr));
            return geometry && geometry->x == int(moved);
        },
        timeoutMs);
    xcb_destroy_window(connection(), asking);
    xcb_flush(connection());
    return answered;
}

void DesktopWindows::click(const QPoint &screenPosition)
{
    // The server handles the three in order, so the press lands at the new position.
    fakeInput(XCB_MOTION_NOTIFY, 0, screenPosition);
    fakeInput(XCB_BUTTON_PRESS, 1);
    fakeInput(XCB_BUTTON_RELEASE, 1);
    xcb_flush(connection());
}

// Leaves the button down; each press needs a release with the same button, or later input is taken
// as part of the drag.
void DesktopWindows::press(const QPoint &screenPosition, Qt::MouseButton button)
{
    fakeInput(XCB_MOTION_NOTIFY, 0, screenPosition);
    fakeInput(XCB_BUTTON_PRESS, buttonNumber(button));
    xcb_flush(connection());
}

void DesktopWindows::moveTo(const QPoint &screenPosition)
{
    fakeInput(XCB_MOTION_NOTIFY, 0, screenPosition);
    xcb_flush(connection());
}

void DesktopWindows::release(Qt::MouseButton button)
{
    fakeInput(XCB_BUTTON_RELEASE, buttonNumber(button));
    xcb_flush(connection());
}

bool DesktopWindows::pressKeys(const QString &sequence)
{
    // All keys are looked up before the first is pressed, so that giving up halfway cannot leave a
    // modifier held down.
    QList<xcb_keycode_t> keys;
    for (const QString &name : sequence.split(QLatin1Char('+'))) {
        const xcb_keycode_t key = keycodeOf(keysymOf(name));
        if (!key)
            return false;
        keys.append(key);
    }
    for (xcb_keycode_t key : keys)
        fakeInput(XCB_KEY_PRESS, key);
    // Let go in reverse, as fingers do: for "Ctrl+E", Ctrl goes down, E down, E up, Ctrl up, so
    // the modifier holds for the whole stroke.
    for (auto key = keys.crbegin(); key != keys.crend(); ++key)
        fakeInput(XCB_KEY_RELEASE, *key);
    xcb_flush(connection());
    return true;
}

// The key stays down for the whole display until letKeyGo is called with the same name.
bool DesktopWindows::holdKey(const QString &name)
{
    return fakeKey(name, XCB_KEY_PRESS);
}

bool DesktopWindows::letKeyGo(const QString &name)
{
    return fakeKey(name, XCB_KEY_RELEASE);
}
