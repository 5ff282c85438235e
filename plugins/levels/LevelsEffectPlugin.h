#pragma once

#include "HistogramEditorFrame.h"

#include <QObject>

// Input black and white points, a gamma and output black and white points, for the whole picture
// (acting on luminance, so hue is kept) and then for each colour channel. The levels act on
// linear sRGB values whatever the working space. While rendering it publishes the layer's
// histogram to the levels editor.
class LevelsEffectPlugin : public QObject, public HistogramEditorFrame
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tallux.brelvo.effects.Levels" FILE "levels.json")
    Q_INTERFACES(EffectPluginInterface)

public:
    LevelsEffectPlugin();

    void setupRender(PluginRenderSetupAPI *setup) override;

protected:
    EffectRenderStatus renderTones(const EffectRenderParams &params, PluginRenderAPI *api,
                                   const EffectRenderTarget &target) override;
};
