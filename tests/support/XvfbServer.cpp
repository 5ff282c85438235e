#include "tests/support/XvfbServer.h"

#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TiedProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRect>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Whether the screen's root visual keeps red, green and blue in the bytes of 0x00RRGGBB.
bool rootVisualIsRgb(const xcb_screen_t &screen)
{
    for (xcb_depth_iterator_t depth = xcb_screen_allowed_depths_iterator(&screen); depth.rem; xcb_depth_next(&depth)) {
        for (xcb_visualtype_iterator_t visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
             xcb_visualtype_next(&visual)) {
            if (visual.data->visual_id == screen.root_visual)
                return visual.data->red_mask == 0xff0000 && visual.data->green_mask == 0xff00
                       && visual.data->blue_mask == 0xff;
        }
    }
    return false;
}

// Closes the descriptor folder's entries above standard error but `kept`: the descriptors the process
// has open. Walking up to the limit of open descriptors instead would take minutes where a container
// sets that limit near a billion. False when the folder cannot be read.
bool closeListedDescriptors(int kept)
{
    const int folder = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    // Closing an entry while the folder is read leaves the entries above it in the listing: the folder
    // lists the open descriptors in increasing order from where the last read ended.
    alignas(dirent64) char entries[4096];
    ssize_t length = 0;
    while ((length = getdents64(folder, entries, sizeof entries)) > 0) {
        for (ssize_t offset = 0; offset < length;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(entries + offset);
            offset += entry->d_reclen;
            int fd = 0;
            const char *digit = entry->d_name;
            for (; *digit >= '0' && *digit <= '9'; ++digit)
                fd = fd * 10 + (*digit - '0');
            if (*digit == '\0' && digit != entry->d_name && fd > STDERR_FILENO && fd != kept && fd != folder)
                close(fd);
        }
    }
    close(folder);
    return length == 0;
}

// In a child between fork and exec: closes every descriptor above standard error but `kept`, with
// close_range or, where the system has none or refuses it, through the descriptor folder; one by one up
// to the limit of open descriptors only where that folder is missing too. Makes only async-signal-safe
// calls, and allocates nothing.
void closeOtherDescriptors(int kept, long openLimit)
{
    const unsigned first = STDERR_FILENO + 1;
    const bool belowClosed = unsigned(kept) <= first || close_range(first, unsigned(kept) - 1, 0) == 0;
    if (belowClosed && close_range(unsigned(kept) + 1, ~0u, 0) == 0)
        return;
    if (closeListedDescriptors(kept))
        return;
    for (long fd = first; fd < openLimit; ++fd) {
        if (fd != kept)
            close(int(fd));
    }
}

