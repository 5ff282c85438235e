#pragma once

#include "EffectPluginFrame.h"

#include <QObject>
#include <QPointF>
#include <QVariantMap>
#include <QVector>

#include <vector>

// Remaps a layer's tones through five curves drawn in the curves editor: a master curve for red,
// green and blue, then one curve per colour channel, and a curve for alpha. The curves act on
// linear sRGB values whatever the working space. While rendering it publishes the layer's
// histogram to the editor.
class CurvesEffectPlugin : public QObject, public EffectPluginFrame
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tallux.brelvo.effects.Curves" FILE "curves.json")
    Q_INTERFACES(EffectPluginInterface)

public:
    // Texels per curve in the lookup table.
    static constexpr int tableWidth = 2048;

    CurvesEffectPlugin();

    void setupRender(PluginRenderSetupAPI *setup) override;
    EffectRenderStatus render(EffectRenderParams params, PluginRenderAPI *api, EffectRenderTarget target) override;

    // The points of one channel of a stored "curves" value in linear light, in increasing tone
    // order with one point per tone. A missing, empty or unreadable list gives the identity.
    static QVector<QPointF> channelPoints(const QVariantMap &curves, const QString &channel);
    // The 2048 x 2 RGBA float table the kernel reads: row 0 red, green, blue and master, row 1 alpha
    // in its fourth channel.
    static std::vector<float> lookupTable(const QVariantMap &curves);
};
