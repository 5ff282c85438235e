#pragma once

#include "ChromaKeyMath.h"
#include "EffectPluginFrame.h"
#include "WholeInput.h"

#include <CL/cl.h>

#include <QObject>
#include <QString>

#include <array>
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

    // What the colour match measured: the foreground's tone thresholds, each band's means and the transfer
    // of its colours towards the backdrop's.
    struct BackgroundMatch {
        bool valid = false;
        float strength = 0.0f;
        std::array<float, 3> thresholds{};
        std::array<std::array<float, 4>, 3> foregroundMeans{};
        std::array<std::array<float, 4>, 3> backdropMeans{};
        std::array<ChromaKeyMath::Mat3, 3> transfers{};
    };
    // What the whole layer gives where the input holds part of it: its clean plate (null without
    // adaptive colour) with where the input lies in it, and its colour match.
    struct WholeMeasures {
        cl_mem plate = nullptr;
        WholeInput sampling{EffectRenderParams(), EffectRenderTarget()};
        bool measured = false;
        BackgroundMatch match;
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
    // The passes up to the colour match on the whole layer: its clean plate and what the match measures.
    static WholeMeasures measureWhole(const EffectRenderParams &params, PluginRenderAPI *api,
                                      const EffectRenderTarget &target, const ChromaKeySettings &settings,
                                      const ChromaKeyMath::Vec3 &key, int colorSpace);
    // Whether the stages from the colour recovery on run for the view and tab shown.
    static bool matchesBackground(const ChromaKeySettings &settings);
    // The clean plate, the screen's colour at every pixel, into the chain's current image: built from the
    // input's clean screen, or read from the whole layer's.
    static void buildCleanPlate(const Pass &pass, const ChromaKeyMath::Vec3 &key);
    static void samplePlate(const Pass &pass, const WholeMeasures &whole);
    // Keys each pixel against the clean plate in the chain's current image.
    static void generateAdaptiveMatte(const Pass &pass);
    static void applyMatte(const Pass &pass, int viewMode, const ChromaKeyMath::Vec3 &key);
    static void suppressSpill(const Pass &pass, const ChromaKeyMath::Vec3 &key);
    static void recoverColor(const Pass &pass);
    static BackgroundMatch measureBackgroundMatch(const Pass &pass);
    static void applyBackgroundMatch(const Pass &pass, const BackgroundMatch &match);
    static void applyLightWrap(const Pass &pass);

    // Runs the shrink (distance < 0) or grow passes of kernelName with doubling radii.
    static void shrinkGrow(PluginRenderAPI *api, CLImagePingPong &chain, int width, int height, float distance,
                           const QString &kernelName);
    // Copies the chain's current image into destination over width x height.
    static void copyImage(PluginRenderAPI *api, cl_mem source, cl_mem destination, int width, int height);
    static bool hasBackdrop(const EffectRenderTarget &target);
};
