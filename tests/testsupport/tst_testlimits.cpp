#include "tests/support/TestLimits.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QtTest>

// The waits of a test under the limits QtTest and the test runner set: the test runs itself again as a
// test of its own, with limits of a few seconds, and reads what that run's QtTest reports.

namespace {

const char *const testLimitsRoleVariable = "BRELVO_TEST_LIMITS_ROLE";
// The limit of one function of the run: short, so that spending the time of a wait is quick, and long
// enough that the run reports its failure well before QtTest would end the function.
const int roleFunctionLimitMs = 6000;

// A timer's event that comes once the run handles its events: what a wait of the run awaits.
void timerFires()
{
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    BRELVO_TRY_VERIFY(fired);
}

} // namespace

// The test as run again.
class WaitsUnderLimits : public QObject
{
    Q_OBJECT

private slots:
    // QtTest's limit holds for a function with all its data rows: the first row may wait half of it, and the
    // second has the rest.
    void rowsShareTheFunctionsTime_data()
    {
        QTest::addColumn<bool>("spending");
        QTest::newRow("spends it") << true;
        QTest::newRow("comes later") << false;
    }

    void rowsShareTheFunctionsTime()
    {
        QFETCH(bool, spending);
        if (spending)
            (void)TestLimits::waitFor([] { return false; }, "what never comes");
        else
            timerFires();
    }

    void aLaterFunctionHasItsOwnTime()
    {
        timerFires();
        const int left = TestLimits::waitMs();
        QVERIFY2(left > roleFunctionLimitMs * 8 / 10, qPrintable(QString::number(left)));
    }

    void waitsInVain() { QVERIFY(TestLimits::waitFor([] { return false; }, "what never comes")); }

    // Once the time is spent, waits repeated in a loop and a condition polled again and again, which asks
    // for the time left each time it is looked at, and then a wait for something else.
    void waitsAgainOnceSpent()
    {
        for (int wait = 0; wait < 3; ++wait)
            (void)TestLimits::waitFor([] { return false; }, "what never comes");
        (void)QTest::qWaitFor([] { return TestLimits::waitMs() > 0; }, 200);
        timerFires();
    }

    void waitsForATimer() { timerFires(); }
};

class TestLimitsTest : public QObject
{
    Q_OBJECT

private:
    // The test run again with these functions and the environment changed as given (an empty value
    // removes the variable); its QtTest report.
    static QString runAgain(const QStringList &functions, const QMap<QString, QString> &changes)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(testLimitsRoleVariable), QStringLiteral("1"));
        environment.insert(QStringLiteral("BRELVO_TEST_ROOT"), TestSupport::testRoot() + QStringLiteral("/run"));
        environment.insert(QStringLiteral("QTEST_FUNCTION_TIMEOUT"), QString::number(roleFunctionLimitMs));
        for (auto change = changes.begin(); change != changes.end(); ++change) {
            if (change.value().isEmpty())
                environment.remove(change.key());
            else
                environment.insert(change.key(), change.value());
        }
        QProcess run;
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), functions);
        if (!run.waitForFinished(TestLimits::waitMs()))
            run.kill();
        return QString::fromLocal8Bit(run.readAll());
    }

    static QString monotonicMsAgo(qint64 ms)
    {
        QElapsedTimer clock;
        clock.start();
        return QString::number(clock.msecsSinceReference() - ms);
    }

