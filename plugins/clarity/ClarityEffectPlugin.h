#pragma once

#include "EffectPluginFrame.h"

#include <QObject>

// Raises or lowers local contrast ("amount", coarse scales) and fine detail ("structure", fine
// scales) without halos: the luminance is filtered at half resolution by a local Laplacian filter
// with twenty reference levels, and the colour is scaled by the ratio of new to old luminance.
class ClarityEffectPlugin : public QObject, public EffectPluginFrame
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tallux.brelvo.effects.Clarity" FILE "clarity.json")
    Q_INTERFACES(EffectPluginInterface)

public:
    ClarityEffectPlugin();

    void setupRender(PluginRenderSetupAPI *setup) override;
    EffectRenderStatus render(EffectRenderParams params, PluginRenderAPI *api, EffectRenderTarget target) override;
    // The pyramid's reach, which its depth sets and the input's shorter side bounds.
    EffectPadding reach(EffectRenderParams params) override;

    // The remap curve's exponent for a slider value in percent: 0 at +100, 1 at 0, about 5 at -100.
    static float exponent(double percent);
    // How many levels the half-resolution luminance of an input of that size has.
    static int pyramidLevels(QSize input);
    // How far around a pixel, in input pixels, a pyramid of that many levels reads.
    static int pyramidReach(int levels);
};
