/*
 * Gives a test program a private set of per-user folders, runs its test object, and compares or
 * makes pictures for it. prepareEnvironment lays out the folders under testRoot, and compareImages
 * later saves its failing pictures in the scratch folder made there. runTests puts a message
 * handler between Qt and QtTest for the length of the run; what that handler cannot pin on a
 * running test function it leaves in a shared list, which runTests turns into a failed result at
 * the end.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QStringList>
#include <QThread>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

// The handler QtTest logs through while it runs a test object.
QtMessageHandler testLogHandler = nullptr;
// Calls and connections that reached nothing where no test function of this thread made them.
QMutex unreachedElsewhereMutex;
QStringList unreachedElsewhere;

void failOnUnreachedCalls(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Passed on first, so QtTest still logs the message whatever is decided about it below.
    testLogHandler(type, context, message);
    if (type != QtWarningMsg || !TestSupport::tellsOfUnreachedCall(message))
        return;
    const QCoreApplication *application = QCoreApplication::instance();
    // qFail marks the function now running as failed, so it is used only on the application's
    // thread while a function runs; the rest waits in the list for runTests.
    if (application && QThread::currentThread() == application->thread() && QTest::currentTestFunction()) {
        QTest::qFail(qPrintable(QStringLiteral("A call or connection by name reaches nothing: ") + message),
                     context.file ? context.file : "(unknown)", context.line);
        return;
    }
    // Messages may arrive from several threads at once, so the list is touched only under the
    // mutex.
    const QMutexLocker lock(&unreachedElsewhereMutex);
    unreachedElsewhere.append(message);
}

} // namespace

namespace TestSupport {

bool tellsOfUnreachedCall(const QString &message)
{
    return message.contains(QLatin1String("No such method")) || message.contains(QLatin1String("No such signal"))
           || message.contains(QLatin1String("No such slot"));
}

int runTests(QObject *test, int argc, char **argv)
{
    // QtTest installs its logging handler as it starts; this one passes every message on to it.
    QTest::qInit(test, argc, argv);
    // Has to follow qInit: the handler returned here is the one failOnUnreachedCalls forwards to.
    testLogHandler = qInstallMessageHandler(failOnUnreachedCalls);
    int failures = QTest::qRun();
    // QtTest's handler is put back before qCleanup, so messages from then on bypass the list.
    qInstallMessageHandler(testLogHandler);
    QTest::qCleanup();
    const QMutexLocker lock(&unreachedElsewhereMutex);
    for (const QString &message : qAsConst(unreachedElsewhere))
        std::fprintf(stderr, "FAIL!  : A call or connection by name reaches nothing: %s\n", qPrintable(message));
    // Keeps a count that already tells of failure: 0 becomes 1, 3 stays 3.
    if (!unreachedElsewhere.isEmpty())
        failures = qMax(failures, 1);
    return failures;
}

QString testRoot()
{
    const QByteArray root = qgetenv("BRELVO_TEST_ROOT");
    if (!root.isEmpty())
        return QString::fromLocal8Bit(root);
    // The process id keeps test programs running side by side apart: process 4242 gets
    // brelvo-test-4242.
    return QDir::tempPath() + QStringLiteral("/brelvo-test-") + QString::number(QCoreApplication::applicationPid());
}

void prepareEnvironment()
{
    const QString root = testRoot();
    // Everything below the root is deleted, so BRELVO_TEST_ROOT must name a folder kept for tests
    // alone.
    QDir(root).removeRecursively();
    const QStringList folders{QStringLiteral("config"), QStringLiteral("data"), QStringLiteral("cache"),
                              QStringLiteral("runtime"), QStringLiteral("scratch")};
    for (const QString &folder : folders)
        QDir().mkpath(root + QLatin1Char('/') + folder);
    // The XDG rules want the runtime folder open to its owner alone, mode 0700.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));

    // Qt builds its settings and data paths from these names; the setters are static, so they work
    // before the application object exists.
    QCoreApplication::setOrganizationName(QStringLiteral("Tallux"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tallux.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Brelvo Pro"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.0"));
}

QString dataFile(const QString &name)
{
    return QString::fromLocal8Bit(qgetenv("BRELVO_SOURCE_DIR")) + QStringLiteral("/tests/data/") + name;
}

QString programDir()
{
    return QString::fromLocal8Bit(qgetenv("BRELVO_PROGRAM_DIR"));
}

QImage noisyPicture(const QSize &size, quint32 seed)
{
    // Rows are filled top to bottom from one generator, so a picture repeats only for the same
    // seed and the same size. The alpha byte is forced to 0xff, as Format_RGB32 expects:
    // 0x12345678 becomes 0xff345678.
    QImage picture(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = random.generate() | 0xff000000u;
    }
    return picture;
}

bool compareImages(const QImage &actual, const QImage &expected, int maxDifference, QString *failure)
{
    if (actual.size() != expected.size()) {
        *failure = QStringLiteral("image sizes differ: actual %1x%2, expected %3x%4")
                       .arg(actual.width()).arg(actual.height()).arg(expected.width()).arg(expected.height());
        return false;
    }
    // In this format each pixel is four bytes, red, green, blue, alpha, whatever the format of the
    // inputs, so comparing bytes compares channels.
    const QImage a = actual.convertToFormat(QImage::Format_RGBA8888);
    const QImage e = expected.convertToFormat(QImage::Format_RGBA8888);
    int largest = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y) {
        const uchar *rowA = a.constScanLine(y);
        const uchar *rowE = e.constScanLine(y);
        // x counts bytes, not pixels: byte 9 belongs to pixel 9 / 4 = 2 and is its green channel.
        for (int x = 0; x < a.width() * 4; ++x) {
            const int difference = std::abs(int(rowA[x]) - int(rowE[x]));
            // A difference equal to maxDifference still passes. The -1 in first means none found
            // yet, so later ones do not replace it, while the scan goes on to find the largest.
            if (difference > maxDifference && first.x() < 0)
                first = QPoint(x / 4, y);
            largest = qMax(largest, difference);
        }
    }
    if (first.x() < 0)
        return true;
    // Named after the test function, so a later failure in the same function overwrites the
    // picture.
    const QString saved = testRoot() + QStringLiteral("/scratch/actual-") +
                          QString::fromLatin1(QTest::currentTestFunction()) + QStringLiteral(".png");
    a.save(saved);
    *failure = QStringLiteral("first different pixel: %1,%2 (actual %3, expected %4); largest difference %5; "
                              "actual image saved to %6")
                   .arg(first.x()).arg(first.y())
                   .arg(QString::number(a.pixel(first), 16), QString::number(e.pixel(first), 16))
                   .arg(largest).arg(saved);
    return false;
}

QProcessEnvironment ownHomeEnvironment(const QString &home)
{
    // mkpath accepts folders that exist, so a home can be used again with its contents kept.
    for (const char *folder : {"config", "data", "cache", "runtime"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(folder));
    // The runtime folder is the user's own, as the session's would be.
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A copy: the inserts below replace the values prepareEnvironment set, for the started program
    // only.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    return environment;
}

} // namespace TestSupport
