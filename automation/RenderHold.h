#pragma once

#include <condition_variable>
#include <mutex>

// Keeps a thread at one point of its work until another lets it go or a time limit passes, a minute at
// most: the automation client holds the render thread inside a render with it, so that a journey can make
// a step overlap a render still under way whatever the machine's speed. Holds one pass at a time.
class RenderHold
{
public:
    // The longest a thread is kept: a client's hold never stops the program for longer.
    static constexpr int longestHoldMs = 60000;

    // The next thread to reach wait stays there until release, or until limitMs have passed, bounded to
    // 0 .. longestHoldMs. Returns the limit that applies.
    int arm(int limitMs);
    // Lets a thread kept at wait go on; the hold is disarmed.
    void release();
    // Whether a thread is kept at wait now.
    bool holding() const;
    // Returns at once unless the hold is armed; then disarms it and waits.
    void wait();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    int m_limitMs = 0;
    bool m_armed = false;
    bool m_holding = false;
};
