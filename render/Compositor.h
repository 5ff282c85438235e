#pragma once

#include "render/opencl/CLTypes.h"

#include <QColor>
#include <QMatrix4x4>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QStringList>
#include <QUuid>

#include <memory>

class CLBuffer;
class CLImage;
class CLImageBufferView;
class CLKernel;
class QSizeF;
class RenderContext;
class ShownLayerArea;
struct RenderSettings;
struct RenderTreeLayer;

// Accumulates the layers of one render into the canvas image. The composite so far lives in a
// canvas-sized buffer of RGBA half floats that each composite updates in place: the CPU devices
// read and write buffers many times faster than images. The canvas image is filled from it only
// when someone asks for it; what that image holds when the next layer is composited is the
// backdrop. Render thread only.
class Compositor
{
public:
    explicit Compositor(const std::shared_ptr<RenderContext> &context);
    ~Compositor();
    Compositor(const Compositor &) = delete;
    Compositor &operator=(const Compositor &) = delete;

    // Chooses the render scale, prepares both images at the render size and sets the background.
    // The current image is filled with it only when someone asks for the image before a layer is
    // composited: the first composite reads the background colour itself, saving a whole pass.
    void begin(QSize canvasSize, const QColor &background, const RenderSettings &settings);
    // Draws one layer over the current image. The layer record's size is the layer image's size
    // divided by the render scale, its position already shifted for the layer's padding. The image
    // is stored ratio times the render's pixels, and holds the layer's whole image from
    // imageOrigin on (in its own pixels): a picture kept as the part the canvas shows starts there,
    // a fraction of a pixel in where its pixels lie on the canvas's pixel grid.
    void composite(RenderTreeLayer layer, CLImage *layerImage, QSizeF *ratio, int workingProfile, CLBuffer *mask,
                   const QPointF &imageOrigin = QPointF());
    // A barrier on the queue, then the current image.
    CLImage *finish();
    // The composite so far flattened over an opaque colour, as a layer at Normal and full opacity lies over
    // an opaque background, with the same mix, and left opaque: the current image then holds it. Pixels
    // already opaque keep their values to the bit. Null when it cannot be made.
    CLImage *flattenOver(const QColor &background, int workingProfile);
    // Puts a saved composite in place of the current image, background and all.
    void restore(CLImage &composite);

    // The composite so far as an image, filled with the background first if no layer has been
    // drawn yet. The caller may draw into it: the next composite starts from what it holds.
    CLImage *currentImage();
    float scale() const { return m_scale; }
    quint32 renderWidth() const { return m_renderWidth; }
    quint32 renderHeight() const { return m_renderHeight; }
    QSize renderSize() const { return QSize(int(m_renderWidth), int(m_renderHeight)); }

    // The cache's images are gone once it is cleared; forget them so the next begin asks anew.
    void releaseImages();
    // Gives its images and buffers back to the cache, for a compositor that renders now and then.
    void freeImages();
    // Gives the composite's buffers back to the cache and keeps the canvas image, which a result may
    // still read; the next begin takes new ones.
    void freeBuffers();

    // Renders keep at least 307200 pixels, unless the canvas itself is smaller, and never more
    // than the canvas.
    static float renderScaleFor(QSize canvasSize, float requestedScale);
    // The half-size level a layer is read from and the extra samples along the axis scaled
    // further down, for scale factors scaleX and scaleY.
    static int samplingLevel(float scaleX, float scaleY);
    static QPoint samplingSteps(float scaleX, float scaleY);

    // Maps a canvas point in render pixels to a point of the layer image at the chosen level.
    QMatrix4x4 layerTransform(const RenderTreeLayer &layer, float kx, float ky) const;
    // Where the canvas meets the layer's image, in layer pixels with rows from the bottom, for the
    // layer record as composite takes it.
    ShownLayerArea shownArea(const RenderTreeLayer &layer) const;

private:
    bool copyImageToBuffer(CLImage *image, CLBuffer *buffer);
    // The work items of the kernels over the composite: each takes COMPOSITOR_LANES pixels of a row.
    QSize laneRange() const;
    // The device copy of the transfer curves the blends read; null (and an error) when it cannot be made.
    CLBuffer *transferCurves(const std::shared_ptr<RenderContext> &context);
    // Makes one level of a layer image readable as a buffer of rows (pixels): the image in place
    // where the device allows it, else a copy in the layer buffer; false when it cannot. Sets the
    // level's size and whether the pixels are floats rather than half floats.
    bool prepareLayerPixels(cl_mem image, QSize *size, bool *floats, cl_mem *pixels);
    void reportError(const QString &text);

    std::weak_ptr<RenderContext> m_context;
    quint32 m_renderWidth = 0;
    quint32 m_renderHeight = 0;
    float m_scale = 1.0f;
    QUuid m_bufferId;
    QUuid m_imageId;
    QUuid m_layerId;
    // The device copy of the sRGB transfer curves.
    QUuid m_curvesId;
    CLBuffer *m_buffer = nullptr;
    CLImage *m_image = nullptr;
    // The layer's pixels copied for the composite where the image cannot be read in place; grown,
    // never shrunk, so layers of other sizes reuse it.
    CLBuffer *m_layerBuffer = nullptr;
    // Set by begin until a composite or a fill has put the background into the current image.
    bool m_backgroundPending = false;
    // Set while the canvas image, not the current buffer, holds the composite so far.
    bool m_imageCurrent = false;
    QColor m_background;
    CLKernel *m_kernel = nullptr;
    CLKernel *m_layerToBuffer = nullptr;
    CLKernel *m_flattenOver = nullptr;
    // The layer image read in place, where the device allows it, instead of m_layerBuffer.
    std::unique_ptr<CLImageBufferView> m_layerView;
};

// The errors OpenGL has recorded on the current context since they were last read, as texts.
QStringList glErrorString();
