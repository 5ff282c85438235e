// Start-up time of the program as a user meets it, each start launched as a process:
// - the first picture: from launching the program with a photo on its command line until the photo's
//   pixels are on the screen, read from the X server as the user sees them; with empty OpenCL caches
//   (a new machine: no kernel cache, no program binary cache) and again with the caches that start left;
// - the warm start: until the home page answers the automation client, beside a bare Qt program that
//   shows an empty window, launched the same way.
// Every round starts from a new home and kernel cache; figures are medians over the rounds and each
// ratio is the median of the rounds' own ratios, so a change of load between rounds cancels out.
#include "tests/support/AutomationClient.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

const int benchPictureTimeoutMs = 300000;
const int benchHomeTimeoutMs = 120000;

// The photo's four quarters: colours no part of the program's own window shows over a large area.
const QRgb benchPhotoColours[4] = {qRgb(200, 40, 40), qRgb(40, 170, 60), qRgb(230, 190, 40), qRgb(60, 80, 200)};
const QSize benchPhotoSize(3000, 2000);
// A quarter shown on the canvas covers tens of thousands of screen pixels; a layer row's thumbnail
// of the photo covers a few hundred.
const int benchPhotoMinimumPixels = 10000;
const int benchColourTolerance = 28;

// A measured time, or why there is none.
struct BenchTime
{
    double ms = -1;
    QString failure;
    bool ok() const { return failure.isEmpty(); }
};

BenchTime benchFailed(const QString &why)
{
    BenchTime time;
    time.failure = why;
    return time;
}

quint16 benchFreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString benchLoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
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

// A photograph-like JPEG: the four colours in its quarters, each with a fine texture of its own.
bool benchWritePhoto(const QString &path)
{
    QImage photo(benchPhotoSize, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const QRgb colour = benchPhotoColours[(y * 2 / photo.height()) * 2 + x * 2 / photo.width()];
            const int grain = int((unsigned(x) * 7919u + unsigned(y) * 104729u) % 13u) - 6;
            line[x] = qRgb(qBound(0, qRed(colour) + grain, 255), qBound(0, qGreen(colour) + grain, 255),
                           qBound(0, qBlue(colour) + grain, 255));
        }
    }
    return photo.save(path, "JPG", 90);
}

bool benchNear(QRgb pixel, QRgb colour)
{
    return std::abs(qRed(pixel) - qRed(colour)) <= benchColourTolerance &&
           std::abs(qGreen(pixel) - qGreen(colour)) <= benchColourTolerance &&
           std::abs(qBlue(pixel) - qBlue(colour)) <= benchColourTolerance;
}

// The whole screen as the X server holds it.
QImage benchScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// Whether the screen shows all four quarters of the photo, each over a large area.
bool benchPhotoShown(const QImage &screen)
{
    int counts[4] = {0, 0, 0, 0};
    // Every other pixel of every other row: a quarter of the pixels, counted four times.
    for (int y = 0; y < screen.height(); y += 2) {
        const auto *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); x += 2) {
            for (int c = 0; c < 4; ++c) {
                if (benchNear(line[x], benchPhotoColours[c])) {
                    counts[c] += 4;
                    break;
                }
            }
        }
    }
    return std::all_of(std::begin(counts), std::end(counts), [](int count) { return count >= benchPhotoMinimumPixels; });
}

// The tail of a program's output, for the reason of a failed start.
QString benchOutputTail(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.mid(std::max(0, int(lines.size()) - 8)).join(QStringLiteral("\n    "));
}

