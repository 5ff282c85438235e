#include "tests/support/TestLimits.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <QtGlobal>

#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The start of the test on the machine's monotonic clock, noted in the environment by the test's first
// program for the programs it runs.
const char *const testStartVariable = "BRELVO_TEST_STARTED_MS";
// The test runner's limit for the whole test, set by the build; unset when the test is run by hand.
const char *const testLimitVariable = "BRELVO_TEST_TIMEOUT_MS";

qint64 monotonicNowMs()
{
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

// Read or noted while the program starts, on its main thread, before it runs a thread that could read
// the environment.
const qint64 testStartMs = [] {
    bool known = false;
    const qint64 inherited = qgetenv(testStartVariable).toLongLong(&known);
    if (known)
        return inherited;
    const qint64 now = monotonicNowMs();
    qputenv(testStartVariable, QByteArray::number(now));
    return now;
}();

qint64 positiveEnvironmentMs(const char *name)
{
    bool set = false;
    const int value = qEnvironmentVariableIntValue(name, &set);
    return set && value > 0 ? value : 0;
}

// QtTest's own limit for a function when the runner sets none.
const qint64 functionLimitMs = [] {
    const qint64 set = positiveEnvironmentMs("QTEST_FUNCTION_TIMEOUT");
    return set ? set : 300000;
}();
const qint64 testLimitMs = positiveEnvironmentMs(testLimitVariable);
const std::thread::id mainThread = std::this_thread::get_id();

// Where waiting has to end: a limit less the tenth of it in which a wait that failed still reports.
struct WaitingEnd
{
    qint64 atMs;
    QByteArray of;
};

// The part of the test a wait belongs to, by the test function QtTest runs on the main thread (empty
// outside one), and when its first wait came.
std::mutex partLock;
QByteArray partName = QByteArrayLiteral("\n");
qint64 partStartMs = 0;

WaitingEnd waitingEnd()
{
    const qint64 now = monotonicNowMs();
    std::lock_guard<std::mutex> locked(partLock);
    // QtTest's record of the function is the main thread's; a wait on another thread belongs to the part
    // of the main thread's last wait.
    if (std::this_thread::get_id() == mainThread) {
        const char *function = QTest::currentTestFunction();
        const QByteArray name(function ? function : "");
        if (name != partName) {
            partName = name;
            partStartMs = now;
        }
    }
    const QByteArray part = partName.isEmpty() ? QByteArrayLiteral("the code around the test functions")
                                               : partName + QByteArrayLiteral("()");
    WaitingEnd end{partStartMs + functionLimitMs - functionLimitMs / 10,
                   QByteArray::number(functionLimitMs - functionLimitMs / 10) + " ms that " + part
                       + " may wait (QtTest ends a function after " + QByteArray::number(functionLimitMs) + " ms)"};
    if (testLimitMs > 0 && testStartMs + testLimitMs - testLimitMs / 10 < end.atMs)
        end = {testStartMs + testLimitMs - testLimitMs / 10,
               QByteArray::number(testLimitMs - testLimitMs / 10) + " ms that the whole test may wait (the test runner ends it after "
                   + QByteArray::number(testLimitMs) + " ms)"};
    return end;
}

// Runs `wait` with the milliseconds left, saying so when it gives up; a wait whose time is spent
// already fails at once.
bool waitWithin(const std::function<bool(int)> &wait, const char *what)
{
    const WaitingEnd end = waitingEnd();
    const qint64 left = end.atMs - monotonicNowMs();
    if (left <= 0) {
        qWarning("No time is left to wait for %s: the %s are spent.", what, end.of.constData());
        return false;
    }
    if (wait(int(qMin<qint64>(left, std::numeric_limits<int>::max()))))
        return true;
    qWarning("Waited %lld ms for %s in vain: the %s ran out.", left, what, end.of.constData());
    return false;
}

} // namespace

namespace TestLimits {

int waitMs()
{
    const WaitingEnd end = waitingEnd();
    const qint64 left = end.atMs - monotonicNowMs();
    if (left > 0)
        return int(qMin<qint64>(left, std::numeric_limits<int>::max()));
    qWarning("No time is left for a wait: the %s are spent.", end.of.constData());
    return 0;
}

bool waitFor(const std::function<bool()> &done, const char *what)
{
    return done() || waitWithin([&done](int ms) { return QTest::qWaitFor(done, ms); }, what);
}

bool passTimersDueWithin(int ms)
{
    const auto passed = std::make_shared<bool>(false);
    QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), [passed] { *passed = true; });
    return waitFor([passed] { return *passed; }, "the timers due within the time given");
}

bool handleQueuedEvents()
{
    // Shared with the timer, which may fire after a wait that gave up.
    const auto reached = std::make_shared<bool>(false);
    QTimer::singleShot(0, QCoreApplication::instance(), [reached] { *reached = true; });
    return waitFor([reached] { return *reached; }, "the events queued before");
}

bool waitForWindowExposed(QWindow *window)
{
    return window->isExposed()
           || waitWithin([window](int ms) { return QTest::qWaitForWindowExposed(window, ms); }, "a window to be shown");
}

bool waitForWindowActive(QWindow *window)
{
    return window->isActive()
           || waitWithin([window](int ms) { return QTest::qWaitForWindowActive(window, ms); }, "a window to be active");
}

} // namespace TestLimits
