#include "tests/support/TestLimits.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>

#include <memory>

namespace {

// The start of the test on the machine's monotonic clock, noted in the environment by the test's first
// program for the programs it runs.
const char *const testStartVariable = "BRELVO_TEST_STARTED_MS";

qint64 monotonicNowMs()
{
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

// Read or noted while the program starts, before it runs a thread that could read the environment.
const qint64 testStartMs = [] {
    bool known = false;
    const qint64 inherited = qgetenv(testStartVariable).toLongLong(&known);
    if (known)
        return inherited;
    const qint64 now = monotonicNowMs();
    qputenv(testStartVariable, QByteArray::number(now));
    return now;
}();

qint64 functionLimitMs()
{
    bool set = false;
    const int limit = qEnvironmentVariableIntValue("QTEST_FUNCTION_TIMEOUT", &set);
    // QtTest's own limit when the runner sets none, as for a test run by hand.
    return set && limit > 0 ? limit : 300000;
}

} // namespace

namespace TestLimits {

int waitMs()
{
    return int(qMax<qint64>(functionLimitMs() * 9 / 10 - (monotonicNowMs() - testStartMs), 1000));
}

bool waitFor(const std::function<bool()> &done)
{
    return done() || QTest::qWaitFor(done, waitMs());
}

bool passTimersDueWithin(int ms)
{
    const auto passed = std::make_shared<bool>(false);
    QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), [passed] { *passed = true; });
    return waitFor([passed] { return *passed; });
}

bool handleQueuedEvents()
{
    // Shared with the timer, which may fire after a wait that gave up.
    const auto reached = std::make_shared<bool>(false);
    QTimer::singleShot(0, QCoreApplication::instance(), [reached] { *reached = true; });
    return waitFor([reached] { return *reached; });
}

} // namespace TestLimits
