#pragma once

#include "plugins/framework/include/PluginRenderSetupAPI.h"

#include <memory>

class RenderContext;

// Builds a plug-in's kernel programs during its set-up task on a pool thread. Holding the render
// context keeps it alive while the task runs, even if the render thread shuts down meanwhile.
class PluginHostRenderSetupAPI : public PluginRenderSetupAPI
{
public:
    explicit PluginHostRenderSetupAPI(std::shared_ptr<RenderContext> context);
    virtual ~PluginHostRenderSetupAPI() = default;

    void loadProgram(QString name) override;

private:
    std::shared_ptr<RenderContext> m_context;
};
