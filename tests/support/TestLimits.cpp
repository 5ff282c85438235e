#include "tests/support/TestLimits.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTestData>
#include <QtTest/private/qtesttable_p.h>
#include <QtGlobal>

#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The start of the test on the machine's monotonic clock, noted in the environment by the test's first
// program for the programs it runs, or the start of a program given a share of its own.
const char *const testStartVariable = "BRELVO_TEST_STARTED_MS";
// The test runner's limit for the whole test, set by the build, or a program's share of it; unset when
// the test is run by hand.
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

// The part of the test a wait belongs to, by the test function and data row QtTest runs on the main
// thread (empty outside them), when the function first waited, and where the waits of the row end.
std::mutex partLock;
QByteArray partFunction = QByteArrayLiteral("\n");
QByteArray partRow;
qint64 functionStartMs = 0;
WaitingEnd rowEnd;

// Where the waits of the function end, or those of the whole run when that ends first.
WaitingEnd functionEnd(const QByteArray &function)
{
    const QByteArray part = function.isEmpty() ? QByteArrayLiteral("the code around the test functions") : function + "()";
    WaitingEnd end{functionStartMs + functionLimitMs - functionLimitMs / 10,
                   QByteArray::number(functionLimitMs - functionLimitMs / 10) + " ms that " + part
                       + " may wait (QtTest ends a function, its data rows together, after "
                       + QByteArray::number(functionLimitMs) + " ms)"};
    if (testLimitMs > 0 && testStartMs + testLimitMs - testLimitMs / 10 < end.atMs)
        end = {testStartMs + testLimitMs - testLimitMs / 10,
               QByteArray::number(testLimitMs - testLimitMs / 10) + " ms that this run of the test may wait (it has "
                   + QByteArray::number(testLimitMs) + " ms of the test runner's time)"};
    return end;
}

// The data rows of the running function from the current one on, as QtTest's table of them holds them;
// 1 outside a function's rows.
int rowsFromHere(const char *row)
{
    const QTestTable *table = QTestTable::currentTestTable();
    if (!row || !table)
        return 1;
    for (int index = 0; index < table->dataCount(); ++index) {
        if (qstrcmp(table->testData(index)->dataTag(), row) == 0)
            return table->dataCount() - index;
    }
    return 1;
}

WaitingEnd waitingEnd()
{
    const qint64 now = monotonicNowMs();
    std::lock_guard<std::mutex> locked(partLock);
    // QtTest's record of the function is the main thread's; a wait on another thread belongs to the part
    // of the main thread's last wait.
    if (std::this_thread::get_id() != mainThread)
        return rowEnd;
    const char *function = QTest::currentTestFunction();
    const char *row = QTest::currentDataTag();
    const QByteArray functionName(function ? function : "");
    const QByteArray rowName(row ? row : "");
    const bool newFunction = functionName != partFunction;
    if (newFunction) {
        partFunction = functionName;
        functionStartMs = now;
    }
    if (!newFunction && rowName == partRow)
        return rowEnd;
    partRow = rowName;
    const WaitingEnd whole = functionEnd(functionName);
    const int rows = rowsFromHere(row);
    if (rows == 1) {
        rowEnd = whole;
        return rowEnd;
    }
    const qint64 left = qMax<qint64>(whole.atMs - now, 0);
    rowEnd = {now + left / rows, QByteArray::number(left / rows) + " ms that " + functionName + '(' + rowName
                                     + ") may wait, its share with the " + QByteArray::number(rows - 1)
                                     + (rows == 2 ? " row" : " rows") + " after it of the " + QByteArray::number(left)
                                     + " ms left of the " + whole.of};
    return rowEnd;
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

QByteArrayList ownRunEnvironment(int runsAfter)
{
    const qint64 now = monotonicNowMs();
    QByteArrayList settings{QByteArray(testStartVariable) + '=' + QByteArray::number(now)};
    if (testLimitMs > 0) {
        const qint64 left = testStartMs + testLimitMs - testLimitMs / 10 - now;
        // A share of nothing still sets a limit: without one the program would wait as if run by hand.
        settings.append(QByteArray(testLimitVariable) + '=' + QByteArray::number(qMax<qint64>(left / (runsAfter + 1), 1)));
    }
    return settings;
}

} // namespace TestLimits