xcb_atom_t internedAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// Starts the program of `argv` as a child tied to the test (it ends when the thread that started it does,
// however the test ends), reading nothing, writing its messages to the log file, and keeping of the
// test's other descriptors only `kept` (STDERR_FILENO for none). The child's id; -1, errno set, when none
// started. Everything the child needs is made before the fork: it only makes async-signal-safe calls.
pid_t startTiedChild(char *const argv[], const QString &logPath, int kept)
{
    const int log = open(QFile::encodeName(logPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t child = -1;
    if (log >= 0 && nothing >= 0) {
        const long openLimit = sysconf(_SC_OPEN_MAX);
        const pid_t test = getpid();
        child = fork();
        if (child == 0) {
            // A test that ended before this line leaves no child either.
            if (!TiedProcess::tieToParent(test))
                _exit(127);
            dup2(nothing, STDIN_FILENO);
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            if (kept > STDERR_FILENO)
                fcntl(kept, F_SETFD, 0);
            closeOtherDescriptors(kept, openLimit);
            execvp(argv[0], argv);
            _exit(127);
        }
    }
    const int error = errno;
    for (int fd : {log, nothing}) {
        if (fd >= 0)
            close(fd);
    }
    errno = error;
    return child;
}

// Starts the program whose arguments `arguments` makes as startTiedChild does, keeping it the write end
// of a pipe, whose number it is given to put into the arguments, and reads the first line it writes there:
// what it reports once it serves (a display's number, a bus's address). The child's id, -1 with errno set
// when none started; the line empty when it ended without writing one.
pid_t startReportingChild(const std::function<std::vector<std::string>(int)> &arguments, const QString &logPath,
                          std::string *line)
{
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    std::vector<std::string> argumentList = arguments(fds[1]);
    std::vector<char *> argv;
    for (std::string &argument : argumentList)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    // Of the test's other descriptors the child keeps only the one it reports on.
    const pid_t child = startTiedChild(argv.data(), logPath, fds[1]);
    const int error = errno;
    close(fds[1]);
    char c = 0;
    while (child > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        *line += c;
    close(fds[0]);
    errno = error;
    return child;
}

} // namespace

XvfbServer::~XvfbServer()
{
    stop();
}

bool XvfbServer::start(const QStringList &screens)
{
    // The server's own messages go to a file of the test's: the test's standard output and error are
    // the test runner's pipe, which has to end when the test ends, also when a crash leaves no code to
    // stop the server.
    const QString logPath = TestSupport::testRoot() + QStringLiteral("/xvfb.log");
    std::string number;
    // Xvfb writes the display number and a line feed once it accepts connections.
    m_pid = startReportingChild(
        [&screens](int reportFd) {
            std::vector<std::string> arguments{"Xvfb", "-displayfd", std::to_string(reportFd)};
            for (int i = 0; i < screens.size(); ++i) {
                arguments.push_back("-screen");
                arguments.push_back(std::to_string(i));
                arguments.push_back(screens.at(i).toStdString());
            }
            arguments.push_back("-nolisten");
            arguments.push_back("tcp");
            return arguments;
        },
        logPath, &number);
    if (m_pid < 0) {
        qWarning("Could not start Xvfb: %s", strerror(errno));
        m_pid = 0;
        return false;
    }
    if (number.empty()) {
        stop();
        QFile messages(logPath);
        messages.open(QIODevice::ReadOnly);
        qWarning("Could not start an X server with the screens %s: %s", qPrintable(screens.join(QLatin1Char(' '))),
                 messages.readAll().trimmed().constData());
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

QString XvfbServer::startSessionBus()
{
    const QString logPath = TestSupport::testRoot() + QStringLiteral("/session-bus.log");
    std::string address;
    // The bus writes its address and a line feed once it takes connections.
    m_sessionBusPid = startReportingChild(
        [](int reportFd) {
            return std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                            "--print-address=" + std::to_string(reportFd)};
        },
        logPath, &address);
    if (m_sessionBusPid < 0) {
        qWarning("Could not start a session bus: %s", strerror(errno));
        m_sessionBusPid = 0;
        return QString();
    }
    if (address.empty()) {
        QFile messages(logPath);
        messages.open(QIODevice::ReadOnly);
        qWarning("The session bus did not start: %s", messages.readAll().trimmed().constData());
    }
    return QString::fromStdString(address);
}

bool XvfbServer::startTwoScreens()
{
    return start({QStringLiteral("1920x1080x24"), QStringLiteral("1280x1024x24")});
}

QString XvfbServer::program(WindowManager manager)
{
    switch (manager) {
    case WindowManager::Openbox:
        return QStringLiteral("openbox");
    case WindowManager::KWin:
        return QStringLiteral("kwin_x11");
    case WindowManager::Xfwm4:
        return QStringLiteral("xfwm4");
    case WindowManager::Metacity:
        return QStringLiteral("metacity");
    }
    return QString();
}

bool XvfbServer::startWindowManager(WindowManager manager)
{
    if (m_pid <= 0) {
        qWarning("No X server of the test's own to start a window manager on");
        return false;
    }
    // The others keep their settings in a home of the test's own.
    const QString home = TestSupport::testRoot() + QStringLiteral("/window-manager-home");
    const std::string homeSetting = "HOME=" + QFile::encodeName(home).toStdString();
    const std::string managerProgram = program(manager).toStdString();
    std::vector<std::string> arguments;
    switch (manager) {
    case WindowManager::Openbox:
        // Its session management off: the test's desktop has no session to join.
        arguments = {managerProgram, "--sm-disable"};
        break;
    case WindowManager::KWin:
        // Without compositing, as on a machine without a graphics card.
        QDir().mkpath(home);
        arguments = {"env", "KWIN_COMPOSE=N", homeSetting, managerProgram, "--replace"};
        break;
    case WindowManager::Xfwm4: {
        // It reads its settings over a session bus, of the test's own here, and without a session to join.
        QDir().mkpath(home);
        const QString bus = startSessionBus();
        if (bus.isEmpty())
            return false;
        arguments = {"env",          "DBUS_SESSION_BUS_ADDRESS=" + bus.toStdString(), homeSetting, "NO_AT_BRIDGE=1",
                     "GTK_A11Y=none", managerProgram, "--compositor=off", "--sm-client-disable"};
        break;
    }
    case WindowManager::Metacity:
        // Its settings are the defaults, read as a session reads them: it draws the frames of the desktop's
        // theme, with borders for resizing outside them that it does not draw. (With its settings kept in
        // memory it draws plain frames of another theme.) Nothing else of the desktop runs, nor a bus to write
        // settings through, which it notes in its log.
        QDir().mkpath(home);
        arguments = {"env", homeSetting, "NO_AT_BRIDGE=1", managerProgram, "--sm-disable", "--compositor=none"};
        break;
    }
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    const QString logPath = TestSupport::testRoot() + QStringLiteral("/window-manager.log");
    m_windowManagerPid = startTiedChild(argv.data(), logPath, STDERR_FILENO);
    if (m_windowManagerPid < 0) {
        qWarning("Could not start the window manager: %s", strerror(errno));
        m_windowManagerPid = 0;
        return false;
    }
    // A window manager that runs says so on the root window: windows shown before that would be
    // placed and stacked by nobody.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    bool running = false;
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const xcb_atom_t check = internedAtom(connection, "_NET_SUPPORTING_WM_CHECK");
        const QDeadlineTimer limit(TestLimits::waitMs());
        while (!running && !limit.hasExpired()) {
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                connection, xcb_get_property(connection, false, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
            running = reply && xcb_get_property_value_length(reply) == 4;
            free(reply);
            if (!running) {
                if (waitpid(m_windowManagerPid, nullptr, WNOHANG) == m_windowManagerPid) {
                    m_windowManagerPid = 0;
                    break;
                }
                usleep(50000);
            }
        }
    }
    xcb_disconnect(connection);
    if (!running) {
        QFile messages(logPath);
        messages.open(QIODevice::ReadOnly);
        qWarning("The window manager did not start: %s", messages.readAll().trimmed().constData());
        return false;
    }
    return true;
}

void XvfbServer::stop()
{
    for (pid_t *child : {&m_windowManagerPid, &m_sessionBusPid}) {
        if (*child > 0) {
            kill(*child, SIGTERM);
            waitpid(*child, nullptr, 0);
            *child = 0;
        }
    }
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

QImage XvfbServer::screenImage(int screenNumber)
{
    xcb_connection_t *connection = QX11Info::connection();
    if (!connection) {
        qWarning("No X connection to read screen %d from", screenNumber);
        return QImage();
    }
    const xcb_setup_t *setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
    for (int number = 0; number < screenNumber && screen.rem; ++number)
        xcb_screen_next(&screen);
    if (screenNumber < 0 || !screen.rem) {
        qWarning("The X server has no screen %d", screenNumber);
        return QImage();
    }
    const int width = screen.data->width_in_pixels;
    const int height = screen.data->height_in_pixels;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen.data->root, 0, 0, uint16_t(width),
                      uint16_t(height), ~0u),
        nullptr);
    if (!reply) {
        qWarning("The X server gave no image of screen %d", screenNumber);
        return QImage();
    }
    QImage image;
    const int bytes = xcb_get_image_data_length(reply);
    // Depth 24 in 32-bit pixels, least significant byte first: each pixel is the 0x00RRGGBB of
    // QImage::Format_RGB32 on this little-endian host.
    if (reply->depth == 24 && bytes == width * height * 4 && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST
        && rootVisualIsRgb(*screen.data)) {
        image = QImage(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32).copy();
    } else {
        qWarning("Screen %d holds %d bytes at depth %d, not 32-bit RGB", screenNumber, bytes, int(reply->depth));
    }
    free(reply);
    return image;
}

QImage XvfbServer::windowImage(WId window)
{
    xcb_connection_t *connection = QX11Info::connection();
    if (!connection)
        return QImage();
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_drawable_t(window)), nullptr);
    if (!geometry)
        return QImage();
    const xcb_window_t root = geometry->root;
    const QSize size(geometry->width, geometry->height);
    free(geometry);
    xcb_translate_coordinates_reply_t *translated = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, xcb_window_t(window), root, 0, 0), nullptr);
    if (!translated)
        return QImage();
    const QPoint position(translated->dst_x, translated->dst_y);
    free(translated);
    const QImage screen = screenImage(xScreenOf(window));
    return screen.isNull() ? QImage() : screen.copy(QRect(position, size));
}
