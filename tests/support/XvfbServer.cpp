#include "tests/support/XvfbServer.h"

#include <QX11Info>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

XvfbServer::~XvfbServer()
{
    stop();
}

bool XvfbServer::start(const QStringList &screens)
{
    int fds[2];
    if (pipe(fds) != 0) {
        qWarning("Could not start Xvfb: %s", strerror(errno));
        return false;
    }
    // Everything the child needs is made before the fork: it only calls exec.
    std::vector<std::string> arguments{"Xvfb", "-displayfd", std::to_string(fds[1])};
    for (int i = 0; i < screens.size(); ++i) {
        arguments.push_back("-screen");
        arguments.push_back(std::to_string(i));
        arguments.push_back(screens.at(i).toStdString());
    }
    arguments.push_back("-nolisten");
    arguments.push_back("tcp");
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);

    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (m_pid < 0) {
        qWarning("Could not start Xvfb: %s", strerror(errno));
        close(fds[0]);
        m_pid = 0;
        return false;
    }
    // Xvfb writes the display number and a line feed once it accepts connections.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        qWarning("Could not start an X server with the screens %s", qPrintable(screens.join(QLatin1Char(' '))));
        stop();
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

bool XvfbServer::startTwoScreens()
{
    return start({QStringLiteral("1920x1080x24"), QStringLiteral("1280x1024x24")});
}

void XvfbServer::stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }
}

int XvfbServer::xScreenOf(WId window)
{
    xcb_connection_t *connection = QX11Info::connection();
    if (!connection)
        return -1;
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_drawable_t(window)), nullptr);
    if (!geometry)
        return -1;
    const xcb_window_t root = geometry->root;
    free(geometry);
    int number = 0;
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem;
         xcb_screen_next(&screen), ++number) {
        if (screen.data->root == root)
            return number;
    }
    return -1;
}
