/*
 * Checks the facts gathered for a crash report, the handler's behaviour when its folder cannot be
 * made, and the report left by a real crash. The first two run in this process and read the result
 * from the returned map or from the log. The crash itself happens in a separate program, since it
 * ends the process; this test then examines that program's output and the file it left. The crash
 * folder is shared between the tests, so each one that needs it empty clears it first.
 */
#include "app/CrashHandler.h"
#include "app/LoggerThread.h"
#include "app/SystemInfo.h"
#include "app/Utilities.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>

namespace {

// Flushes before reading, so that lines still waiting to be written are part of the text.
QString logged()
{
    App::LoggerThread::instance().flush();
    return App::LoggerThread::instance().readAll();
}

// An absent key gives a visible marker instead of an empty string, because an empty value is a
// legitimate answer for some keys.
QString text(const std::map<std::string, std::string> &annotations, const char *key)
{
    const auto found = annotations.find(key);
    return found == annotations.end() ? QStringLiteral("<missing>") : QString::fromStdString(found->second);
}

} // namespace

class TestCrashHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        App::LoggerThread::instance().setEnabled(true);
    }

    void annotations()
    {
        const std::map<std::string, std::string> annotations = App::crashAnnotations();
        QStringList keys;
        for (const auto &annotation : annotations)
            keys << QString::fromStdString(annotation.first);
        // The map iterates in key order, so this list has to be sorted by character code, with
        // capitals before small letters: "gpuGLSLVersion" comes before "gpuList". A new annotation
        // must be added here at its sorted place.
        QCOMPARE(keys, (QStringList{"hardware.cpuCores", "hardware.cpuDescription", "hardware.cpuVendor",
                                    "hardware.gpuDefault", "hardware.gpuDescription", "hardware.gpuGLSLVersion",
                                    "hardware.gpuList", "hardware.gpuMaxTextureSize", "hardware.gpuOpenCLInfo",
                                    "hardware.gpuOpenCLVersion", "hardware.gpuOpenGLVersion", "hardware.gpuVendor",
                                    "hardware.ram", "os.type", "os.version", "program.code", "program.name",
                                    "program.rev", "program.version"}));
        QCOMPARE(text(annotations, "program.name"), QStringLiteral("Brelvo Pro"));
        QCOMPARE(text(annotations, "program.code"), QStringLiteral("brelvo-pro"));
        QCOMPARE(text(annotations, "program.version"), QStringLiteral("1.2.0"));
        QCOMPARE(text(annotations, "program.rev"), QStringLiteral("9ab8667"));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+ bytes$")).match(text(annotations, "hardware.ram")).hasMatch());
        // This number is 2^64 - 1, which is what -1 becomes as an unsigned 64-bit value. It would
        // pass the pattern above, so it is ruled out separately.
        QVERIFY(text(annotations, "hardware.ram") != QStringLiteral("18446744073709551615 bytes"));

        const QString info = text(annotations, "hardware.gpuOpenCLInfo");
        QVERIFY(info.size() <= 1000);
        QVERIFY(info.startsWith(QStringLiteral("Platform name: ")) || info.startsWith(QStringLiteral("Device name: ")));
        QVERIFY(!info.contains(QStringLiteral("Supported extensions: ")));

        // One "key: name" line per GPU device; none on a machine without GPU devices.
        const QString gpus = text(annotations, "hardware.gpuList");
        // Either both are empty or both are filled: a default device without a list, or a list
        // without a default, fails.
        QCOMPARE(gpus.isEmpty(), text(annotations, "hardware.gpuDefault").isEmpty());
        for (const QString &line : gpus.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QVERIFY(QRegularExpression(QStringLiteral("^\\d+,\\d+: ")).match(line).hasMatch());
    }

    void unusableFolderLeavesTheProgramRunning()
    {
        // A plain file where the crash folder belongs.
        QDir(App::crashDumpLocation()).removeRecursively();
        // The parent folder must exist, as opening a file for writing does not create folders.
        QDir().mkpath(App::appDataLocation());
        QFile blocker(App::crashDumpLocation());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        App::startCrashHandler();
        // The plain file has to go again, or the crash tests that follow could not have a folder
        // at this path.
        QVERIFY(blocker.remove());
        const QString log = logged();
        // The inner quotes belong to the logged text, so they are part of the match.
        QVERIFY(log.contains(QStringLiteral("[ core_crash-handler ] \"Could not create crash dump directory!\"")));
        QVERIFY(log.contains(QStringLiteral("[ core_crash-handler ] \"Failed to initialise crash handler database\"")));
        QVERIFY(!log.contains(QStringLiteral("Crash handler attached")));
    }

    void crashWritesAReport_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("abort") << int(SIGABRT) << "SIGABRT";
        QTest::newRow("invalid memory access") << int(SIGSEGV) << "SIGSEGV";
    }
    void crashWritesAReport()
    {
        QFETCH(int, signal);
        QFETCH(QString, name);
        const QString reports = App::crashReportsLocation();
        // Clears the report of the previous row; without this the second row would find two files
        // where one is expected.
        QDir(App::crashDumpLocation()).removeRecursively();

        // A program of its own starts the handler and crashes; it shares this test's folders.
        QProcess target;
        target.setProcessChannelMode(QProcess::MergedChannels);
        // The row's signal number is turned into the word the crashing program takes as its
        // argument; the program's path is a string literal defined outside this source.
        target.start(QStringLiteral(BRELVO_CRASH_TARGET),
                     {signal == SIGSEGV ? QStringLiteral("segv") : QStringLiteral("abort")});
        // The wait also fails when the program could not be started, and the error string then
        // tells which it was.
        QVERIFY2(target.waitForFinished(TestLimits::waitMs()), qPrintable(target.errorString()));
        const QString output = QString::fromLocal8Bit(target.readAll());
        QCOMPARE(target.exitStatus(), QProcess::CrashExit);
        // For a process ended by a signal the exit code is the signal's number.
        QCOMPARE(target.exitCode(), signal);
        QVERIFY2(output.contains(QStringLiteral("\"Crash handler attached; dumps will be stored in\" \"%1\"")
                                     .arg(App::crashDumpLocation())),
                 qPrintable(output));

        const QStringList files = QDir(reports).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY2(files.first().startsWith(QStringLiteral("crash-")) && files.first().endsWith(QStringLiteral(".dmp")),
                 qPrintable(files.first()));
        QFile report(reports + QLatin1Char('/') + files.first());
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(report.readAll());
        QVERIFY(content.startsWith(QStringLiteral("hardware.cpuCores: ")));
        // The line breaks on both sides make this match a whole line, so a longer name or version
        // that merely contains the expected text does not pass.
        QVERIFY(content.contains(QStringLiteral("\nprogram.name: Brelvo Pro\n")));
        QVERIFY(content.contains(QStringLiteral("\nprogram.version: 1.2.0\n")));
        QVERIFY(content.contains(QStringLiteral("\nhardware.gpuOpenCLInfo: ")));
        QVERIFY(content.contains(QStringLiteral("\nos.type: Linux\n")));
        // For the abort row on Linux this looks for "signal: 6 (SIGABRT)" on a line of its own,
        // directly followed by the heading of the backtrace.
        QVERIFY2(content.contains(QStringLiteral("\nsignal: %1 (%2)\nbacktrace:\n").arg(signal).arg(name)),
                 qPrintable(content));
        // The frames name the program that crashed.
        const QString backtrace = content.section(QStringLiteral("backtrace:\n"), 1);
        QVERIFY2(backtrace.contains(QStringLiteral("app_crashtarget")), qPrintable(backtrace));
        QVERIFY(backtrace.count(QLatin1Char('\n')) >= 3);
    }
};

BRELVO_TEST_MAIN_WITH(QGuiApplication, TestCrashHandler)
#include "tst_crashhandler.moc"
