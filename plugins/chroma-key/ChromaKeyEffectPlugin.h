#pragma once

#include "ChromaKeyMath.h"
#include "EffectPluginFrame.h"

#include <CL/cl.h>

#include <QObject>
#include <QString>

#include <memory>

class ChromaKeySettings;
class CLImagePingPong;
class QOpenGLTexture;

// Removes a coloured screen from an image layer: a matte from the key colour (picked, or found in
// the layer's histogram, optionally adapting to a clean plate of the screen), refined by clipping,
// gamma and edge smoothing; then the screen's spill is replaced, edge colours recovered, the
// foreground graded towards the layers beneath and their light wrapped around its edges. On the
// "refine-key" tab it can show the matte or a three-level status instead, and publishes a preview
// of which hues the settings remove.
class ChromaKeyEffectPlugin : public QObject, public EffectPluginFrame
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.tallux.brelvo.effects.ChromaKey" FILE "chroma-key.json")
    Q_INTERFACES(EffectPluginInterface)

public:
    ChromaKeyEffectPlugin();

    void setupRender(PluginRenderSetupAPI *setup) override;
    void updateUI(EffectParams params, PluginUIAPI *ui) override;
    EffectRenderStatus render(EffectRenderParams params, PluginRenderAPI *api, EffectRenderTarget target) override;

private:
    // What every pass of one render needs.
    struct Pass {
        const EffectRenderParams &params;
        PluginRenderAPI *api;
        const EffectRenderTarget &target;
        const ChromaKeySettings &settings;
        CLImagePingPong &chain;
        int width;
        int height;
        int colorSpace;
    };

    // Hues around the key's against lightness, keyed as the matte pass keys them (300 x 100).
    static std::shared_ptr<QOpenGLTexture> renderColorRangeSelection(PluginRenderAPI *api,
                                                                     const ChromaKeySettings &settings,
                                                                     const ChromaKeyMath::Vec3 &key);
    static ChromaKeyMath::Vec3 findAutoKeyColor(PluginRenderAPI *api, cl_mem input, int width, int height,
                                                cl_mem scratch, int method, int colorSpace);
    // The matte arguments of GenerateMatte (five from first on) and the apply arguments of
    // ApplyMatte (six), which KeyAndApplyMatte takes one after the other.
    static void setMatteArguments(PluginRenderAPI *api, cl_kernel kernel, cl_uint first, const ChromaKeySettings &settings,
                                  const ChromaKeyMath::Vec3 &key, int colorSpace);
    static void setApplyArguments(PluginRenderAPI *api, cl_kernel kernel, cl_uint first, const ChromaKeySettings &settings,
                                  int viewMode, const ChromaKeyMath::Vec3 &key);
    // Whether a stage after the matte may change the picture: false when they all leave it as it is.
    static bool mayFinish(const ChromaKeySettings &settings, int viewMode);
    static void generateMatte(const Pass &pass, const ChromaKeyMath::Vec3 &key);
    static void adaptKeyColor(const Pass &pass, const ChromaKeyMath::Vec3 &key);
    static void applyMatte(const Pass &pass, int viewMode, const ChromaKeyMath::Vec3 &key);
    static void suppressSpill(const Pass &pass, const ChromaKeyMath::Vec3 &key);
    static void recoverColor(const Pass &pass);
    static void matchBackgroundColor(const Pass &pass);
    static void applyLightWrap(const Pass &pass);

    // Runs the shrink (distance < 0) or grow passes of kernelName with doubling radii.
    static void shrinkGrow(PluginRenderAPI *api, CLImagePingPong &chain, int width, int height, float distance,
                           const QString &kernelName);
    // Copies the chain's current image into destination over width x height.
    static void copyImage(PluginRenderAPI *api, cl_mem source, cl_mem destination, int width, int height);
    static bool hasBackdrop(const EffectRenderTarget &target);
};