private slots:
    // A wait that runs out says what it waited for and whose time ran out: half the time its function has
    // left for a row, or half the time the run has left for a function, so the next row or function still
    // waits, and passes, as does the function after them.
    void aWaitThatRunsOutLeavesTheNextItsTime_data()
    {
        QTest::addColumn<QStringList>("functions");
        QTest::addColumn<QString>("testLimitMs");
        QTest::addColumn<QString>("ranOut");
        QTest::addColumn<QStringList>("passed");
        QTest::newRow("data row")
            << QStringList{QStringLiteral("rowsShareTheFunctionsTime"), QStringLiteral("aLaterFunctionHasItsOwnTime")}
            << QString()
            << QStringLiteral("rowsShareTheFunctionsTime\\(spends it\\) Waited \\d+ ms for what never comes in vain: "
                              "the 2700 ms that rowsShareTheFunctionsTime\\(spends it\\) may wait, half the 5400 ms "
                              "left of the 5400 ms that rowsShareTheFunctionsTime\\(\\) may wait \\(QtTest ends a "
                              "function, its data rows together, after 6000 ms\\), the other half kept for the 1 row "
                              "after it ran out\\.")
            << QStringList{QStringLiteral("rowsShareTheFunctionsTime(comes later)"),
                           QStringLiteral("aLaterFunctionHasItsOwnTime()")};
        // Under the runner's limit, shorter than QtTest's for a function; a function named twice runs twice.
        QTest::newRow("function")
            << QStringList{QStringLiteral("waitsInVain"), QStringLiteral("waitsForATimer"),
                           QStringLiteral("waitsForATimer")}
            << QStringLiteral("6000")
            << QStringLiteral("waitsInVain\\(\\) Waited \\d+ ms for what never comes in vain: the \\d+ ms that "
                              "waitsInVain\\(\\) may wait, half the \\d+ ms left of the 5400 ms that this run of the "
                              "test may wait \\(it has 6000 ms of the test runner's time\\), the other half kept for "
                              "the 2 functions after it ran out\\.")
            << QStringList{QStringLiteral("waitsForATimer()")};
    }

    void aWaitThatRunsOutLeavesTheNextItsTime()
    {
        QFETCH(QStringList, functions);
        QFETCH(QString, testLimitMs);
        QFETCH(QString, ranOut);
        QFETCH(QStringList, passed);
        // The run counts the test's time from its own start.
        const QString report = runAgain(functions, {{QStringLiteral("BRELVO_TEST_TIMEOUT_MS"), testLimitMs},
                                                    {QStringLiteral("BRELVO_TEST_STARTED_MS"), QString()}});
        const auto says = [&report](const QString &pattern) {
            return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(report).hasMatch();
        };
        QVERIFY2(says(QStringLiteral("^QWARN  : WaitsUnderLimits::") + ranOut + QLatin1Char('$')), qPrintable(report));
        for (const QString &function : passed) {
            QVERIFY2(report.contains(QStringLiteral("\nPASS   : WaitsUnderLimits::") + function + QLatin1Char('\n')),
                     qPrintable(report));
        }
        QVERIFY2(!report.contains(QStringLiteral("timed out")), qPrintable(report));
    }

    // Once the time of a function is spent, a later wait of it fails at once, naming what it waited for, even
    // for an event that would come at once; a wait that the function repeats, or that a condition polled again
    // and again makes, says so once. (A run of its own: a function after it could meet QtTest's limit counted
    // from this one's start.)
    void aWaitAfterTheTimeIsSpentFailsAtOnce()
    {
        const QString report = runAgain({QStringLiteral("waitsAgainOnceSpent")}, {{QStringLiteral("BRELVO_TEST_TIMEOUT_MS"), QString()}});
        const auto says = [&report](const QString &pattern) {
            return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(report).hasMatch();
        };
        QVERIFY2(says(QStringLiteral("^QWARN  : WaitsUnderLimits::waitsAgainOnceSpent\\(\\) No time is left to wait for fired: "
                                     "the 5400 ms that waitsAgainOnceSpent\\(\\) may wait .* are spent\\.$")),
                 qPrintable(report));
        QVERIFY2(says(QStringLiteral("^FAIL!  : WaitsUnderLimits::waitsAgainOnceSpent\\(\\) 'fired' returned FALSE")), qPrintable(report));
        QVERIFY2(report.count(QStringLiteral("what never comes")) == 1 && report.count(QStringLiteral("No time is left")) == 1,
                 qPrintable(report));
        QVERIFY2(!report.contains(QStringLiteral("timed out")), qPrintable(report));
    }

    // Under the test runner a run of the test counts the whole test's time from the start of its first
    // program, which it inherits; run by hand, a test has no limit as a whole.
    void theWholeTestsTimeCountsUnderTheRunnerOnly_data()
    {
        QTest::addColumn<QString>("testLimitMs");
        QTest::addColumn<QString>("ending");
        QTest::newRow("runner's limit spent") << QStringLiteral("100000")
                                              << QStringLiteral("^QWARN  : WaitsUnderLimits::waitsForATimer\\(\\) No time is left to "
                                                                "wait for fired: the 90000 ms that this run of the test may "
                                                                "wait \\(it has 100000 ms of the test runner's time\\) are "
                                                                "spent\\.$");
        QTest::newRow("by hand") << QString() << QStringLiteral("^PASS   : WaitsUnderLimits::waitsForATimer\\(\\)$");
    }

    void theWholeTestsTimeCountsUnderTheRunnerOnly()
    {
        QFETCH(QString, testLimitMs);
        QFETCH(QString, ending);
        const QString report = runAgain({QStringLiteral("waitsForATimer")}, {{QStringLiteral("BRELVO_TEST_TIMEOUT_MS"), testLimitMs},
                                                                             {QStringLiteral("BRELVO_TEST_STARTED_MS"), monotonicMsAgo(200000)}});
        QVERIFY2(QRegularExpression(ending, QRegularExpression::MultilineOption).match(report).hasMatch(), qPrintable(report));
    }
};

int main(int argc, char *argv[])
{
    TestSupport::prepareEnvironment();
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(testLimitsRoleVariable)) {
        WaitsUnderLimits role;
        return QTest::qExec(&role, argc, argv);
    }
    TestLimitsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_testlimits.moc"
