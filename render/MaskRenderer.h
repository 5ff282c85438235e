#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QUuid>

#include <memory>

class CLBuffer;
class CLImage;
class CLKernel;
class CLProgram;
class QString;
class RenderContext;
struct MaskRenderInfo;

// Rasterises a list of masks into one buffer of 16-bit coverage values (0 hidden, 65535 visible),
// row 0 at the bottom like the device images. Masks are drawn from the last in the list to the
// first, each combining with what the ones before it left by its mode. Render thread only.
class MaskRenderer
{
public:
    explicit MaskRenderer(const std::shared_ptr<RenderContext> &context);
    MaskRenderer(const MaskRenderer &) = delete;
    MaskRenderer &operator=(const MaskRenderer &) = delete;

    // baseSize is the layer's own area, fullSize the area the buffer covers (grown by effect
    // padding); offsetA places the base area in the buffer, offsetB the source image, whose
    // pixels the image-based masks read. workingProfile is the render tree's: the project may
    // have changed since the tree was taken, and a batch renders a project of its own.
    // Where the layer's images hold part of a picture, held is the part of the area the buffer
    // covers, in its stored pixels, and sourceHeld where the source image's part starts in its own;
    // an empty held area is all of it. Null when no buffer can be made (an empty size, or no device
    // memory).
    CLBuffer *render(QSize baseSize, QSize fullSize, const QList<MaskRenderInfo> &masks, CLImage *source,
                     QPoint offsetA, QPoint offsetB, float renderScale, QSizeF *ratioA, QSizeF *ratioB,
                     int workingProfile, const QRect &held = QRect(), QPoint sourceHeld = QPoint());

    // How far around a pixel the masks read, in the stored pixels of a buffer covering an area of
    // that many: where the softness of a vector mask blurs it.
    static int reach(const QList<MaskRenderInfo> &masks, QSize size);

    // "MaskRenderer: " + text into the OpenCL context's messages, which the render hands on.
    void reportError(const QString &text);
    // Forgets the buffer once the GPU image cache has been emptied.
    void releaseBuffer();

private:
    // What every drawing step needs of the current render call.
    struct Frame
    {
        CLBuffer *buffer = nullptr;
        // The buffer's size, and the area it is part of, where the buffer starts at origin.
        QSize size;
        QSize whole;
        QPoint origin;
        QSize base;
        QPoint offset;
        QPoint delta;
        QSizeF ratio;
        QSizeF ratioB;
        float renderScale = 1.0f;
        CLImage *source = nullptr;
        int workingProfile = 0;
    };

    void drawArea(const Frame &frame, const MaskRenderInfo &mask);
    void drawLinearGradient(const Frame &frame, const MaskRenderInfo &mask);
    void drawColorSelection(const Frame &frame, const MaskRenderInfo &mask);
    void drawLuminance(const Frame &frame, const MaskRenderInfo &mask);
    void drawAlpha(const Frame &frame, const MaskRenderInfo &mask);
    void drawVectorMask(const Frame &frame, const MaskRenderInfo &mask);
    // Four box passes over the work image; false when a pass could not be launched.
    bool blurVectorMask(const Frame &frame, CLImage *image, float radius);
    // A mask that cannot be drawn acts like an unfinished outline: under Union it shows the layer
    // unmasked, under Subtract and Intersect it leaves the other masks' result as it is.
    void drawUnfinished(const Frame &frame, const MaskRenderInfo &mask);
    void leaveOut(const Frame &frame, const MaskRenderInfo &mask, const QString &reason);

    CLKernel *kernel(const char *name) const;

    std::weak_ptr<RenderContext> m_context;
    // Render thread only, like every use of the renderer.
    mutable CLProgram *m_program = nullptr;
    CLBuffer *m_buffer = nullptr;
    QUuid m_id;
};
