#pragma once

#include <QStringList>

#include <sys/types.h>

// An X server of a test's own, for tests that need screens other than the shared display: started
// before the application object connects to it, stopped when it goes out of scope.
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // Starts Xvfb with one screen per size ("1920x1080x24") and points DISPLAY at it.
    bool start(const QStringList &screens);
    void stop();

private:
    pid_t m_pid = 0;
};
