#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The desktops a test of the program's windows meets users on: a window manager, started before any
// program as a session starts it ("openbox", "kwin" for Plasma's, "xfwm4" for Xfce's, "metacity" for
// GNOME's classic one, or "none" for a bare X server), and the ratio of the screen's pixels to the
// program's (1 on a 1920x1080 screen; 2 on a 3840x2160 one, where the programs the test starts run with
// QT_SCALE_FACTOR=2). A desktop is named "manager-ratio"
// ("kwin-2"). Each desktop is a run of the test program of its own, on an X server of its own and in a
// test root of its own below the test's; setting BRELVO_TEST_DESKTOP to a desktop's name runs that
// desktop alone.
namespace TestDesktops {

// The status of a test that passed where it ran but could not run on a desktop whose window manager the
// machine lacks: the build has CTest report it as not run (skipped), not as failed. QtTest's own
// statuses, the count of failures, stay below 128.
constexpr int notRunStatus = 200;

// The body of the test's main: prepares the environment and runs the test program once on each desktop,
// one after the other, each with an equal share of the time the test has left (TestLimits), and gives 0
// when every run passed, notRunStatus when the others passed but one could not run for want of its window
// manager, 1 when one failed; a run that crashed ends the runs, as what it left behind is no ground for
// the next. Inside the run of one desktop it starts that desktop's server and window manager, sets
// QT_SCALE_FACTOR to its ratio and gives runTest's status, or notRunStatus, saying why, when the window
// manager's program is not on the PATH; with BRELVO_TEST_EVERY_DESKTOP set (tools/test sets it, having
// installed the window managers) a missing window manager fails the desktop instead.
int run(int argc, char *argv[], const QStringList &desktops, const std::function<int(int, char **)> &runTest);

// Whether this is the run of one desktop, not the test's own run that starts them.
bool onOneDesktop();
// The desktop of this run: its window manager ("none" without one) and its ratio.
QString windowManager();
int ratio();

} // namespace TestDesktops
