#pragma once

class CLContext;
class CLMemoryManager;
class CLProgramManager;
class QOpenGLContext;
class TextureRegistry;

// The render thread's GPU services, shared by the render passes, the plug-in host and the
// plug-in set-up tasks.
class RenderContext
{
public:
    // A failure of the OpenCL context does not stop construction: its text is reported by every render.
    explicit RenderContext(QOpenGLContext *glContext);
    ~RenderContext();
    RenderContext(const RenderContext &) = delete;
    RenderContext &operator=(const RenderContext &) = delete;

    QOpenGLContext *glContext() const { return m_glContext; }
    TextureRegistry *textureRegistry() const { return m_textureRegistry; }
    CLContext *clContext() const { return m_clContext; }
    CLMemoryManager *memoryManager() const { return m_memoryManager; }
    CLProgramManager *programManager() const { return m_programManager; }

private:
    QOpenGLContext *m_glContext = nullptr;
    TextureRegistry *m_textureRegistry = nullptr;
    CLContext *m_clContext = nullptr;
    CLMemoryManager *m_memoryManager = nullptr;
    CLProgramManager *m_programManager = nullptr;
};
