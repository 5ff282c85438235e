/*
 * Writes a text report to disk when the process is hit by one of a fixed set of fatal signals. The
 * work is split in two: startCrashHandler gathers the program and machine facts, formats them and
 * stores them with the path prefix in file-scope buffers, and the signal handler later only adds
 * the time, the signal and a backtrace. Those buffers are the link between the halves, so they
 * must be filled before the handlers are installed. After writing, the handler raises the signal
 * again so that the process still ends by it.
 */
#include "app/CrashHandler.h"

#include "app/Constants.h"
#include "app/Log.h"
#include "app/SystemInfo.h"
#include "app/Utilities.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <csignal>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace App {

namespace {

// Both the installation and its check go through this list. A signal added here also needs a case
// in crashHandlerSignalName, or reports call it just "signal".
const int crashHandlerSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything the signal handler needs is prepared beforehand: it may only use calls that are
// safe in a signal handler, so no allocation, no Qt and no formatting library.
char *crashHandlerReportText = nullptr;
// The report text has no terminating zero, so this length is the only mark of its end.
size_t crashHandlerReportLength = 0;
// Zero-terminated path up to and including the dash after the process id; the handler appends the
// time and the extension.
char crashHandlerPathPrefix[4096];

const char *crashHandlerSignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Appends the decimal digits of value; returns the new end.
char *crashHandlerAppendNumber(char *end, const char *limit, unsigned long long value)
{
    // Digits come out lowest first and are then copied backwards: 305 is held as 5, 0, 3. A 64-bit
    // value has at most 20 digits, so 24 places are enough.
    char digits[24];
    int count = 0;
    // The test comes last so that zero still gives one digit.
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0 && end < limit)
        *end++ = digits[--count];
    return end;
}

// Writes no terminating zero and silently cuts text that would pass the limit. The caller
// terminates the result or keeps its length.
char *crashHandlerAppendText(char *end, const char *limit, const char *text)
{
    while (*text && end < limit)
        *end++ = *text++;
    return end;
}

// A write may take only part of the data, so the rest is offered again. An error ends the attempt
// and leaves what was already written.
void crashHandlerWrite(int fd, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0)
            return;
        data += written;
        length -= size_t(written);
    }
}

void crashHandlerOnSignal(int signal)
{
    // The 48 extra bytes cover at most 20 digits, the four characters of the extension and the
    // terminating zero.
    char path[sizeof(crashHandlerPathPrefix) + 48];
    // The last byte is kept back for the terminating zero.
    const char *limit = path + sizeof(path) - 1;
    char *end = crashHandlerAppendText(path, limit, crashHandlerPathPrefix);
    end = crashHandlerAppendNumber(end, limit, static_cast<unsigned long long>(std::time(nullptr)));
    end = crashHandlerAppendText(end, limit, ".dmp");
    *end = '\0';

    // Process id 4242 at time 1000 gives a name ending in "crash-4242-1000.dmp". A second report
    // by the same process within that second replaces the first.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        // The prepared facts go out first, so they are in the file even if taking the backtrace
        // fails.
        crashHandlerWrite(fd, crashHandlerReportText, crashHandlerReportLength);
        // The longest usual text is short: "signal: 11 (SIGSEGV)" with the backtrace heading takes
        // 32 bytes.
        char line[64];
        const char *lineLimit = line + sizeof(line);
        char *lineEnd = crashHandlerAppendText(line, lineLimit, "signal: ");
        lineEnd = crashHandlerAppendNumber(lineEnd, lineLimit, static_cast<unsigned long long>(signal));
        lineEnd = crashHandlerAppendText(lineEnd, lineLimit, " (");
        lineEnd = crashHandlerAppendText(lineEnd, lineLimit, crashHandlerSignalName(signal));
        lineEnd = crashHandlerAppendText(lineEnd, lineLimit, ")\nbacktrace:\n");
        crashHandlerWrite(fd, line, size_t(lineEnd - line));
        void *frames[128];
        // The symbols are then written straight to the descriptor, because the variant that
        // returns strings allocates memory.
        const int frameCount = ::backtrace(frames, 128);
        ::backtrace_symbols_fd(frames, frameCount, fd);
        ::fsync(fd);
        ::close(fd);
    }
    // The handler was reset on entry: the signal ends the process as it would have.
    ::raise(signal);
}

// The map is sorted by key, so the lines come in the same order in every report.
QByteArray crashHandlerReportBody(const std::map<std::string, std::string> &annotations)
{
    QByteArray text;
    for (const auto &annotation : annotations) {
        QByteArray value = QByteArray::fromStdString(annotation.second);
        // Continuation lines of multi-line values are indented so each key stays at a line start.
        if (value.endsWith('\n'))
            value.chop(1);
        // With the last newline removed above, "a\nb\n" becomes "a" and an indented "b", without
        // an indented empty line after them.
        value.replace("\n", "\n    ");
        text += QByteArray::fromStdString(annotation.first) + ": " + value + '\n';
    }
    return text;
}

