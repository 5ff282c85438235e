#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// How long the render tests wait for the render thread, a program build or a builder process. What they
// wait for has no bound of its own: the first render of a process builds the render passes' programs,
// and other work on the machine and the sanitizers make renders and builds many times slower. So a wait
// lasts as long as the test may still run: until QtTest's limit for one test function (which is the
// test's own limit, a little below CTest's for the whole test) counted from the test's start, less a
// tenth of it in which a wait that fails still reports its line. No wait outlasts the function or the
// test, and a result that never comes fails the check that waits for it.
namespace RenderTestLimits {

// Started with the test program.
inline const QElapsedTimer testClock = [] {
    QElapsedTimer clock;
    clock.start();
    return clock;
}();

inline qint64 functionLimitMs()
{
    bool set = false;
    const int limit = qEnvironmentVariableIntValue("QTEST_FUNCTION_TIMEOUT", &set);
    // QtTest's own limit when the runner sets none.
    return set && limit > 0 ? limit : 300000;
}

// The milliseconds a wait may still take; at least one second, so that a late wait still looks.
inline int waitMs()
{
    return int(qMax<qint64>(functionLimitMs() * 9 / 10 - testClock.elapsed(), 1000));
}

} // namespace RenderTestLimits
