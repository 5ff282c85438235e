#pragma once

#include "render/opencl/CLProgram.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <map>
#include <memory>
#include <mutex>

class CLContext;
class CLProgramBuilder;

// Turns program names into built programs, once per render context. A program is the Qt
// resource ":/" + name + ".cl"; built programs are cached as device binaries under the setting
// "render/programCacheDir". Host passes and plug-in set-up tasks share it from several threads.
//
// The programs a render needs are compiled here, at once; their cache files and the programs of
// set-up tasks are built by the program builder in other processes, side by side on the cores.
class CLProgramManager : public QObject
{
    Q_OBJECT

public:
    explicit CLProgramManager(CLContext *context);
    ~CLProgramManager() override;

    // Never null, possibly not valid. Safe from any thread: each program is built once, and a
    // caller waits for the program it asks for, never for another one being built.
    CLProgram *loadProgram(const QString &name);
    // The same for a caller preparing a program ahead of its use (a plug-in's set-up): one that
    // is not in the cache is compiled in the builder instead of here.
    CLProgram *loadProgramInBackground(const QString &name);

    // While held, the cache files of programs compiled here wait to be written: the builder's
    // processes would take processor time from a render that waits for its first picture.
    void holdCacheFiles(bool hold);
    // Blocks until the cache files of the programs compiled here so far are written (held ones
    // stay held).
    void waitForCacheFiles();
    // The render context is going away: running builds end, and programs the builder has not
    // built yet stay unbuilt (they are built at the next start).
    void stopBuilding();

signals:
    // Once per program, at its first load, when it did not build; not for a build that
    // stopBuilding ended. Receivers on a direct connection must not load that program again: its
    // first load is still in progress.
    void error(const QString &programName);

private:
    struct Entry
    {
        std::once_flag built;
        CLProgram *program = nullptr;
    };

    CLProgram *load(const QString &name, CLProgram::Build build);
    void writeCacheFile(CLProgram *program);

    CLContext *m_context = nullptr;
    std::unique_ptr<CLProgramBuilder> m_builder;
    QThreadPool m_cacheWriters;
    std::map<QString, std::unique_ptr<Entry>> m_programs;
    bool m_cacheFilesHeld = false;
    QList<CLProgram *> m_heldCacheFiles;
    // Guards the registry and the held cache files.
    std::mutex m_mutex;
};
