#pragma once

#include <QByteArrayList>
#include <QtTest/QTest>

#include <functional>

// How long a test waits for what it awaits: a render, a program build, a child process, a file that
// lands, a window that opens. None of these has a bound of its own: the first render of a process
// builds the render passes' programs, and other work on the machine and the sanitizers make renders,
// builds and processes many times slower. So every wait of a test lasts as long as the test may still
// run, by one rule:
// - QtTest ends a test function that runs past its limit (QTEST_FUNCTION_TIMEOUT, set by the build for
//   each test a little below the runner's limit for the whole test; five minutes when unset). QtTest
//   5.15 means to start that limit again for each data row, but its watchdog misses a new start that
//   comes soon after the last row or function ended: here it missed every row's, ending a function whose
//   rows together ran past the limit however short each row, and now and then a function's. So the limit
//   counts once for all the function's data rows, their init and their cleanup, and a wait ends a tenth
//   of it before it, counted from the function's first wait (QtTest tells nobody when a function
//   starts). Under the test runner the limit of the whole test below ends every wait before any
//   function's limit could. initTestCase, cleanupTestCase and the code around QTest::qExec, which QtTest
//   does not time, each get as long as a function.
// - Under the test runner the whole test has a limit too (BRELVO_TEST_TIMEOUT_MS, set by the build), and
//   a wait ends a tenth of it before it, counted from the start of the test's first program: a program
//   the test runs of itself counts from that start as well, so its waits end before the test is ended,
//   unless the test gives it a share of its own (ownRunEnvironment). Run by hand, a test has no such
//   limit.
// - A function of the run (initTestCase and cleanupTestCase among them) may wait half the time left to the
//   whole test when it first waits, the other half kept for the functions QtTest runs after it; a data row
//   half the time left to its function when the row first waits, the other half kept for the rows after
//   it. The last function, and a function's last row, may wait all that is left. A function or row that
//   waits in vain leaves those after it at least half the time, so its failure is told where it happened
//   and the functions and rows after it still run; one that is slow and passes may take more than an equal
//   share, as the first steps of a test often need (a program's start, its first render). (A row named
//   alone on the command line still leaves time for the rows after it.)
// - A wait that runs out says so where it gave up, naming what it waited for and the limit that ran out;
//   once that time is spent, each later wait of the row fails at once. The first to find it spent says
//   so, naming what it waited for; a wait for the same thing again, as in a loop or a condition polled
//   again and again, does not repeat it.
// - A check that nothing (more) happens never waits for some time: it ends on an event the test's own
//   process answers after the events queued before (handleQueuedEvents, passTimersDueWithin; a journey
//   on a round trip to the program).
namespace TestLimits {

// The milliseconds a wait starting now may take; 0 when the time is spent, with a warning unless a wait
// of the part said so already.
int waitMs();

// Handles events until `done` holds or the time for waiting is up; whether it holds. One that gives up
// says so, naming `what`.
bool waitFor(const std::function<bool()> &done, const char *what = "a condition");

// Handles the events queued so far and the timers already due, up to a timer set now to fire at once: the
// positive end of a check that nothing more happens in answer to what the test did, in place of a pause
// of some length. False when that did not come in the test's time.
bool handleQueuedEvents();

// Handles events until a timer set now for `ms` has fired, and with it every timer due before it (timers
// fire in the order they are due, however late a busy machine runs them): the positive end of a check
// that a timer of the program, due within that time, does nothing it should not. False when that did not
// come in the test's time.
bool passTimersDueWithin(int ms);

// QTest::qWaitForWindowExposed and QTest::qWaitForWindowActive by the rule above.
bool waitForWindowExposed(QWindow *window);
bool waitForWindowActive(QWindow *window);

// For a program the test runs of itself now, the settings ("NAME=value") to add to its environment that
// give it an equal share, with the runsAfter programs the test runs after it, of the time the test may
// still wait, counted from its own start: a program that spends its share leaves the ones after it theirs.
// Within a test function that is the time the function's current data row may still wait, so that a wait
// of the program that runs out says so before the test gives up waiting for the program; outside the test
// functions, under the test runner, the whole test's (run by hand, such a program has no limit).
QByteArrayList ownRunEnvironment(int runsAfter);

#ifdef QT_WIDGETS_LIB
// A widget's window, as QtTest's own take it; false when it has no native window yet.
inline bool waitForWindowExposed(QWidget *widget)
{
    QWindow *window = widget->window()->windowHandle();
    return window && waitForWindowExposed(window);
}

inline bool waitForWindowActive(QWidget *widget)
{
    QWindow *window = widget->window()->windowHandle();
    return window && waitForWindowActive(window);
}
#endif

} // namespace TestLimits

// QVERIFY, QVERIFY2 and QCOMPARE once what they check holds, waiting for it by the rule above. (QtTest's
// QTRY macros wait five seconds whatever the test's limit, count the wait in steps whatever each look
// costs, and once a wait failed wait twice as long again to say how long it would have needed.)
#define BRELVO_TRY_VERIFY(expr)                                                                                        \
    do {                                                                                                               \
        if (!TestLimits::waitFor([&]() { return bool(expr); }, #expr))                                                 \
            QVERIFY(expr);                                                                                             \
    } while (false)

#define BRELVO_TRY_VERIFY2(expr, message)                                                                              \
    do {                                                                                                               \
        if (!TestLimits::waitFor([&]() { return bool(expr); }, #expr))                                                 \
            QVERIFY2(expr, message);                                                                                   \
    } while (false)

#define BRELVO_TRY_COMPARE(actual, expected)                                                                           \
    do {                                                                                                               \
        if (!TestLimits::waitFor([&]() { return (actual) == (expected); }, #actual " == " #expected))                  \
            QCOMPARE(actual, expected);                                                                                \
    } while (false)
