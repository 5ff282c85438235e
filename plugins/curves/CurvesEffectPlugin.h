#pragma once

#include "HistogramEditorFrame.h"

#include <QObject>

// Remaps a layer's tones through five curves drawn in the curves editor: a master curve for red,
// green and blue, then one curve per colour channel, and a curve for alpha. The curves act on
// linear sRGB values whatever the working space. While rendering it publishes the layer's
// histogram to the editor.
class CurvesEffectPlugin : public QObject, public HistogramEditorFrame
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tallux.brelvo.effects.Curves" FILE "curves.json")
    Q_INTERFACES(EffectPluginInterface)

public:
    CurvesEffectPlugin();

    void setupRender(PluginRenderSetupAPI *setup) override;

protected:
    // Alpha's histogram while the editor shows the alpha curve.
    CLHistogram::HistogramMode histogramMode(const EffectRenderParams &params) const override;
    EffectRenderStatus renderTones(const EffectRenderParams &params, PluginRenderAPI *api,
                                   const EffectRenderTarget &target) override;
};
