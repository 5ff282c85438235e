#pragma once

#include "EffectPadding.h"
#include "EffectRenderParams.h"
#include "EffectRenderStatus.h"

#include <CL/cl.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

class EffectPluginInstance;
class RenderContext;
class QOpenGLTexture;

// What the render thread gives a plug-in: an OpenGL context current on an offscreen surface and
// the render context on it (the real PoCL device, the build tree's program cache), plus float RGBA
// image transfers for checking pixels.
class PluginTestEnvironment
{
public:
    PluginTestEnvironment();
    ~PluginTestEnvironment();

    // Points the program cache setting at the build tree's shared cache folder, so each program
    // compiles once for every test.
    static void useSharedProgramCache();

    bool isReady() const;
    RenderContext *context() const { return m_context.get(); }
    std::shared_ptr<RenderContext> sharedContext() const { return m_context; }

    // A float RGBA image holding the pixels (row 0 first), at least two rows high so that it stays
    // two-dimensional.
    cl_mem createImage(QSize size, const std::vector<float> &rgba);
    // A float RGBA image cleared to transparent black.
    cl_mem createImage(QSize size);
    std::vector<float> readImage(cl_mem image, QSize size);
    // The 256 x 1 float RGBA texture's values, bin-major.
    std::vector<float> readTexture(const std::shared_ptr<QOpenGLTexture> &texture);

    static bool allFinite(const std::vector<float> &values);

    // Loads the effect plug-in with this id from the program's plug-in folder and readies it to
    // render here; nullptr when it does not load.
    EffectPluginInstance *loadPlugin(const QString &id);

    // What one render through the plug-in host gave.
    struct Rendered
    {
        EffectRenderStatus status;
        QStringList errors;
        std::vector<float> pixels;

        // The host's errors, plus the status when the plug-in did not render.
        QStringList errorsAndStatus() const;
    };
    // Renders params with plugin from the float RGBA input (inputSize) into a transparent output of
    // outputSize, the input placed at inputOffset (y up); backdrop, when given, holds output-sized
    // pixels under the layer. inputWholeSize, when given, says the input is part of a whole input of
    // that size, its lower-left corner at inputWholeOffset.
    Rendered render(EffectPluginInstance *plugin, const EffectRenderParams &params, QSize inputSize,
                    const std::vector<float> &input, QSize outputSize, QPoint inputOffset = QPoint(),
                    const std::vector<float> &backdrop = {}, QSize inputWholeSize = QSize(),
                    QPoint inputWholeOffset = QPoint());

    // A render laid out as the layer renderer does it: the output is the layer with the plug-in's
    // padding around it, plus margin on every side. Nothing renders when that output is empty.
    struct PaddedRender
    {
        EffectPadding padding;
        QSize size;
        QStringList errors;
        std::vector<float> pixels;
    };
    PaddedRender renderPadded(EffectPluginInstance *plugin, const EffectRenderParams &params, QSize layer,
                              const std::vector<float> &layerPixels, int margin = 0);

private:
    QOffscreenSurface m_surface;
    QOpenGLContext m_gl;
    std::shared_ptr<RenderContext> m_context;
};
