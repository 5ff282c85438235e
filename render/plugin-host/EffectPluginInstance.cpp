/*
 * Passes the host's calls on to one plug-in object, with init run before them and a completed
 * set-up not repeated. Init is called from the constructor, so a plug-in that throws there yields
 * no instance. The calls other than init and set-up are forwarded without a lock, so this class
 * does not keep them apart when they come from several threads.
 */
#include "render/plugin-host/EffectPluginInstance.h"

#include "render/plugin-host/PluginHostInfoAPI.h"

#include <QMutexLocker>

EffectPluginInstance::EffectPluginInstance(EffectPluginInterface *plugin)
    : m_plugin(plugin)
{
    ensureInitialised();
}

void EffectPluginInstance::ensureInitialised()
{
    if (m_initialised.load(std::memory_order_acquire))
        return;
    QMutexLocker locker(&m_initMutex);
    // A thread that waited for the lock must not call init a second time.
    if (m_initialised.load(std::memory_order_relaxed))
        return;
    // The plug-in may keep the pointer for the rest of the run, so the object is never freed.
    m_plugin->init(new PluginHostInfoAPI());
    m_initialised.store(true, std::memory_order_release);
}

void EffectPluginInstance::setupRender(PluginRenderSetupAPI *setup)
{
    // Held during the set-up, so a second caller returns only once the first is through. If the
    // plug-in throws, the flag stays false and the next call tries again.
    QMutexLocker locker(&m_setupMutex);
    if (m_setupDone.load(std::memory_order_relaxed))
        return;
    m_plugin->setupRender(setup);
    m_setupDone.store(true, std::memory_order_release);
}

void EffectPluginInstance::updateUI(EffectParams params, PluginUIAPI *ui)
{
    m_plugin->updateUI(params, ui);
}

EffectPadding EffectPluginInstance::padding(EffectRenderParams params)
{
    return m_plugin->padding(params);
}

EffectPadding EffectPluginInstance::reach(EffectRenderParams params)
{
    return m_plugin->reach(params);
}

EffectRenderStatus EffectPluginInstance::render(EffectRenderParams params, PluginRenderAPI *api,
                                                EffectRenderTarget target)
{
    ensureInitialised();
    return m_plugin->render(params, api, target);
}

PluginUITextures *EffectPluginInstance::uiTextures()
{
    return m_plugin->uiTextures();
}
