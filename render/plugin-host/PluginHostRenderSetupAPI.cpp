#include "render/plugin-host/PluginHostRenderSetupAPI.h"

#include "render/RenderContext.h"
#include "render/opencl/CLProgramManager.h"

#include <utility>

PluginHostRenderSetupAPI::PluginHostRenderSetupAPI(std::shared_ptr<RenderContext> context)
    : m_context(std::move(context))
{
}

void PluginHostRenderSetupAPI::loadProgram(QString name)
{
    // A program that fails to build is reported by the program manager; the plug-in's render
    // then gets null kernels and its launches fail with recorded messages. Set-up runs ahead of
    // any render that uses the program, so it is built in the builder, beside the renders.
    m_context->programManager()->loadProgramInBackground(QStringLiteral("effects/") + name);
}
