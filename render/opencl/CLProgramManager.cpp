/*
 * Keeps one entry per program name and builds that entry's program once, with the registry lock
 * held only for the lookup. A program that wants a cache file goes to a thread pool, or to a list
 * while files are held; releasing the hold passes the list on to the pool. Entries last until the
 * destructor, which ends the builder and the pool's work before it deletes the programs those
 * tasks point to.
 */
#include "render/opencl/CLProgramManager.h"

#include "render/opencl/CLProgramBuilder.h"

#include <QThread>
#include <QtGlobal>

// Outside any namespace: the resource initialiser is declared where it is used.
static void clProgramManagerInitResources()
{
    Q_INIT_RESOURCE(HostKernels);
}

CLProgramManager::CLProgramManager(CLContext *context)
    : m_context(context)
    , m_builder(std::make_unique<CLProgramBuilder>())
{
    // The host's kernel sources live in a static library, whose resources must be registered by hand.
    clProgramManagerInitResources();
    m_cacheWriters.setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
}

CLProgramManager::~CLProgramManager()
{
    stopBuilding();
    // Drops the writers that have not started; the running ones still use their program, so they
    // are waited for before anything is deleted.
    m_cacheWriters.clear();
    m_cacheWriters.waitForDone();
    for (;;) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_programs.empty())
            break;
        delete m_programs.begin()->second->program;
        m_programs.erase(m_programs.begin());
    }
}

CLProgram *CLProgramManager::loadProgram(const QString &name)
{
    return load(name, CLProgram::Build::Here);
}

CLProgram *CLProgramManager::loadProgramInBackground(const QString &name)
{
    return load(name, CLProgram::Build::InBuilder);
}

CLProgram *CLProgramManager::load(const QString &name, CLProgram::Build build)
{
    Entry *entry = nullptr;
    {
        // Released before the build, since writeCacheFile takes this same lock during it. The
        // entry stays at its address while the map grows, because the map holds pointers.
        std::lock_guard<std::mutex> lock(m_mutex);
        std::unique_ptr<Entry> &slot = m_programs[name];
        if (!slot)
            slot = std::make_unique<Entry>();
        entry = slot.get();
    }
    std::call_once(entry->built, [&] {
        auto *program = new CLProgram(name, m_context, m_builder.get(), build);
        if (program->cacheFileWanted())
            writeCacheFile(program);
        entry->program = program;
        if (!program->isValid() && !program->buildStopped())
            emit error(name);
    });
    return entry->program;
}

void CLProgramManager::writeCacheFile(CLProgram *program)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_cacheFilesHeld)
        m_heldCacheFiles.append(program);
    else
        m_cacheWriters.start([program] { program->writeCacheFile(); });
}

void CLProgramManager::holdCacheFiles(bool hold)
{
    // The lock is shared with writeCacheFile, so a program finishing during the release is either
    // flushed here or already sees the hold gone.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cacheFilesHeld = hold;
    if (hold)
        return;
    for (CLProgram *program : qAsConst(m_heldCacheFiles))
        m_cacheWriters.start([program] { program->writeCacheFile(); });
    m_heldCacheFiles.clear();
}

void CLProgramManager::waitForCacheFiles()
{
    m_cacheWriters.waitForDone();
}

void CLProgramManager::stopBuilding()
{
    m_builder->stop();
}
