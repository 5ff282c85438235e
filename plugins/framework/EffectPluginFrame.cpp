/*
 * Calls the two resource functions it was given at init and cleanup, and builds the textures
 * object on demand, deleting it with the frame.
 */
#include "EffectPluginFrame.h"

#include "PluginUITextures.h"

EffectPluginFrame::EffectPluginFrame(ResourceFunction registerEffectTree, ResourceFunction unregisterEffectTree)
    : m_registerEffectTree(registerEffectTree)
    , m_unregisterEffectTree(unregisterEffectTree)
{
}

EffectPluginFrame::~EffectPluginFrame()
{
    // Still null when uiTextures was never called, which delete accepts.
    delete m_textures.load();
}

void EffectPluginFrame::init(PluginInfoAPI *)
{
    m_registerEffectTree();
}

void EffectPluginFrame::cleanup()
{
    m_unregisterEffectTree();
}

void EffectPluginFrame::updateUI(EffectParams, PluginUIAPI *)
{
}

EffectPadding EffectPluginFrame::padding(EffectRenderParams)
{
    return EffectPadding{};
}

PluginUITextures *EffectPluginFrame::uiTextures()
{
    // A second thread arriving during the creation waits here until the pointer is stored, so both
    // get the same object.
    std::call_once(m_texturesOnce, [this]() { m_textures.store(new PluginUITextures()); });
    return m_textures.load();
}
