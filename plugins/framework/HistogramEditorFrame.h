#pragma once

#include "CLHistogram.h"
#include "EffectPluginFrame.h"

#include <QString>

// The frame of an effect whose editor draws the layer's histogram and picks tones from the canvas
// for one property: while the user picks, the picture shows without the effect; every other render
// first publishes the histogram of the layer as the effect receives it (display-encoded by the
// working space's curve) as that property's texture, then runs the effect's own passes.
class HistogramEditorFrame : public EffectPluginFrame
{
public:
    HistogramEditorFrame(ResourceFunction registerEffectTree, ResourceFunction unregisterEffectTree,
                         QString editedProperty);

    EffectRenderStatus render(EffectRenderParams params, PluginRenderAPI *api, EffectRenderTarget target) final;

protected:
    // The channels the editor shows; red, green, blue and luminance unless the effect says otherwise.
    virtual CLHistogram::HistogramMode histogramMode(const EffectRenderParams &params) const;
    virtual EffectRenderStatus renderTones(const EffectRenderParams &params, PluginRenderAPI *api,
                                           const EffectRenderTarget &target) = 0;

private:
    QString m_editedProperty;
};
