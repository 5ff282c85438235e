#pragma once

#include <QColor>
#include <QMatrix4x4>
#include <QSize>
#include <QStringList>
#include <QUuid>

#include <memory>

class CLBuffer;
class CLImage;
class CLKernel;
class QSizeF;
class RenderContext;
struct RenderSettings;
struct RenderTreeLayer;

// Accumulates the layers of one render into the canvas image: two canvas-sized images of the GPU
// image cache, one the backdrop and the other the output of each composite, swapped every layer.
// Render thread only.
class Compositor
{
public:
    explicit Compositor(const std::shared_ptr<RenderContext> &context);
    Compositor(const Compositor &) = delete;
    Compositor &operator=(const Compositor &) = delete;

    // Chooses the render scale, prepares both images at the render size and sets the background.
    // The current image is filled with it only when someone asks for the image before a layer is
    // composited: the first composite reads the background colour itself, saving a whole pass.
    void begin(QSize canvasSize, const QColor &background, const RenderSettings &settings);
    // Draws one layer over the current image. The layer record's size is the layer image's size
    // divided by the render scale, its position already shifted for the layer's padding.
    void composite(RenderTreeLayer layer, CLImage *layerImage, QSizeF *ratio, int workingProfile, CLBuffer *mask);
    // A barrier on the queue, then the current image.
    CLImage *finish();
    // Puts a saved composite in place of the current image, background and all.
    void restore(CLImage &composite);

    // The composite so far, filled with the background first if no layer has been drawn yet.
    CLImage *currentImage();
    float scale() const { return m_scale; }
    quint32 renderWidth() const { return m_renderWidth; }
    quint32 renderHeight() const { return m_renderHeight; }
    QSize renderSize() const { return QSize(int(m_renderWidth), int(m_renderHeight)); }

    // The cache's images are gone once it is cleared; forget them so the next begin asks anew.
    void releaseImages();

    // Renders keep at least 307200 pixels, unless the canvas itself is smaller, and never more
    // than the canvas.
    static float renderScaleFor(QSize canvasSize, float requestedScale);
    // The half-size level a layer is read from and the extra samples along the axis scaled
    // further down, for scale factors scaleX and scaleY.
    static int samplingLevel(float scaleX, float scaleY);
    static QPoint samplingSteps(float scaleX, float scaleY);

    // Maps a canvas point in render pixels to a point of the layer image at the chosen level.
    QMatrix4x4 layerTransform(const RenderTreeLayer &layer, float kx, float ky) const;

private:
    void reportError(const QString &text);

    std::weak_ptr<RenderContext> m_context;
    quint32 m_renderWidth = 0;
    quint32 m_renderHeight = 0;
    float m_scale = 1.0f;
    QUuid m_ids[2];
    // The device copy of the sRGB transfer curves.
    QUuid m_curvesId;
    CLImage *m_images[2] = {nullptr, nullptr};
    quint32 m_index = 0;
    // Set by begin until a composite or a fill has put the background into the current image.
    bool m_backgroundPending = false;
    QColor m_background;
    CLKernel *m_kernel = nullptr;
};

// The errors OpenGL has recorded on the current context since they were last read, as texts.
QStringList glErrorString();
