/*
 * Sets up the OpenGL and render contexts in the constructor, leaves context null if that fails,
 * and reports the outcome through error().
 */
#include "tests/render/RenderTestEnvironment.h"

#include "render/RenderContext.h"
#include "render/opencl/CLContext.h"
#include "tests/render/opencl/CLTestEnvironment.h"

RenderTestEnvironment::RenderTestEnvironment(bool shareContexts)
{
    CLTestEnvironment::useProgramCache(CLTestEnvironment::sharedProgramCache());
    surface.create();
    if (shareContexts)
        gl.setShareContext(QOpenGLContext::globalShareContext());
    // makeCurrent needs the created surface; RenderContext keeps to a current context.
    if (gl.create() && gl.makeCurrent(&surface))
        context = std::make_shared<RenderContext>(&gl);
}

RenderTestEnvironment::~RenderTestEnvironment()
{
    // Drops this reference while gl is still current and alive.
    context.reset();
    gl.doneCurrent();
}

QString RenderTestEnvironment::error() const
{
    if (!context)
        return QStringLiteral("no OpenGL context");
    if (context->clContext()->hasError())
        return context->clContext()->errorText();
    return QString();
}
