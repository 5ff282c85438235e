#pragma once

#include "EffectPluginFrame.h"

#include <CL/cl.h>

#include <QObject>
#include <QSize>

// Removes a green, blue or red screen: a pixel turns transparent as far as its key channel exceeds
// the larger of the other two, rescaled between the smallest and the typical excess of the frame,
// and the key colour's spill is pulled out of what remains. The screen colour is chosen or found
// from the layer's histogram. Where the host gives the whole of a layer the input holds part of,
// the screen and the excess are measured over the whole.
class ColorDifferenceKeyEffectPlugin : public QObject, public EffectPluginFrame
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tallux.brelvo.effects.ColorDifferenceKey" FILE "color-difference-key.json")
    Q_INTERFACES(EffectPluginInterface)

public:
    ColorDifferenceKeyEffectPlugin();

    void setupRender(PluginRenderSetupAPI *setup) override;
    EffectRenderStatus render(EffectRenderParams params, PluginRenderAPI *api, EffectRenderTarget target) override;

    // The key channel of a screen: 0 red, 1 green, 2 blue.
    enum KeyChannel { Red = 0, Green = 1, Blue = 2 };

private:
    static int detectKeyChannel(PluginRenderAPI *api, cl_mem image, QSize size, int wideGamut);
};
