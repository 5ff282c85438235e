#include "tests/support/TestLimits.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QSet>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTestData>
#include <QtTest/private/qtesttable_p.h>
#include <QtGlobal>

#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace QTest {
// The test functions named on the command line as QtTest read them ("name()", their data tags apart), in
// the order it runs them; empty when it runs them all. QtTest exports the list without declaring it.
extern Q_TESTLIB_EXPORT QStringList testFunctions;
} // namespace QTest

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

// The parts of the run QtTest makes of its test object, in the order it runs them: initTestCase when the
// object has it, the test functions, and cleanupTestCase when it has it. The test functions are those named
// on the command line, in their order, or else every private slot without arguments that is neither a data
// function nor one of the four QtTest runs around functions, in declaration order. Empty outside QTest::qExec.
QByteArrayList partsOfTheRun()
{
    const QObject *test = QTest::testObject();
    if (!test)
        return {};
    const QMetaObject *meta = test->metaObject();
    QByteArrayList parts;
    if (meta->indexOfMethod("initTestCase()") >= 0)
        parts.append(QByteArrayLiteral("initTestCase"));
    if (QTest::testFunctions.isEmpty()) {
        for (int index = 0; index < meta->methodCount(); ++index) {
            const QMetaMethod method = meta->method(index);
            const QByteArray name = method.name();
            if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Private
                && method.parameterCount() == 0 && method.returnType() == QMetaType::Void && !name.endsWith("_data")
                && name != "initTestCase" && name != "cleanupTestCase" && name != "init" && name != "cleanup")
                parts.append(name);
        }
    } else {
        for (const QString &named : qAsConst(QTest::testFunctions))
            parts.append(named.section(QLatin1Char('('), 0, 0).section(QStringLiteral("::"), -1).toLatin1());
    }
    if (meta->indexOfMethod("cleanupTestCase()") >= 0)
        parts.append(QByteArrayLiteral("cleanupTestCase"));
    return parts;
}

// The part of the test a wait belongs to, by the test function and data row QtTest runs on the main
// thread (empty outside them), its place among the parts of the run, where the waits of the function and
// of the row end, and what the waits of the row already said of their time being spent.
std::mutex partLock;
QByteArray partFunction = QByteArrayLiteral("\n");
QByteArray partRow;
int partIndex = -1;
WaitingEnd functionEnd;
WaitingEnd rowEnd;
QSet<QByteArray> toldSpent;

// Where the waits of a part of the test starting to wait now end when it may wait half the time left until
// `whole` ends, and leaves the other half to the parts after it, `after` of the kind named.
WaitingEnd halfOf(const WaitingEnd &whole, qint64 now, const QByteArray &part, int after, const char *kind)
{
    const qint64 left = qMax<qint64>(whole.atMs - now, 0);
    return {now + left / 2, QByteArray::number(left / 2) + " ms that " + part + " may wait, half the "
                                + QByteArray::number(left) + " ms left of the " + whole.of
                                + ", the other half kept for the " + QByteArray::number(after) + ' ' + kind
                                + (after == 1 ? "" : "s") + " after it"};
}

// Where the waits of the function starting to wait now end: QtTest's limit for it, or, under the test
// runner, when that comes first, half the time the run has left, the other half kept for the functionsAfter
// functions still to run after it, or all of it for the last.
WaitingEnd endOfFunction(const QByteArray &function, qint64 now, int functionsAfter)
{
    const QByteArray part =
        function.isEmpty() ? QByteArrayLiteral("the code around the test functions") : function + "()";
    WaitingEnd end{now + functionLimitMs - functionLimitMs / 10,
                   QByteArray::number(functionLimitMs - functionLimitMs / 10) + " ms that " + part
                       + " may wait (QtTest ends a function, its data rows together, after "
                       + QByteArray::number(functionLimitMs) + " ms)"};
    if (testLimitMs <= 0)
        return end;
    const WaitingEnd run{testStartMs + testLimitMs - testLimitMs / 10,
                         QByteArray::number(testLimitMs - testLimitMs / 10)
                             + " ms that this run of the test may wait (it has " + QByteArray::number(testLimitMs)
                             + " ms of the test runner's time)"};
    const WaitingEnd share = functionsAfter == 0 ? run : halfOf(run, now, part, functionsAfter, "function");
    return share.atMs < end.atMs ? share : end;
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
    if (!newFunction && rowName == partRow)
        return rowEnd;
    toldSpent.clear();
    partRow = rowName;
    if (newFunction) {
        partFunction = functionName;
        // The functions run in the order of the parts; one found nowhere after the last has nothing after it.
        const QByteArrayList parts = functionName.isEmpty() ? QByteArrayList() : partsOfTheRun();
        const int index = int(parts.indexOf(functionName, partIndex + 1));
        if (index >= 0)
            partIndex = index;
        functionEnd = endOfFunction(functionName, now, index >= 0 ? int(parts.size()) - index - 1 : 0);
    }
    const int rows = rowsFromHere(row);
    if (rows == 1) {
        rowEnd = functionEnd;
        return rowEnd;
    }
    rowEnd = halfOf(functionEnd, now, functionName + '(' + rowName + ')', rows - 1, "row");
    return rowEnd;
}

// Whether the part has yet to say that its time for `what` is spent, noting that it says so now: a wait
// the caller repeats (in a loop, or in a condition polled again and again) says so once. A wait that names
// nothing (null) says so only while nothing else of the part did.
bool firstToSay(const char *what)
{
    std::lock_guard<std::mutex> locked(partLock);
    const QByteArray told(what ? what : "");
    if (toldSpent.contains(told) || (!what && !toldSpent.isEmpty()))
        return false;
    toldSpent.insert(told);
    return true;
}

// Runs `wait` with the milliseconds left, saying so when it gives up; a wait whose time is spent
// already fails at once.
bool waitWithin(const std::function<bool(int)> &wait, const char *what)
{
    const WaitingEnd end = waitingEnd();
    const qint64 left = end.atMs - monotonicNowMs();
    if (left <= 0) {
        if (firstToSay(what))
            qWarning("No time is left to wait for %s: the %s are spent.", what, end.of.constData());
        return false;
    }
    if (wait(int(qMin<qint64>(left, std::numeric_limits<int>::max()))))
        return true;
    if (firstToSay(what))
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
    if (firstToSay(nullptr))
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
    const bool inFunction = QTest::currentTestFunction() != nullptr;
    if (!inFunction && testLimitMs <= 0)
        return settings;
    const qint64 left = inFunction ? waitingEnd().atMs - now : testStartMs + testLimitMs - testLimitMs / 10 - now;
    // A share of nothing still sets a limit: without one the program would wait as if run by hand.
    settings.append(QByteArray(testLimitVariable) + '=' + QByteArray::number(qMax<qint64>(left / (runsAfter + 1), 1)));
    return settings;
}

} // namespace TestLimits
