/*
 * Finds the screen for a desktop point and fetches the colour profile stored for a screen number
 * on the X11 root window. The two steps are independent: the number from the first selects the
 * property name in the second. No state is kept, so each profile request asks the X server again
 * and waits for its replies. Every failure on that path ends in an empty byte array.
 */
#include "project/MonitorProfileSource.h"

#include <QGuiApplication>
#include <QScreen>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <limits>

namespace ColorManagement {

int MonitorProfileSource::monitorForPoint(const QPoint &point)
{
    // The screen list needs a running GUI application; without one the answer is 0.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 0;
    const QList<QScreen *> screens = QGuiApplication::screens();
    int best = 0;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (int i = 0; i < screens.size(); ++i) {
        const QRect geometry = screens.at(i)->geometry();
        if (geometry.contains(point))
            return i;
        // Distance is zero along an axis where the point lies within the screen's span. For a
        // point at x = -10 beside a screen starting at x = 0, dx is 10 and, with y inside, the
        // squared distance is 100.
        const qint64 dx = point.x() < geometry.left() ? geometry.left() - point.x() : qMax(0, point.x() - geometry.right());
        const qint64 dy = point.y() < geometry.top() ? geometry.top() - point.y() : qMax(0, point.y() - geometry.bottom());
        const qint64 distance = dx * dx + dy * dy;
        // The strict comparison leaves a tie with the lower index.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

QByteArray MonitorProfileSource::profileBytes(int monitor)
{
    if (!QX11Info::isPlatformX11())
        return QByteArray();
    xcb_connection_t *connection = QX11Info::connection();
    if (!connection)
        return QByteArray();
    const QByteArray atomName = monitor == 0 ? QByteArrayLiteral("_ICC_PROFILE")
                                             : QByteArrayLiteral("_ICC_PROFILE_") + QByteArray::number(monitor);
    // The argument 1 asks only for an existing atom, so a lookup never creates the name on the
    // server.
    xcb_intern_atom_reply_t *atomReply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(atomName.size()), atomName.constData()), nullptr);
    if (!atomReply)
        return QByteArray();
    const xcb_atom_t atom = atomReply->atom;
    std::free(atomReply);
    if (atom == XCB_ATOM_NONE)
        return QByteArray();
    // ICC profiles are a few kilobytes; 64 MiB (in 32-bit units) is far beyond any real one.
    const uint32_t maximumLength = 16u * 1024u * 1024u;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(QX11Info::appRootWindow()), atom, XCB_ATOM_CARDINAL, 0,
                         maximumLength),
        nullptr);
    if (!reply)
        return QByteArray();
    QByteArray bytes;
    // Bytes left over mean the property exceeded the limit; a partial profile is dropped. A
    // missing property has format 0 and also leaves the result empty.
    if (reply->format == 8 && reply->bytes_after == 0) {
        const int length = xcb_get_property_value_length(reply);
        bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), length);
    }
    // The value lies inside the reply, so it is copied out before this.
    std::free(reply);
    return bytes;
}

}
