// Start-up time of the program: from launching the executable to its home page answering the
// automation client, with an empty OpenCL program cache (cold) and again with the cache the cold
// start left (warm), beside a bare Qt program that shows an empty window, launched the same way.
#include "tests/support/AutomationClient.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace {

quint16 benchFreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Paths of the files under the folder, only those in a folder of the given name when one is given.
QSet<QString> benchFiles(const QString &folder, const QString &within = QString())
{
    QSet<QString> files;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        // The kernel cache's scratch files ("tempfile_...", one a process) are no builds.
        if (it.fileName().startsWith(QLatin1String("tempfile_")))
            continue;
        if (within.isEmpty() || it.fileInfo().dir().dirName() == within)
            files.insert(it.filePath().mid(folder.size()));
    }
    return files;
}

int benchFileCount(const QString &folder, const QString &within = QString())
{
    return benchFiles(folder, within).size();
}

// Milliseconds from launch until the bare window has been shown and its event loop has run once.
double bareWindowStart(const QString &self)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(self, {QStringLiteral("--bare-window")});
    if (!process.waitForReadyRead(30000))
        return -1;
    const double elapsed = timer.nsecsElapsed() / 1e6;
    process.waitForFinished(10000);
    return elapsed;
}

// Waits until the program's binary cache under the home has not grown for ten seconds (one program can take seconds to compile on a loaded machine): the
// programs of plug-ins are built in the background after the home page is shown, and a first
// session that quits before they are written leaves them to be built at the next start.
void benchAwaitProgramCache(const QString &home)
{
    QElapsedTimer timer;
    timer.start();
    int count = benchFileCount(home + QStringLiteral("/cache"), QStringLiteral("Programs"));
    qint64 changed = 0;
    while (timer.elapsed() - changed < 10000 && timer.elapsed() < 120000) {
        QThread::msleep(100);
        const int now = benchFileCount(home + QStringLiteral("/cache"), QStringLiteral("Programs"));
        if (now != count) {
            count = now;
            changed = timer.elapsed();
        }
    }
}

// Milliseconds from launch until the program's home page answers; -1 on failure. With
// settleCache, the program runs on until its binary cache is complete before it is told to quit.
double programStart(const QString &program, const QString &home, const QString &kernelCache, bool settleCache = false)
{
    const quint16 port = benchFreePort();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *folder : {"config", "data", "cache", "runtime"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(folder));
    QFile::setPermissions(home + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("POCL_CACHE_DIR"), kernelCache);
    environment.insert(QStringLiteral("TLTEST_ACTIVATION"), QStringLiteral("activate"));
    environment.insert(QStringLiteral("TLTEST_PORT"), QString::number(port));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, QStringList());
    AutomationClient client;
    double elapsed = -1;
    while (timer.elapsed() < 120000 && process.state() != QProcess::NotRunning) {
        if (client.connectToServer(QStringLiteral("127.0.0.1"), port, 200)) {
            const QJsonObject reply = client.request(QStringLiteral("widget_by_qaid"),
                                                     {{QStringLiteral("qaid"), QStringLiteral("home-page__project-list")}});
            if (reply.contains(QStringLiteral("oid"))) {
                elapsed = timer.nsecsElapsed() / 1e6;
                if (settleCache)
                    benchAwaitProgramCache(home);
                client.request(QStringLiteral("quit"));
                break;
            }
            client.disconnectFromServer();
        }
        QThread::msleep(5);
    }
    process.waitForFinished(30000);
    return elapsed;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--bare-window") == 0) {
        QApplication application(argc, argv);
        QWidget window;
        window.resize(1446, 844);
        window.show();
        QTimer::singleShot(0, [] {
            std::printf("shown\n");
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        return application.exec();
    }

    QCoreApplication application(argc, argv);
    const QString program = QStringLiteral(BRELVO_BENCH_PROGRAM);
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir scratch;
    const QString kernelCache = scratch.path() + QStringLiteral("/pocl-cache");
    QDir().mkpath(kernelCache);

    const double bareFirst = bareWindowStart(self);
    // The warm starts run in the same home as the cold one, as a user's next start does: the
    // program's own binary cache lives there, beside its settings.
    const QString home = scratch.path() + QStringLiteral("/home");
    const double cold = programStart(program, home, kernelCache, true);
    const QSet<QString> kernelFilesAfterCold = benchFiles(kernelCache);
    const int kernelsAfterCold = kernelFilesAfterCold.size();
    const int programsAfterCold = benchFileCount(home + QStringLiteral("/cache"), QStringLiteral("Programs"));
    QList<double> warm;
    for (int run = 0; run < 3; ++run)
        warm.append(programStart(program, home, kernelCache));
    const QSet<QString> kernelFilesAfterWarm = benchFiles(kernelCache);
    const int kernelsAfterWarm = kernelFilesAfterWarm.size();
    const int programsAfterWarm = benchFileCount(home + QStringLiteral("/cache"), QStringLiteral("Programs"));
    QList<double> bare{bareFirst};
    for (int run = 0; run < 3; ++run)
        bare.append(bareWindowStart(self));
    std::sort(warm.begin(), warm.end());
    std::sort(bare.begin(), bare.end());

    std::printf("start-up to the home page answering, in ms\n");
    std::printf("  program, cold (empty kernel cache): %8.1f\n", cold);
    std::printf("  program, warm (median of 3):        %8.1f\n", warm.at(1));
    std::printf("  bare Qt window (median of 4):       %8.1f\n", (bare.at(1) + bare.at(2)) / 2);
    const bool nothingAdded = kernelsAfterWarm == kernelsAfterCold && programsAfterWarm == programsAfterCold;
    std::printf("  kernel cache files after cold start: %d, after warm starts: %d\n", kernelsAfterCold, kernelsAfterWarm);
    for (const QString &added : kernelFilesAfterWarm - kernelFilesAfterCold)
        std::printf("    added by a warm start: %s\n", qPrintable(added));
    std::printf("  program cache files after cold start: %d, after warm starts: %d (%s)\n", programsAfterCold,
                programsAfterWarm, nothingAdded ? "nothing compiled again" : "programs were compiled again");
    const bool failed = cold < 0 || warm.first() < 0 || bare.first() < 0;
    return failed ? 1 : 0;
}