// The program launched in a home of its own, with the environment the start command gives it.
class BenchProgram
{
public:
    BenchProgram(const QString &program, const QString &home, const QString &kernelCache)
        : m_home(home)
        , m_output(home + QStringLiteral("/output.txt"))
    {
        m_port = benchFreePort();
        QProcessEnvironment environment = TestSupport::ownHomeEnvironment(home);
        environment.insert(QStringLiteral("POCL_CACHE_DIR"), kernelCache);
        if (!environment.contains(QStringLiteral("POCL_MAX_PTHREAD_COUNT")))
            environment.insert(QStringLiteral("POCL_MAX_PTHREAD_COUNT"), QString::number(QThread::idealThreadCount()));
        if (!environment.contains(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")))
            environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
        // The web engine refuses to run as root with its sandbox on, and the program with it.
        if (geteuid() == 0)
            environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("TLTEST_ACTIVATION"), QStringLiteral("activate"));
        environment.insert(QStringLiteral("TLTEST_PORT"), QString::number(m_port));
        environment.remove(QStringLiteral("TLTEST_HOST"));
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(m_output);
        m_process.setStandardErrorFile(m_output, QIODevice::Append);
        m_program = program;
    }

    ~BenchProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    void start(const QStringList &arguments)
    {
        m_timer.start();
        m_process.start(m_program, arguments);
    }

    // Milliseconds from the launch until the photo is on the screen.
    BenchTime awaitPhoto()
    {
        while (m_timer.elapsed() < benchPictureTimeoutMs) {
            if (m_process.state() == QProcess::NotRunning)
                return benchFailed(ended());
            const QImage screen = benchScreen();
            const double elapsed = m_timer.nsecsElapsed() / 1e6;
            if (benchPhotoShown(screen)) {
                BenchTime time;
                time.ms = elapsed;
                return time;
            }
            // Also notices the program's end.
            m_process.waitForFinished(10);
        }
        return benchFailed(QStringLiteral("the photo was not on the screen %1 s after the launch")
                               .arg(benchPictureTimeoutMs / 1000));
    }

    // Milliseconds from the launch until the home page answers the automation client.
    BenchTime awaitHomePage()
    {
        while (m_timer.elapsed() < benchHomeTimeoutMs) {
            if (m_process.state() == QProcess::NotRunning)
                return benchFailed(ended());
            if (connectClient()) {
                const QJsonObject reply = m_client.request(
                    QStringLiteral("widget_by_qaid"), {{QStringLiteral("qaid"), QStringLiteral("home-page__project-list")}});
                if (reply.contains(QStringLiteral("oid"))) {
                    BenchTime time;
                    time.ms = m_timer.nsecsElapsed() / 1e6;
                    return time;
                }
            }
            m_process.waitForFinished(5);
        }
        return benchFailed(QStringLiteral("the home page did not answer %1 s after the launch").arg(benchHomeTimeoutMs / 1000));
    }

    // Waits until the program's binary cache has not grown for ten seconds (one program can take
    // seconds to compile on a loaded machine): programs the first screen does not need are built
    // in the background, and a session that quits before they are written leaves them to be built
    // at the next start.
    void awaitProgramCache()
    {
        QElapsedTimer timer;
        timer.start();
        const QString cache = m_home + QStringLiteral("/cache");
        int count = benchFileCount(cache, QStringLiteral("Programs"));
        qint64 changed = 0;
        while (timer.elapsed() - changed < 10000 && timer.elapsed() < 300000 && m_process.state() != QProcess::NotRunning) {
            m_process.waitForFinished(100);
            const int now = benchFileCount(cache, QStringLiteral("Programs"));
            if (now != count) {
                count = now;
                changed = timer.elapsed();
            }
        }
    }

    // Ends the program through its automation server; empty when it ended normally.
    QString quit()
    {
        if (m_process.state() == QProcess::NotRunning)
            return ended();
        if (!connectClient())
            return QStringLiteral("the program's automation server did not answer");
        m_client.request(QStringLiteral("quit"));
        m_client.disconnectFromServer();
        if (!m_process.waitForFinished(60000))
            return QStringLiteral("the program did not end within a minute of being told to quit");
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            return ended();
        return QString();
    }

private:
    bool connectClient()
    {
        return m_client.isConnected() || m_client.connectToServer(QStringLiteral("127.0.0.1"), m_port, 200);
    }

    QString ended()
    {
        m_process.waitForFinished(1000);
        QString why;
        if (m_process.error() == QProcess::FailedToStart)
            why = QStringLiteral("the program could not be launched (%1): %2").arg(m_program, m_process.errorString());
        else if (m_process.exitStatus() == QProcess::CrashExit)
            why = QStringLiteral("the program crashed");
        else
            why = QStringLiteral("the program ended with status %1").arg(m_process.exitCode());
        const QString tail = benchOutputTail(m_output);
        return tail.isEmpty() ? why : why + QStringLiteral("; its last output:\n    ") + tail;
    }

    QString m_home;
    QString m_output;
    QString m_program;
    quint16 m_port = 0;
    QProcess m_process;
    QElapsedTimer m_timer;
    AutomationClient m_client;
};

// Milliseconds from launch until the bare window has been shown and its event loop has run once.
BenchTime benchBareWindow(const QString &self)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(self, {QStringLiteral("--bare-window")});
    if (!process.waitForReadyRead(30000)) {
        process.kill();
        process.waitForFinished(10000);
        return benchFailed(QStringLiteral("the bare window did not show within 30 s: ") + process.errorString());
    }
    BenchTime time;
    time.ms = timer.nsecsElapsed() / 1e6;
    process.waitForFinished(10000);
    return time;
}

double benchMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const int middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

QString benchRow(const QList<double> &values, int decimals = 0)
{
    QString row;
    for (double value : values)
        row += QStringLiteral("%1").arg(value, 9, 'f', decimals);
    return row + QStringLiteral("   median %1").arg(benchMedian(values), 0, 'f', decimals);
}

int benchCannotMeasure(const QString &why)
{
    std::fprintf(stderr, "bench_startup: cannot measure: %s\n", qPrintable(why));
    return 1;
}

enum class BenchCache { AsItIs, AwaitWrites };

// One start of the program: the time until the photo shows (opened with -f) or, without a photo, until
// the home page answers; then the program quits. A first start on empty caches waits for the program
// binaries it writes after its first picture, so that the next start finds them.
BenchTime benchOneStart(const QString &program, const QString &home, const QString &kernelCache, const QString &photo,
                        BenchCache cache, const QString &run)
{
    BenchProgram started(program, home, kernelCache);
    started.start(photo.isEmpty() ? QStringList() : QStringList{QStringLiteral("-f"), photo});
    const BenchTime time = photo.isEmpty() ? started.awaitHomePage() : started.awaitPhoto();
    if (!time.ok())
        return benchFailed(run + QStringLiteral(": ") + time.failure);
    if (cache == BenchCache::AwaitWrites)
        started.awaitProgramCache();
    const QString quitFailure = started.quit();
    return quitFailure.isEmpty() ? time : benchFailed(run + QStringLiteral(": ") + quitFailure);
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

    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (rounds < 1)
        return benchCannotMeasure(QStringLiteral("usage: bench_startup [rounds], rounds at least 1"));
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return benchCannotMeasure(QStringLiteral("no X display (DISPLAY is not set); the program and the screen "
                                                 "it is read from need one, e.g. Xvfb :9 & export DISPLAY=:9"));
    // The screen is read through the X server, whatever platform the caller's environment names.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    const QString program = QStringLiteral(BRELVO_BENCH_PROGRAM);
    const QString self = QCoreApplication::applicationFilePath();
    if (!QFileInfo(program).isExecutable())
        return benchCannotMeasure(QStringLiteral("the program %1 is not built").arg(program));
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return benchCannotMeasure(QStringLiteral("no scratch folder: ") + scratch.errorString());
    const QString photo = scratch.path() + QStringLiteral("/photo.jpg");
    if (!benchWritePhoto(photo))
        return benchCannotMeasure(QStringLiteral("the photo could not be written to ") + photo);
    const QImage before = benchScreen();
    if (before.isNull())
        return benchCannotMeasure(QStringLiteral("the screen of display %1 cannot be read").arg(qEnvironmentVariable("DISPLAY")));
    if (benchPhotoShown(before))
        return benchCannotMeasure(QStringLiteral("the screen shows the photo's colours before the program starts"));

    const QString loadAtStart = benchLoadAverage();
    QList<double> coldPicture, warmPicture, pictureRatio, warmHome, bare, homeRatio;
    QStringList cacheNotes;
    bool compiledAgain = false;
    for (int round = 0; round < rounds; ++round) {
        // A new machine: no kernel cache and a home without the program's binary cache.
        const QString home = scratch.path() + QStringLiteral("/home-%1").arg(round);
        const QString kernelCache = scratch.path() + QStringLiteral("/pocl-cache-%1").arg(round);
        QDir().mkpath(kernelCache);
        const BenchTime cold = benchOneStart(program, home, kernelCache, photo, BenchCache::AwaitWrites,
                                             QStringLiteral("first picture with empty caches"));
        if (!cold.ok())
            return benchCannotMeasure(cold.failure);
        const QSet<QString> kernelFilesAfterCold = benchFiles(kernelCache);
        const QSet<QString> programFilesAfterCold = benchFiles(home + QStringLiteral("/cache"), QStringLiteral("Programs"));

        const BenchTime warm = benchOneStart(program, home, kernelCache, photo, BenchCache::AsItIs,
                                             QStringLiteral("first picture with warm caches"));
        if (!warm.ok())
            return benchCannotMeasure(warm.failure);
        const BenchTime homePage = benchOneStart(program, home, kernelCache, QString(), BenchCache::AsItIs,
                                                 QStringLiteral("warm start to the home page"));
        if (!homePage.ok())
            return benchCannotMeasure(homePage.failure);
        const BenchTime bareWindow = benchBareWindow(self);
        if (!bareWindow.ok())
            return benchCannotMeasure(bareWindow.failure);

        const QSet<QString> kernelFilesAdded = benchFiles(kernelCache) - kernelFilesAfterCold;
        const QSet<QString> programFilesAdded =
            benchFiles(home + QStringLiteral("/cache"), QStringLiteral("Programs")) - programFilesAfterCold;
        compiledAgain = compiledAgain || !kernelFilesAdded.isEmpty() || !programFilesAdded.isEmpty();
        cacheNotes.append(QStringLiteral("  round %1: %2 kernel cache and %3 program cache files after the first start")
                              .arg(round + 1)
                              .arg(kernelFilesAfterCold.size())
                              .arg(programFilesAfterCold.size()));
        for (const QString &added : kernelFilesAdded + programFilesAdded)
            cacheNotes.append(QStringLiteral("    added by a warm start: ") + added);

        coldPicture.append(cold.ms);
        warmPicture.append(warm.ms);
        pictureRatio.append(cold.ms / warm.ms);
        warmHome.append(homePage.ms);
        bare.append(bareWindow.ms);
        homeRatio.append(homePage.ms / bareWindow.ms);
    }

    std::printf("load average at the start %s, at the end %s (%d cores)\n", qPrintable(loadAtStart),
                qPrintable(benchLoadAverage()), QThread::idealThreadCount());
    std::printf("first picture of a %d x %d photo opened from the command line, ms from the launch (%d rounds)\n",
                benchPhotoSize.width(), benchPhotoSize.height(), rounds);
    std::printf("  empty caches:            %s\n", qPrintable(benchRow(coldPicture)));
    std::printf("  warm caches:             %s\n", qPrintable(benchRow(warmPicture)));
    std::printf("  empty / warm:            %s\n", qPrintable(benchRow(pictureRatio, 2)));
    std::printf("start-up to the home page answering, warm caches, ms from the launch\n");
    std::printf("  program:                 %s\n", qPrintable(benchRow(warmHome)));
    std::printf("  bare Qt window:          %s\n", qPrintable(benchRow(bare)));
    std::printf("  program / bare window:   %s\n", qPrintable(benchRow(homeRatio, 2)));
    std::printf("caches (%s)\n", compiledAgain ? "a warm start compiled again" : "nothing compiled again on warm starts");
    for (const QString &note : qAsConst(cacheNotes))
        std::printf("%s\n", qPrintable(note));
    return 0;
}
