#pragma once

#include "EffectPluginInterface.h"

#include <atomic>
#include <mutex>

// What every effect library's plug-in class shares: the effect's kernel resources registered once
// more at init and dropped at cleanup (the library itself registers them when it is loaded), no
// controls to show or hide, no padding, and the textures object created once on first request.
// A plug-in class derives from QObject first and from this frame second.
class EffectPluginFrame : public EffectPluginInterface
{
public:
    // The resource initialiser and cleaner that rcc generates for the effect's own kernel tree.
    using ResourceFunction = int (*)();

    EffectPluginFrame(ResourceFunction registerEffectTree, ResourceFunction unregisterEffectTree);
    ~EffectPluginFrame() override;
    EffectPluginFrame(const EffectPluginFrame &) = delete;
    EffectPluginFrame &operator=(const EffectPluginFrame &) = delete;

    void init(PluginInfoAPI *info) override;
    void cleanup() override;
    void updateUI(EffectParams params, PluginUIAPI *ui) override;
    EffectPadding padding(EffectRenderParams params) override;
    // Safe when the GUI thread and the render thread ask for the first time together.
    PluginUITextures *uiTextures() override;

private:
    ResourceFunction m_registerEffectTree = nullptr;
    ResourceFunction m_unregisterEffectTree = nullptr;
    std::once_flag m_texturesOnce;
    std::atomic<PluginUITextures *> m_textures{nullptr};
};
