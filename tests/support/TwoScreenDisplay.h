#pragma once

#include <QtGui/qwindowdefs.h>

#include <sys/types.h>

// An X server of the test's own with two screens, for the windows meant for a second monitor. Qt sees
// two QScreens, each at 0,0 of its own root window, as on a desktop of two X screens. Start it before
// the application object exists: DISPLAY then names it. The destructor stops it.
class TwoScreenDisplay
{
public:
    TwoScreenDisplay() = default;
    ~TwoScreenDisplay();
    TwoScreenDisplay(const TwoScreenDisplay &) = delete;
    TwoScreenDisplay &operator=(const TwoScreenDisplay &) = delete;

    bool start();

    // The number of the X screen whose root window the native window belongs to, asked of the X
    // server itself; -1 when it does not answer.
    static int xScreenOf(WId window);

private:
    pid_t m_server = 0;
};
