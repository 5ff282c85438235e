#pragma once

#include "EffectPluginFrame.h"

#include <QObject>

// A soft coloured halo behind the layer's shape: a blurred copy of the layer tinted with the glow
// colour, optionally shifted and made denser, composited under the layer where it is not opaque.
// The area grows by the glow's size plus its offset.
class OuterGlowEffectPlugin : public QObject, public EffectPluginFrame
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tallux.brelvo.effects.OuterGlow" FILE "outer-glow.json")
    Q_INTERFACES(EffectPluginInterface)

public:
    OuterGlowEffectPlugin();

    void setupRender(PluginRenderSetupAPI *setup) override;
    EffectPadding padding(EffectRenderParams params) override;
    EffectRenderStatus render(EffectRenderParams params, PluginRenderAPI *api, EffectRenderTarget target) override;

    // Render pixels the blurred halo can reach beyond its size.
    static constexpr float blurReach = 2.0f;
};
