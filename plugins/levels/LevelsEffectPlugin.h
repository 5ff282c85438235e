#pragma once

#include "EffectPluginFrame.h"

#include <QObject>
#include <QVariantMap>

#include <array>

// Input black and white points, a gamma and output black and white points, for the whole picture
// (acting on luminance, so hue is kept) and then for each colour channel. The levels act on
// linear sRGB values whatever the working space. While rendering it publishes the layer's
// histogram to the levels editor.
class LevelsEffectPlugin : public QObject, public EffectPluginFrame
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tallux.brelvo.effects.Levels" FILE "levels.json")
    Q_INTERFACES(EffectPluginInterface)

public:
    // inBlack, inWhite, outBlack, outWhite (linear) and gamma for all, red, green and blue in turn.
    using Settings = std::array<float, 20>;

    LevelsEffectPlugin();

    void setupRender(PluginRenderSetupAPI *setup) override;
    EffectRenderStatus render(EffectRenderParams params, PluginRenderAPI *api, EffectRenderTarget target) override;

    // The kernel's settings from a stored "levels" value. Missing or unreadable numbers take the
    // neutral default; points are limited to 0..1 and gammas to 0.01..5, the levels editor's ranges.
    static Settings settings(const QVariantMap &levels);
};
