#include "render/opencl/CLProgramBuilder.h"

#include "render/opencl/CLProgramBuildRequest.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <mutex>

namespace {

std::mutex clProgramBuilderPathMutex;
QString clProgramBuilderPath;

const int clProgramBuilderPollMs = 50;

} // namespace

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

bool CLProgramBuilder::isAvailable()
{
    return QFileInfo(executable()).isExecutable();
}

void CLProgramBuilder::stop()
{
    m_stopped.store(true);
}

bool CLProgramBuilder::build(const CLProgramBuildRequest &request, QString *failure)
{
    const QString stopped = QStringLiteral("the program is shutting down");
    while (!m_slots.tryAcquire(1, clProgramBuilderPollMs)) {
        if (m_stopped.load()) {
            *failure = stopped;
            return false;
        }
    }
    const QSemaphoreReleaser release(m_slots);
    if (m_stopped.load()) {
        *failure = stopped;
        return false;
    }

    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(executable(), QStringList());
    if (!process.waitForStarted()) {
        *failure = executable() + QStringLiteral(": ") + process.errorString();
        return false;
    }
    process.write(request.toBytes());
    process.closeWriteChannel();
    while (process.state() != QProcess::NotRunning) {
        if (m_stopped.load()) {
            process.kill();
            process.waitForFinished();
            *failure = stopped;
            return false;
        }
        process.waitForFinished(clProgramBuilderPollMs);
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    const QString output = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    *failure = process.exitStatus() == QProcess::CrashExit
                   ? QStringLiteral("the builder crashed")
                   : QStringLiteral("the builder ended with status %1").arg(process.exitCode());
    if (!output.isEmpty())
        *failure += QStringLiteral(": ") + output;
    return false;
}
