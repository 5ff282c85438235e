/*
 * Forwards a plug-in's changes straight to the borrowed effect, which must outlive this object;
 * nothing is stored or checked here.
 */
#include "render/plugin-host/PluginHostUIAPI.h"

#include "project/effects/Effect.h"

PluginHostUIAPI::PluginHostUIAPI(Project::Effects::Effect *effect)
    : m_effect(effect)
{
}

void PluginHostUIAPI::setVisible(QString propertyName, bool visible)
{
    m_effect->setUiVisibility(propertyName, visible);
}

void PluginHostUIAPI::setValue(QString propertyName, QVariant value)
{
    m_effect->setValue(propertyName, value);
}
