#pragma once

#include <functional>

// Runs widget work of automation commands on the GUI thread. Commands run on pool threads so the
// GUI thread stays free to deliver the events they post, but widgets and the object tree may only
// be touched from the GUI thread.
class GuiThread
{
public:
    // Runs the function on the GUI thread and waits for it. Returns false, without running it,
    // when the GUI thread is itself waiting for pool commands to end (see Refusal): waiting
    // for each other would hang both threads.
    static bool run(const std::function<void()> &function);

    // While one exists, pending and future calls of run() from other threads are refused.
    // The GUI thread holds one while it waits for running commands.
    class Refusal
    {
    public:
        Refusal();
        ~Refusal();
        Refusal(const Refusal &) = delete;
        Refusal &operator=(const Refusal &) = delete;
    };

private:
    static bool refusing();
};
