#include "tests/support/TestDesktops.h"
#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TiedProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

// The runs of a test on its desktops: the test runs itself again as a test of its own on desktops
// without a window manager, or with one the machine lacks, and reads what that run reports.

namespace {

// The desktops the run runs on, separated by commas.
const char *const desktopsVariable = "BRELVO_TEST_DESKTOPS_ROLE";
// The desktop on which the run waits for what never comes.
const char *const failingDesktopVariable = "BRELVO_TEST_DESKTOPS_FAILING";

} // namespace

// The test as run again on each of its desktops.
class OnADesktop : public QObject
{
    Q_OBJECT

private slots:
    void waitsForATimer()
    {
        const QString desktop = QStringLiteral("%1-%2").arg(TestDesktops::windowManager()).arg(TestDesktops::ratio());
        if (desktop == qEnvironmentVariable(failingDesktopVariable))
            QVERIFY(TestLimits::waitFor([] { return false; }, "what never comes"));
        bool fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        BRELVO_TRY_VERIFY(fired);
    }
};

class TestDesktopsTest : public QObject
{
    Q_OBJECT

private:
    // The test run again on the desktops, with the environment changed as given (an empty value removes
    // the variable): its exit status, and its report with that of each desktop's run.
    static int runAgain(const QString &desktops, const QMap<QString, QString> &changes, QString *report)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(desktopsVariable), desktops);
        environment.insert(QStringLiteral("BRELVO_TEST_ROOT"), TestSupport::testRoot() + QStringLiteral("/run"));
        for (auto change = changes.begin(); change != changes.end(); ++change) {
            if (change.value().isEmpty())
                environment.remove(change.key());
            else
                environment.insert(change.key(), change.value());
        }
        TiedProcess run;
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), QStringList());
        const bool ended = run.waitForFinished(TestLimits::waitMs());
        *report = QString::fromLocal8Bit(run.readAll());
        return ended && run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
    }

private slots:
    // Each desktop runs with a share of the test's time of its own: the first, whose wait never ends, spends
    // its share and fails, telling why, and the next still has its own and passes.
    void aDesktopThatSpendsItsTimeLeavesTheNextItsOwn()
    {
        QString report;
        const int status = runAgain(QStringLiteral("none-1,none-2"),
                                    {{QString::fromLatin1(failingDesktopVariable), QStringLiteral("none-1")},
                                     {QStringLiteral("BRELVO_TEST_TIMEOUT_MS"), QStringLiteral("20000")},
                                     {QStringLiteral("BRELVO_TEST_STARTED_MS"), QString()}},
                                    &report);
        QVERIFY2(status == 1, qPrintable(report));
        QVERIFY2(QRegularExpression(QStringLiteral("^The run on the desktop none-1:\\n(.*\\n)*QWARN  : OnADesktop::waitsForATimer\\(\\) "
                                                   "Waited \\d+ ms for what never comes in vain: the \\d+ ms that this run of "
                                                   "the test may wait \\(it has \\d+ ms of the test runner's time\\) ran out\\.\\n"
                                                   "(.*\\n)*The run on the desktop none-2:\\n(.*\\n)*PASS   : "
                                                   "OnADesktop::waitsForATimer\\(\\)\\n"),
                                    QRegularExpression::MultilineOption)
                     .match(report)
                     .hasMatch(),
                 qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("Failed on the desktops none-1.\n")), qPrintable(report));
    }

    // On a machine without a desktop's window manager, the desktop is not run, saying why, and the others
    // are; the test then tells that it did not run all of them, unless one failed. Where every desktop must
    // run (the window managers were installed for the tests), a desktop without its window manager fails.
    void aDesktopWithoutItsWindowManagerIsNotRun_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("testLimitMs");
        QTest::addColumn<QString>("everyDesktop");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("verdict");
        const QString notRun = QStringLiteral("Not run on the desktop %1: no program %2 on the PATH.\n");
        QTest::newRow("others pass") << QString() << QString() << QString() << TestDesktops::notRunStatus << notRun
                                     << QStringLiteral("Not run on the desktops openbox-1, kwin-1.\n");
        // Spending a share of a short limit only.
        QTest::newRow("another fails") << QStringLiteral("none-1") << QStringLiteral("2000") << QString() << 1 << notRun
                                       << QStringLiteral("Failed on the desktops none-1.\n");
        QTest::newRow("every desktop must run")
            << QString() << QString() << QStringLiteral("1") << 1
            << QStringLiteral("Failed on the desktop %1: no program %2 on the PATH, and BRELVO_TEST_EVERY_DESKTOP asks "
                              "for every desktop.\n")
            << QStringLiteral("Failed on the desktops openbox-1, kwin-1.\n");
    }

    void aDesktopWithoutItsWindowManagerIsNotRun()
    {
        QFETCH(QString, failing);
        QFETCH(QString, testLimitMs);
        QFETCH(QString, everyDesktop);
        QFETCH(int, status);
        QFETCH(QString, said);
        QFETCH(QString, verdict);
        // A PATH with the X server on it and no window manager.
        const QString programs = TestSupport::testRoot() + QStringLiteral("/programs");
        QDir().mkpath(programs);
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        QVERIFY2(!server.isEmpty(), "Xvfb is not installed");
        QFile::link(server, programs + QStringLiteral("/Xvfb"));

        QString report;
        const int ended = runAgain(QStringLiteral("none-1,openbox-1,kwin-1"),
                                   {{QString::fromLatin1(failingDesktopVariable), failing},
                                    {QStringLiteral("BRELVO_TEST_TIMEOUT_MS"), testLimitMs},
                                    {QStringLiteral("BRELVO_TEST_STARTED_MS"), QString()},
                                    {QStringLiteral("BRELVO_TEST_EVERY_DESKTOP"), everyDesktop},
                                    {QStringLiteral("PATH"), programs}},
                                   &report);
        QVERIFY2(ended == status, qPrintable(report));
        QVERIFY2(report.contains(said.arg(QStringLiteral("openbox-1"), QStringLiteral("openbox"))), qPrintable(report));
        QVERIFY2(report.contains(said.arg(QStringLiteral("kwin-1"), QStringLiteral("kwin_x11"))), qPrintable(report));
        QVERIFY2(report.contains(verdict), qPrintable(report));
        QCOMPARE(report.contains(QStringLiteral("PASS   : OnADesktop::waitsForATimer()")), failing.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(desktopsVariable)) {
        return TestDesktops::run(argc, argv, qEnvironmentVariable(desktopsVariable).split(QLatin1Char(',')),
                                 [](int count, char **arguments) {
                                     QCoreApplication app(count, arguments);
                                     OnADesktop role;
                                     return QTest::qExec(&role, count, arguments);
                                 });
    }
    TestSupport::prepareEnvironment();
    QCoreApplication app(argc, argv);
    TestDesktopsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_testdesktops.moc"
