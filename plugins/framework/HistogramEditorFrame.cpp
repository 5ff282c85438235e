/*
 * Renders in a fixed order: it stops while the edited property is being watched, and otherwise
 * measures the input, publishes the texture and hands over to the subclass's renderTones.
 */
#include "HistogramEditorFrame.h"

#include "PluginRenderAPI.h"
#include "PluginUITextures.h"

#include <QOpenGLTexture>

#include <utility>

HistogramEditorFrame::HistogramEditorFrame(ResourceFunction registerEffectTree, ResourceFunction unregisterEffectTree,
                                           QString editedProperty)
    : EffectPluginFrame(registerEffectTree, unregisterEffectTree)
    , m_editedProperty(std::move(editedProperty))
{
}

EffectRenderStatus HistogramEditorFrame::render(EffectRenderParams params, PluginRenderAPI *api,
                                                EffectRenderTarget target)
{
    // Returning before any GPU work leaves the texture published last in place.
    if (params.effect.watchProperty == m_editedProperty)
        return EffectRenderStatus{EffectRenderStatus::Stop, QString()};

    // Work queued earlier may still be writing the input that the histogram reads.
    api->enqueueBarrier();
    {
        // The scope ends the histogram before the effect's own passes start; the shared pointer
        // lets the texture outlive it. Any non-zero working profile counts as wide gamut.
        CLHistogram histogram(api, target.input, target.outputSize.width(), target.outputSize.height(),
                              params.workingProfile != 0 ? 1 : 0, histogramMode(params), true);
        uiTextures()->setTexture(params.effect.effectId, m_editedProperty, histogram.toTexture());
    }
    return renderTones(params, api, target);
}

CLHistogram::HistogramMode HistogramEditorFrame::histogramMode(const EffectRenderParams &) const
{
    return CLHistogram::RGBLuminance;
}
