#include "render/opencl/CLProgramManager.h"

#include "render/opencl/CLProgram.h"

#include <QtGlobal>

// Outside any namespace: the resource initialiser is declared where it is used.
static void clProgramManagerInitResources()
{
    Q_INIT_RESOURCE(HostKernels);
}

CLProgramManager::CLProgramManager(CLContext *context)
    : m_context(context)
{
    // The host's kernel sources live in a static library, whose resources must be registered by hand.
    clProgramManagerInitResources();
}

CLProgramManager::~CLProgramManager()
{
    for (;;) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_programs.isEmpty())
            break;
        delete m_programs.take(m_programs.firstKey());
    }
}

CLProgram *CLProgramManager::loadProgram(const QString &name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_programs.find(name);
    if (found == m_programs.end()) {
        found = m_programs.insert(name, new CLProgram(name, m_context));
        if (!found.value()->isValid())
            emit error(name);
    }
    return found.value();
}