// Stops at the first failure; signals handled before it keep the new handler.
bool crashHandlerInstall()
{
    // After a stack overflow the thread's own stack has no room for a handler, so it gets a
    // separate one. It is allocated once, reused by later calls and never freed. An alternate
    // stack belongs to the calling thread alone; handlers on other threads run on their own
    // stacks.
    static char *alternateStack = nullptr;
    const size_t stackSize = 256 * 1024;
    if (!alternateStack)
        alternateStack = new char[stackSize];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = stackSize;
    if (::sigaltstack(&stack, nullptr) != 0)
        return false;

    struct sigaction action{};
    action.sa_handler = &crashHandlerOnSignal;
    sigemptyset(&action.sa_mask);
    // SA_ONSTACK selects the stack set above. SA_RESETHAND restores the default action on entry,
    // so the same fault inside the handler ends the process instead of looping.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int signal : crashHandlerSignals) {
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    }
    return true;
}

// Reads the actions back without changing them, since a null new action makes sigaction only a
// query.
bool crashHandlerInstalled()
{
    for (int signal : crashHandlerSignals) {
        struct sigaction current{};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != &crashHandlerOnSignal)
            return false;
    }
    return true;
}

} // namespace

std::map<std::string, std::string> crashAnnotations()
{
    auto utf8 = [](const QString &text) { return text.toUtf8().toStdString(); };
    std::map<std::string, std::string> annotations;
    annotations["program.name"] = utf8(applicationName);
    annotations["program.code"] = utf8(applicationId);
    annotations["program.version"] = utf8(applicationVersion);
    annotations["program.rev"] = utf8(buildRevision);
    annotations["hardware.cpuVendor"] = utf8(SystemInfo::cpuVendor());
    annotations["hardware.cpuDescription"] = utf8(SystemInfo::cpuDescription());
    annotations["hardware.cpuCores"] = utf8(QString::number(SystemInfo::cpuCores()));
    annotations["hardware.ram"] = utf8(QString::number(SystemInfo::totalPhysicalMemory()) + QStringLiteral(" bytes"));
    // One temporary OpenGL context for all of these: the start-up waits for them.
    const SystemInfo::GraphicsFacts graphics = SystemInfo::graphicsFacts();
    annotations["hardware.gpuVendor"] = utf8(graphics.openGLVendor);
    annotations["hardware.gpuDescription"] = utf8(graphics.openGLRenderer);
    annotations["hardware.gpuMaxTextureSize"] = utf8(QString::number(graphics.maxTextureSize));
    annotations["hardware.gpuOpenGLVersion"] = utf8(graphics.openGLVersion);
    annotations["hardware.gpuGLSLVersion"] = utf8(graphics.glslVersion);
    annotations["hardware.gpuOpenCLVersion"] = utf8(graphics.openCLVersion);
    // The report is cut to 1000 characters before encoding, so its UTF-8 form can be longer in
    // bytes.
    annotations["hardware.gpuOpenCLInfo"] = utf8(graphics.openCLReport.left(1000));
    QString gpuList;
    const QMap<QString, QString> devices = SystemInfo::openCLDeviceList();
    for (auto it = devices.constBegin(); it != devices.constEnd(); ++it)
        gpuList += it.key() + QStringLiteral(": ") + it.value() + QLatin1Char('\n');
    annotations["hardware.gpuList"] = utf8(gpuList);
    annotations["hardware.gpuDefault"] = utf8(SystemInfo::defaultOpenCLDevice());
    annotations["os.type"] = utf8(SystemInfo::osType());
    annotations["os.version"] = utf8(SystemInfo::osVersion());
    return annotations;
}

void startCrashHandler()
{
    const QString folder = crashDumpLocation();
    // A failure here is only logged. Whether reporting can go on is decided by the reports folder
    // below.
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        LOG_CRITICAL_ALWAYS("core_crash-handler") << QStringLiteral("Could not create crash dump directory!");

    const QString reports = crashReportsLocation();
    if (!QDir().mkpath(reports) || !isWritableFolder(reports)) {
        LOG_CRITICAL_ALWAYS("core_crash-handler") << QStringLiteral("Failed to initialise crash handler database");
        return;
    }

    const QByteArray prefix = QFile::encodeName(reports + QStringLiteral("/crash-") +
                                                QString::number(QCoreApplication::applicationPid()) +
                                                QLatin1Char('-'));
    // Equality is refused too, because the terminating zero must fit: the longest prefix accepted
    // is 4095 bytes.
    if (size_t(prefix.size()) >= sizeof(crashHandlerPathPrefix)) {
        LOG_CRITICAL_ALWAYS("core_crash-handler") << QStringLiteral("Failed to initialise crash handler database");
        return;
    }
    const QByteArray body = crashHandlerReportBody(crashAnnotations());
    // Kept for the life of the process: the handler reads it at any moment.
    char *text = new char[size_t(body.size())];
    std::memcpy(text, body.constData(), size_t(body.size()));
    // The extra byte copies the terminating zero that QByteArray keeps after its data.
    std::memcpy(crashHandlerPathPrefix, prefix.constData(), size_t(prefix.size()) + 1);
    delete[] crashHandlerReportText;
    crashHandlerReportText = text;
    crashHandlerReportLength = size_t(body.size());

    // The first backtrace loads the unwinder, which must not happen inside the handler.
    void *frames[4];
    ::backtrace(frames, 4);

    if (!crashHandlerInstall()) {
        LOG_CRITICAL_ALWAYS("core_crash-handler") << QStringLiteral("Failed to start crash handler");
        return;
    }
    if (!crashHandlerInstalled()) {
        LOG_CRITICAL_ALWAYS("core_crash-handler") << QStringLiteral("Crash handler failed to initialise");
        return;
    }
    LOG_INFO("core_crash-handler") << QStringLiteral("Crash handler attached; dumps will be stored in") << folder;
}

} // namespace App
