/*
 * Runs the log sink end to end: messages go in through the LOG_ macros, flush() follows, and the
 * file in the app data folder is read back and compared. Line formatting and rotation are also
 * called directly, on a hand-made context and on scratch files. The tests share the LoggerThread
 * singleton and the real log files, so init() drains, enables and empties both before a test
 * starts. The fatal case needs a second process, for which the test program starts itself again
 * with an environment variable set.
 */
#include "app/Constants.h"
#include "app/Log.h"
#include "app/LoggerThread.h"
#include "app/Utilities.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <sys/resource.h>

namespace {

QString logPath()
{
    return App::appDataLocation() + QLatin1Char('/') + App::logFileName;
}

// A file that cannot be opened gives "<missing>" rather than an empty string, so an absent file
// and an empty one compare differently. rotation_data() expects the same word where no backup
// should be.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

// Must stay a void function: QVERIFY and QCOMPARE leave it with a plain return on failure.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// Goes up to .6, one beyond the five backups that rotation keeps, so a stray sixth file goes too.
// Removing a file that is not there merely returns false.
void removeLogFiles(const QString &path)
{
    QFile::remove(path);
    for (int number = 1; number <= 6; ++number)
        QFile::remove(path + QLatin1Char('.') + QString::number(number));
}

// The text ends in a newline, and without SkipEmptyParts the last piece would be the empty string
// after it. The check for an empty list is needed because last() must not be called on one.
QString lastLine(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace

class TestLogging : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // In the child process this does not return, so none of the tests run there a second time.
    void initTestCase()
    {
        App::LoggerThread::instance().setEnabled(true);
        // Started again as a child by fatalLineReachesTheFile: a fatal message ends the process.
        if (qEnvironmentVariableIsSet("BRELVO_LOGGING_FATAL_CHILD")) {
            // Set before qFatal(), which aborts: with a core limit of zero the child leaves no
            // core dump behind.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            qFatal("the last words");
        }
    }

    void init()
    {
        // Flushed before the files are removed; a line still queued from the previous test would
        // otherwise land in the new file.
        App::LoggerThread::instance().flush();
        // switchMutesOnlyTheProgram() may have failed and returned while the sink was off.
        App::LoggerThread::instance().setEnabled(true);
        removeLogFiles(logPath());
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("word");
        // The level words are padded to nine characters, so the date starts in the same column for
        // each level: "DEBUG" takes four spaces, "WARNING" two. Critical messages are written as
        // ERROR.
        QTest::newRow("debug") << int(QtDebugMsg) << "DEBUG    ";
        QTest::newRow("info") << int(QtInfoMsg) << "INFO     ";
        QTest::newRow("warning") << int(QtWarningMsg) << "WARNING  ";
        QTest::newRow("critical") << int(QtCriticalMsg) << "ERROR    ";
    }
    void lineFormat()
    {
        QFETCH(int, level);
        QFETCH(QString, word);
        const QString text = QStringLiteral("Program started, version: %1 (%2)").arg(App::applicationVersion,
                                                                                   App::buildRevision);
        switch (level) {
        case QtDebugMsg: LOG_DEBUG("core_bootstrap") << text; break;
        case QtInfoMsg: LOG_INFO("core_bootstrap") << text; break;
        case QtWarningMsg: LOG_WARNING("core_bootstrap") << text; break;
        default: LOG_CRITICAL("core_bootstrap") << text; break;
        }
        App::LoggerThread::instance().flush();
        const QRegularExpression expected(
            QStringLiteral("^") + QRegularExpression::escape(word) +
            QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} :0 "
                           "\\[ core_bootstrap \\] \"Program started, version: 1\\.2\\.0 \\(9ab8667\\)\"$"));
        const QString line = lastLine(readFile(logPath()));
        QVERIFY2(expected.match(line).hasMatch(), qPrintable(line));
    }

    void sourcePositionWhenGiven()
    {
        const QMessageLogContext context("render/Engine.cpp", 42, "f", "render");
        // Formats without touching the file. The text has no quotes here, since it does not pass
        // through a QDebug stream. The two \S+ stand for date and time.
        const QString line = App::LoggerThread::formatLine(QtWarningMsg, context, QStringLiteral("text"));
        QVERIFY2(QRegularExpression(QStringLiteral("^WARNING  \\S+ \\S+ render/Engine\\.cpp:42 text$")).match(line).hasMatch(),
                 qPrintable(line));
    }

    void fileFullRotatesBeforeWriting()
    {
        // Ten bytes short of the limit: any line goes over, so it starts a new file.
        writeFile(logPath(), QByteArray(App::LoggerThread::maximumFileSize - 10, 'x') );
        LOG_INFO("test") << QStringLiteral("after rotation");
        App::LoggerThread::instance().flush();
        // The backup has exactly the old size: the full file was moved whole, and the new line did
        // not go into it first.
        QCOMPARE(QFileInfo(logPath() + QStringLiteral(".1")).size(), App::LoggerThread::maximumFileSize - 10);
        const QStringList lines = readFile(logPath()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().endsWith(QStringLiteral("[ test ] \"after rotation\"")));
    }

    void fileBelowLimitIsAppended()
    {
        // 1001 bytes stay below the limit, so no backup appears and the old bytes still open the
        // file.
        writeFile(logPath(), QByteArray(1000, 'x') + '\n');
        LOG_INFO("test") << QStringLiteral("appended");
        App::LoggerThread::instance().flush();
        QVERIFY(!QFile::exists(logPath() + QStringLiteral(".1")));
        QVERIFY(readFile(logPath()).startsWith(QString(1000, QLatin1Char('x'))));
    }

    void rotation_data()
    {
        QTest::addColumn<QList<int>>("backups");
        QTest::addColumn<QStringList>("expected"); // log.txt, log.txt.1 .. log.txt.5
        const QString missing = QStringLiteral("<missing>");
        // The first expected entry is missing in each row, because rotate() moves the live file to
        // .1 and does not create a new one.
        QTest::newRow("no backups") << QList<int>{} << QStringList{missing, "log", missing, missing, missing, missing};
        QTest::newRow("all five: the oldest is overwritten")
            << QList<int>{1, 2, 3, 4, 5} << QStringList{missing, "log", "b1", "b2", "b3", "b4"};
        // Backup 2 is absent, so only b1 moves, into the free place 2, and b3 stays at 3. With all
        // five present, b4 overwrites b5.
        QTest::newRow("a gap stops the shift")
            << QList<int>{1, 3} << QStringList{missing, "log", "b1", "b3", missing, missing};
        QTest::newRow("gap at the start") << QList<int>{2} << QStringList{missing, "log", "b2", missing, missing, missing};
    }
    void rotation()
    {
        QFETCH(QList<int>, backups);
        QFETCH(QStringList, expected);
        const QString folder = TestSupport::testRoot() + QStringLiteral("/scratch/rotation");
        // The rows share this folder; a backup left by the row before could fill a gap that the
        // next row relies on.
        QDir(folder).removeRecursively();
        const QString path = folder + QStringLiteral("/log.txt");
        writeFile(path, "log");
        for (int number : backups)
            writeFile(path + QLatin1Char('.') + QString::number(number), "b" + QByteArray::number(number));
        App::LoggerThread::rotate(path);
        QStringList actual{readFile(path)};
        for (int number = 1; number <= 5; ++number)
            actual << readFile(path + QLatin1Char('.') + QString::number(number));
        QCOMPARE(actual, expected);
        QVERIFY(!QFile::exists(path + QStringLiteral(".6")));
    }

    void readAllOldestFirst()
    {
        App::LoggerThread &sink = App::LoggerThread::instance();
        // init() has removed the files, and with none there the result is empty, not an error.
        QCOMPARE(sink.readAll(), QString());
        // Numbers 3 and 4 are left out on purpose: unlike the shift in rotate(), reading does not
        // stop at a gap.
        writeFile(logPath() + QStringLiteral(".5"), "five\n");
        writeFile(logPath() + QStringLiteral(".2"), "two\n");
        writeFile(logPath() + QStringLiteral(".1"), "one\n");
        writeFile(logPath(), "current\n");
        QCOMPARE(sink.readAll(), QStringLiteral("five\ntwo\none\ncurrent\n"));
    }

    void switchMutesOnlyTheProgram()
    {
        App::LoggerThread &sink = App::LoggerThread::instance();
        sink.setEnabled(false);
        LOG_WARNING("test") << QStringLiteral("muted program message");
        QFile unnamed;
        QVERIFY(!unnamed.open(QIODevice::ReadOnly)); // Qt warns about the missing file name
        LOG_CRITICAL_ALWAYS("test") << QStringLiteral("always written");
        // Switched on before the flush, so a muted line that was merely held back would still
        // reach the file and fail the check below.
        sink.setEnabled(true);
        sink.flush();
        const QString text = readFile(logPath());
        QVERIFY(!text.contains(QStringLiteral("muted program message")));
        QVERIFY2(text.contains(QStringLiteral("WARNING  ")) && text.contains(QStringLiteral("No file name specified")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("ERROR    ")) && text.contains(QStringLiteral("\"always written\"")));
    }

    void fatalLineReachesTheFile()
    {
        const QString root = TestSupport::testRoot() + QStringLiteral("/scratch/fatal");
        QProcess child;
        // Starts from a copy of the current environment, because setProcessEnvironment() replaces
        // the whole of it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BRELVO_LOGGING_FATAL_CHILD"), QStringLiteral("1"));
        environment.insert(QStringLiteral("BRELVO_TEST_ROOT"), root);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(TestLimits::waitMs()));
        // qFatal() aborts, which QProcess reports as a crash and not as an exit code.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QString text = readFile(root + QStringLiteral("/data/Tallux/Brelvo Pro/log.txt"));
        // Anchored at both ends, so the fatal line must be the sole content and complete with its
        // newline, although the child never calls flush(). The file name may be empty, as Qt
        // records it only in some builds.
        QVERIFY2(QRegularExpression(QStringLiteral("^FATAL    \\S+ \\S+ \\S*:\\d+ the last words\n$")).match(text).hasMatch(),
                 qPrintable(text));
    }

    void unwritableFolderLosesLinesOnly()
    {
        // A data folder that cannot exist: its parent is a plain file.
        const QString blocker = TestSupport::testRoot() + QStringLiteral("/scratch/not-a-folder");
        writeFile(blocker, "file");
        const QByteArray previous = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/data")));
        LOG_INFO("test") << QStringLiteral("lost line");
        // Flushed while the variable still points at the blocked folder; restored earlier, the
        // queued line could end up in the good one.
        App::LoggerThread::instance().flush();
        qputenv("XDG_DATA_HOME", previous);

        // Shows that the sink recovers by itself once the folder can be written again.
        LOG_INFO("test") << QStringLiteral("written again");
        App::LoggerThread::instance().flush();
        const QString text = readFile(logPath());
        QVERIFY(!text.contains(QStringLiteral("lost line")));
        QVERIFY(text.contains(QStringLiteral("written again")));
    }
};

// No pixmaps or widgets are used, so a QCoreApplication is enough.
BRELVO_TEST_MAIN_WITH(QCoreApplication, TestLogging)
#include "tst_logging.moc"
