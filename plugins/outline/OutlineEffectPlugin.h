#pragma once

#include "EffectPluginFrame.h"

#include <QObject>

// An antialiased stroke of a chosen colour and thickness along the edge of the layer's shape (where
// its alpha crosses one half): outside the shape, inside it, or centred on the edge. The edge is
// found with subpixel precision, the exact Euclidean distance to it is computed for the whole
// output, and the distance becomes the stroke's coverage.
class OutlineEffectPlugin : public QObject, public EffectPluginFrame
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tallux.brelvo.effects.Outline" FILE "outline.json")
    Q_INTERFACES(EffectPluginInterface)

public:
    OutlineEffectPlugin();

    void setupRender(PluginRenderSetupAPI *setup) override;
    EffectPadding padding(EffectRenderParams params) override;
    EffectRenderStatus render(EffectRenderParams params, PluginRenderAPI *api, EffectRenderTarget target) override;

    // Render pixels by which the softened stroke reaches beyond its thickness.
    static constexpr float softeningReach = 2.0f;
};
