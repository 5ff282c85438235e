/*
 * Runs one helper process per build request, feeding it the serialized request and reading two
 * timings from its output. A build first takes a slot from the semaphore, then polls the process
 * until it ends, the time limit passes or the stop flag is seen. That flag is never cleared, and
 * the helper path and time limit are shared by the whole process.
 */
#include "render/opencl/CLProgramBuilder.h"

#include "render/opencl/CLProgramBuildRequest.h"
#include "render/opencl/CLProgramBuilderProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <mutex>

namespace {

// Guards the path below, which one thread may set while another starts a build.
std::mutex clProgramBuilderPathMutex;
QString clProgramBuilderPath;

const int clProgramBuilderPollMs = 50;
std::atomic<int> clProgramBuilderTimeLimitMs{120000};

} // namespace

// At least one slot, or no build could ever start.
CLProgramBuilder::CLProgramBuilder()
    : m_slots(qMax(1, QThread::idealThreadCount()))
{
}

CLProgramBuilder::~CLProgramBuilder()
{
    stop();
}

QString CLProgramBuilder::executable()
{
    {
        std::lock_guard<std::mutex> lock(clProgramBuilderPathMutex);
        if (!clProgramBuilderPath.isEmpty())
            return clProgramBuilderPath;
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/resources/bin/programbuilder");
}

void CLProgramBuilder::setExecutable(const QString &path)
{
    std::lock_guard<std::mutex> lock(clProgramBuilderPathMutex);
    clProgramBuilderPath = path;
}

int CLProgramBuilder::timeLimitMs()
{
    return clProgramBuilderTimeLimitMs.load();
}

void CLProgramBuilder::setTimeLimitMs(int milliseconds)
{
    clProgramBuilderTimeLimitMs.store(milliseconds);
}

bool CLProgramBuilder::isAvailable()
{
    return QFileInfo(executable()).isExecutable();
}

void CLProgramBuilder::stop()
{
    m_stopped.store(true);
}

bool CLProgramBuilder::build(const CLProgramBuildRequest &request, QString *failure, CLProgramBuildTimes *times)
{
    const QString stopped = QStringLiteral("the program is shutting down");
    // Waiting in short steps lets a build queued for a slot notice stop(), which only sets a flag
    // and wakes nobody.
    while (!m_slots.tryAcquire(1, clProgramBuilderPollMs)) {
        if (m_stopped.load()) {
            *failure = stopped;
            return false;
        }
    }
    const QSemaphoreReleaser release(m_slots);
    // A slot can be gained just after stop(), so the flag is checked again before a process is
    // started.
    if (m_stopped.load()) {
        *failure = stopped;
        return false;
    }

    CLProgramBuilderProcess process;
    if (!process.start(executable(), request.toBytes(), failure))
        return false;
    QElapsedTimer running;
    running.start();
    while (!process.waitForFinished(clProgramBuilderPollMs)) {
        if (m_stopped.load()) {
            process.kill();
            *failure = stopped;
            return false;
        }
        // Read on each round, so a changed limit also applies to a helper already running; 120000
        // ms is reported as 120 s.
        const int limit = timeLimitMs();
        if (running.hasExpired(limit)) {
            process.kill();
            *failure = QStringLiteral("the builder ran longer than %1 s").arg(double(limit) / 1000.0);
            return false;
        }
    }
    if (!process.crashed() && process.exitCode() == 0) {
        // "compile <seconds> load <seconds>"
        const QStringList words = QString::fromLatin1(process.standardOutput()).simplified().split(QLatin1Char(' '));
        bool compileRead = false;
        bool loadRead = false;
        times->compileSeconds = words.value(1).toDouble(&compileRead);
        times->loadSeconds = words.value(3).toDouble(&loadRead);
        if (words.size() == 4 && words.at(0) == QLatin1String("compile") && words.at(2) == QLatin1String("load") &&
            compileRead && loadRead)
            return true;
        *failure = QStringLiteral("the builder ended without its build times");
        return false;
    }
    const QString output = QString::fromLocal8Bit(process.standardError()).trimmed();
    *failure = process.crashed() ? QStringLiteral("the builder crashed")
                                 : QStringLiteral("the builder ended with status %1").arg(process.exitCode());
    if (!output.isEmpty())
        *failure += QStringLiteral(": ") + output;
    return false;
}
