#pragma once

#include "tests/support/TestSupport.h"

#include <QImage>
#include <QStringList>
#include <QtGui/qwindowdefs.h>

#include <sys/types.h>

// An X server of a test's own, for tests that need screens other than the shared display: started
// before the application object connects to it, stopped when it goes out of scope, and ended by the
// system when the thread that started it ends (start it from the main thread), so that a test that
// crashes leaves no server behind. The server writes its messages to xvfb.log in the test's folder,
// never to the test's own output.
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // Starts Xvfb with one screen per size ("1920x1080x24") and points DISPLAY at it; says why when it cannot.
    bool start(const QStringList &screens);
    // A desktop of two X screens, 1920x1080 and 1280x1024, for the windows meant for a second monitor.
    bool startTwoScreens();
    // The window managers a test's desktop can run: openbox, KDE Plasma's KWin, Xfce's xfwm4 and GNOME's
    // classic metacity, each without compositing.
    enum class WindowManager { Openbox, KWin, Xfwm4, Metacity };
    // The program that runs the window manager, found on the PATH.
    static QString program(WindowManager manager);
    // Starts a window manager on the server started, as a user's desktop runs one, and waits until it
    // manages the screen; it ends with the server, and with the test however that ends. Says why when it
    // cannot. Never start one on a display that other tests share.
    bool startWindowManager(WindowManager manager = WindowManager::Openbox);
    // Ends the window manager, its session bus, then the server.
    void stop();

    // The number of the X screen whose root window the native window belongs to, asked of the X server
    // itself; -1 when it does not answer. With several screens, Qt sees one QScreen for each, each at 0,0
    // of its own root window, as on a desktop of several X screens.
    static int xScreenOf(WId window);
    // The pixels of an X screen's root window as the server holds them, the windows shown on it
    // included: what a user of that monitor sees. A null image, with a warning, when the server does
    // not answer or keeps the screen in a layout other than 8-bit red, green and blue in 32 bits.
    static QImage screenImage(int screenNumber);
    // What the native window shows: its part of its X screen's root window, windows above it
    // included. A null image when the server does not answer.
    static QImage windowImage(WId window);

private:
    // Starts a session bus of the test's own, which xfwm4 reads its settings over; its address, empty when
    // it does not start. It ends with the server.
    QString startSessionBus();

    pid_t m_pid = 0;
    pid_t m_windowManagerPid = 0;
    pid_t m_sessionBusPid = 0;
};

// The main function of a test whose program needs a second monitor: the test and the program it starts
// take the display of a server of two screens (XvfbServer::startTwoScreens) from the environment.
#define BRELVO_TEST_MAIN_ON_TWO_SCREENS(TestObject)                                                                    \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        TestSupport::prepareEnvironment();                                                                             \
        XvfbServer server;                                                                                             \
        if (!server.startTwoScreens())                                                                                 \
            return 1;                                                                                                  \
        QApplication app(argc, argv);                                                                                  \
        TestObject tc;                                                                                                 \
        return TestSupport::runTests(&tc, argc, argv);                                                                 \
    }
