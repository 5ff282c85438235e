#pragma once

#include "plugins/framework/include/EffectPluginInterface.h"

#include <QMutex>

#include <atomic>

class PluginRenderAPI;
class PluginRenderSetupAPI;
class PluginUIAPI;
class PluginUITextures;

// The host's holder of one loaded effect plug-in: every call into the plug-in goes through it. The
// plug-in is initialised exactly once (at construction) and set up for rendering at most once;
// the other calls are forwarded without a lock, since the plug-in guards its own state.
class EffectPluginInstance
{
public:
    // Initialises the plug-in before returning. The plug-in object is not owned.
    explicit EffectPluginInstance(EffectPluginInterface *plugin);
    EffectPluginInstance(const EffectPluginInstance &) = delete;
    EffectPluginInstance &operator=(const EffectPluginInstance &) = delete;

    void ensureInitialised();
    // The caller owns the set-up object. A second call returns once the first has finished.
    void setupRender(PluginRenderSetupAPI *setup);
    bool isSetUp() const { return m_setupDone.load(std::memory_order_acquire); }

    void updateUI(EffectParams params, PluginUIAPI *ui);
    EffectPadding padding(EffectRenderParams params);
    EffectPadding reach(EffectRenderParams params);
    EffectRenderStatus render(EffectRenderParams params, PluginRenderAPI *api, EffectRenderTarget target);
    // Owned by the plug-in.
    PluginUITextures *uiTextures();

private:
    EffectPluginInterface *m_plugin = nullptr;
    // Read without the lock by render on the render thread while another thread may initialise.
    std::atomic<bool> m_initialised{false};
    QMutex m_initMutex;
    std::atomic<bool> m_setupDone{false};
    QMutex m_setupMutex;
};
