/*
 * Starts Xvfb with two screens and points DISPLAY at it, then tells which screen a window is on.
 * The server picks a free display number itself and reports it through a pipe, so start blocks
 * until it has the number or the server ends.
 */
#include "tests/support/TwoScreenDisplay.h"

#include <QX11Info>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

TwoScreenDisplay::~TwoScreenDisplay()
{
    // A failed fork leaves -1 here, and kill with -1 would signal every process it may.
    if (m_server > 0) {
        kill(m_server, SIGTERM);
        waitpid(m_server, nullptr, 0);
    }
}

bool TwoScreenDisplay::start()
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    m_server = fork();
    if (m_server == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-screen", "1",
               "1280x1024x24", "-nolisten", "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, read meets the end of the pipe if the server exits
    // without reporting.
    close(fds[1]);
    char number[16] = {};
    ssize_t total = 0;
    while (total < ssize_t(sizeof(number)) - 1) {
        const ssize_t n = read(fds[0], number + total, size_t(ssize_t(sizeof(number)) - 1 - total));
        if (n <= 0 || number[total + n - 1] == '\n') {
            total += n > 0 ? n : 0;
            break;
        }
        total += n;
    }
    close(fds[0]);
    if (total <= 0)
        return false;
    // Cut at the line feed: "99\n" gives ":99".
    const std::string display = ":" + std::string(number, size_t(total)).substr(0, std::string(number).find('\n'));
    setenv("DISPLAY", display.c_str(), 1);
    return true;
}

int TwoScreenDisplay::xScreenOf(WId window)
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
    // Screens are listed in number order, so the count of steps to the matching root is the
    // number.
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem;
         xcb_screen_next(&screen), ++number) {
        if (screen.data->root == root)
            return number;
    }
    return -1;
}
