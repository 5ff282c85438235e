#pragma once

#include <QByteArray>
#include <QPoint>

namespace ColorManagement {

// Where monitor colour profiles come from on this platform: the X11 "_ICC_PROFILE" root-window
// properties that colour daemons set ("_ICC_PROFILE_n" for the n-th monitor). The one place to
// replace for another windowing system.
class MonitorProfileSource
{
public:
    // A stable number for the monitor nearest to a desktop point (its index among the screens).
    static int monitorForPoint(const QPoint &point);
    // The ICC bytes set for that monitor; empty when it has none or no X11 display is in use.
    static QByteArray profileBytes(int monitor);
};

}
