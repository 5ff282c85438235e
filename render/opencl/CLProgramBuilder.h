#pragma once

#include <QSemaphore>
#include <QString>

#include <atomic>

struct CLProgramBuildRequest;

// How long a builder took to compile its program from source and to load back the binary it wrote:
// what a start pays either way, measured in a process of its own like a start.
struct CLProgramBuildTimes
{
    double compileSeconds = -1;
    double loadSeconds = -1;
};

// Builds programs into the binary cache in helper processes ("programbuilder" in the program's
// "resources/bin" folder). The OpenCL runtime compiles one program at a time in a process, so
// only helpers build several programs side by side on the machine's cores, and a helper's build
// never holds up a kernel that a render in this process compiles at its first launch. The helpers
// run at a lower priority than the program. One builder serves one program manager.
class CLProgramBuilder
{
public:
    CLProgramBuilder();
    ~CLProgramBuilder();
    CLProgramBuilder(const CLProgramBuilder &) = delete;
    CLProgramBuilder &operator=(const CLProgramBuilder &) = delete;

    // Whether the helper is there to run.
    static bool isAvailable();
    // The helper's path: beside the program unless another was set (tests run from elsewhere).
    static QString executable();
    static void setExecutable(const QString &path);
    // How long a helper may run (two minutes unless another was set): one running longer counts as
    // hung, a driver that never returns, and is ended; its build fails, so the caller builds the
    // program itself as for any failed build.
    static int timeLimitMs();
    static void setTimeLimitMs(int milliseconds);

    // Runs a helper for the request and waits for it (up to the time limit); at most one helper a
    // core runs at a time.
    // True once the helper has written the cache file, with its times, else false with the
    // reason. Any thread.
    bool build(const CLProgramBuildRequest &request, QString *failure, CLProgramBuildTimes *times);
    // Ends the running builds and refuses later ones, for good.
    void stop();
    bool isStopped() const { return m_stopped.load(); }

private:
    QSemaphore m_slots;
    std::atomic<bool> m_stopped{false};
};
