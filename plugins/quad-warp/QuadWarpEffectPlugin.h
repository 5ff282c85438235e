#pragma once

#include "EffectPluginFrame.h"

#include <QObject>

// Corner pin: maps the layer's picture onto a four-cornered shape placed in percent of the layer's
// size, bilinearly or with a perspective correction, supersampled. Corners outside the layer grow
// its area, corners moved inward shrink it.
class QuadWarpEffectPlugin : public QObject, public EffectPluginFrame
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tallux.brelvo.effects.QuadWarp" FILE "quad-warp.json")
    Q_INTERFACES(EffectPluginInterface)

public:
    QuadWarpEffectPlugin();

    void setupRender(PluginRenderSetupAPI *setup) override;
    EffectPadding padding(EffectRenderParams params) override;
    EffectRenderStatus render(EffectRenderParams params, PluginRenderAPI *api, EffectRenderTarget target) override;
};
