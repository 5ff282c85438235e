#pragma once

#include <QtTest/QTest>

#include <functional>

// How long a test waits for what it awaits: a render, a program build, a child process, a file that
// lands, a window that opens. None of these has a bound of its own: the first render of a process
// builds the render passes' programs, and other work on the machine and the sanitizers make renders,
// builds and processes many times slower. So a wait lasts as long as the test may still run: until
// QtTest's limit for one test function (the test's own limit, a little below CTest's for the whole test,
// set by the build for each test) counted from the start of the test, less a tenth of it in which a wait
// that fails still reports its line. The test starts with its first program: a test program that runs
// itself again (once per screen ratio, say) counts its runs from that start too. No wait outlasts the
// function or the test, and a result that never comes fails the check that waits for it.
namespace TestLimits {

// The milliseconds a wait may still take; at least one second, so that a late wait still looks.
int waitMs();

// Handles events until `done` holds or the test's time for waiting is up; whether it holds.
bool waitFor(const std::function<bool()> &done);

// Handles the events queued so far and the timers already due, up to a timer set now to fire at once: the
// positive end of a check that nothing more happens in answer to what the test did, in place of a pause
// of some length. False when that did not come in the test's time.
bool handleQueuedEvents();

// Handles events until a timer set now for `ms` has fired, and with it every timer due before it (timers
// fire in the order they are due, however late a busy machine runs them): the positive end of a check
// that a timer of the program, due within that time, does nothing it should not. False when that did not
// come in the test's time.
bool passTimersDueWithin(int ms);

// QTest::qWaitForWindowExposed and QTest::qWaitForWindowActive, as long as the test may still wait.
inline bool waitForWindowExposed(QWindow *window)
{
    return QTest::qWaitForWindowExposed(window, waitMs());
}

inline bool waitForWindowActive(QWindow *window)
{
    return QTest::qWaitForWindowActive(window, waitMs());
}

#ifdef QT_WIDGETS_LIB
inline bool waitForWindowExposed(QWidget *window)
{
    return QTest::qWaitForWindowExposed(window, waitMs());
}

inline bool waitForWindowActive(QWidget *window)
{
    return QTest::qWaitForWindowActive(window, waitMs());
}
#endif

} // namespace TestLimits

// QTRY_VERIFY and QTRY_COMPARE that wait as long as the test may still run, by the clock. (QtTest's own
// count a wait in steps whatever each look costs, and once it failed wait twice as long again to say
// how long it would have needed: past the function's limit, which then ends the whole test program
// without naming the line.)
#define BRELVO_TRY_VERIFY(expr)                                            \
    do {                                                                   \
        (void)TestLimits::waitFor([&]() { return bool(expr); });           \
        QVERIFY(expr);                                                     \
    } while (false)

#define BRELVO_TRY_VERIFY2(expr, message)                                  \
    do {                                                                   \
        (void)TestLimits::waitFor([&]() { return bool(expr); });           \
        QVERIFY2(expr, message);                                           \
    } while (false)

#define BRELVO_TRY_COMPARE(actual, expected)                               \
    do {                                                                   \
        (void)TestLimits::waitFor([&]() { return (actual) == (expected); }); \
        QCOMPARE(actual, expected);                                        \
    } while (false)
