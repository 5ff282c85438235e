/*
 * Creates the GPU services in dependency order and deletes them with itself; the GL context is
 * only borrowed and is not deleted here.
 */
#include "render/RenderContext.h"

#include "render/TextureRegistry.h"
#include "render/opencl/CLContext.h"
#include "render/CLMemoryManager.h"
#include "render/opencl/CLProgramManager.h"

RenderContext::RenderContext(QOpenGLContext *glContext)
    : m_glContext(glContext)
{
    m_textureRegistry = new TextureRegistry();
    m_clContext = new CLContext(glContext);
    m_programManager = new CLProgramManager(m_clContext);
    m_memoryManager = new CLMemoryManager(m_clContext, m_programManager);
}

RenderContext::~RenderContext()
{
    delete m_programManager;
    delete m_memoryManager;
    // Deleted after both managers, since each was constructed with this pointer.
    delete m_clContext;
    delete m_textureRegistry;
}
