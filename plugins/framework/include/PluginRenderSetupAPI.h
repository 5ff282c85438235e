#pragma once

#include <QString>

// Handed to EffectPluginInterface::setupRender on a pool thread, valid only during that call.
class PluginRenderSetupAPI
{
public:
    // Builds the plug-in's program "effects/" + name from its resource ":/effects/" + name + ".cl"
    // ahead of the first render. A program that fails to build is reported by the host.
    virtual void loadProgram(QString name) = 0;

protected:
    ~PluginRenderSetupAPI() = default;
};
