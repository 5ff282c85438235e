#pragma once

#include "plugins/framework/include/EffectPadding.h"
#include "render/RenderTreeLayer.h"
#include "render/ShownLayerArea.h"
#include "render/opencl/CLTypes.h"

#include <QList>
#include <QOpenGLFunctions>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QUuid>

#include <memory>

class CLBuffer;
class CLContext;
class CLImage;
class CLKernel;
class CLMemoryManager;
class CLProgram;
class EffectFactory;
class LayerImageFit;
class RenderContext;
class RenderResult;
struct EffectRenderParams;
struct RenderRequest;

// Turns one layer of a render tree into a GPU image ready for compositing: the layer's own
// pixels, grown by the padding its effects ask for, the effects run through their plug-ins and
// the layer mask applied. Render thread only; the images belong to the GPU image cache.
//
// Sizes below are in render pixels; k counts the layer's effects, index 0 being the first of the
// list and applied last. S(k) is the layer padded by the effects k .. count - 1, O(k) where the
// layer's own pixels lie inside it (from the left and the bottom) and R(k) the factor by which
// that image is stored smaller when the padded layer would exceed the size limit.
class LayerRenderer : protected QOpenGLFunctions
{
public:
    explicit LayerRenderer(const std::shared_ptr<RenderContext> &context);
    LayerRenderer(const LayerRenderer &) = delete;
    LayerRenderer &operator=(const LayerRenderer &) = delete;

    // False when the layer's image cannot be allocated or a text layer's pixels cannot be put on
    // the device. The backdrop is the composite of the layers below. shown tells where the canvas
    // meets the layer: a picture larger than the device holds is kept as the part the canvas shows,
    // with what its masks and effects read around it; unknown, or under an effect that reads all of
    // it, all of it is kept.
    bool renderLayer(RenderTreeLayer layer, int workingProfile, int renderingIntent, CLImage *backdrop,
                     float renderScale, QSize canvasSize, const ShownLayerArea &shown = ShownLayerArea());
    // Runs the effect at that list position through its plug-in. Messages go to the result; stop
    // is set when the layer's remaining effects must not run.
    void renderEffect(int index, CLImage *backdrop, CLBuffer *effectMask, const std::shared_ptr<RenderResult> &result,
                      const RenderRequest &request, bool *stop);
    void applyMask(CLBuffer *mask, QSize maskSize);

    QSize paddedSize(int k) const;
    QPoint layerOffset(int k) const;
    QSizeF sizeRatio(int k) const;
    QSize fullSize() const { return paddedSize(0); }
    QPoint fullOffset() const { return layerOffset(0); }
    QSizeF fullRatio() const { return sizeRatio(0); }
    QSize baseSize() const { return paddedSize(m_paddings.size()); }
    QSizeF baseRatio() const { return sizeRatio(m_paddings.size()); }
    QPoint nextOffset(int k) const { return layerOffset(k + 1); }
    float scale() const { return m_scale; }
    CLImage *image() const { return m_currentImage; }
    // Where the image starts in the layer's whole image, in its own pixels: not at the corner only
    // where it holds the part of a picture the canvas shows, and a fraction of a pixel off a whole
    // pixel where that part lies on the canvas's pixel grid.
    QPointF imageOrigin() const { return m_imageOrigin; }
    // The part of the image padded by the effects k .. count - 1 that the layer's images hold, in its
    // stored pixels: all of it, but where a picture larger than the device is kept as the part the
    // canvas shows with what its masks and effects read around it.
    QRect heldArea(int k) const;
    QList<EffectPadding> paddings() const { return m_paddings; }
    // Where a picture larger than the device, turned on the canvas, is kept on the canvas's own grid: the
    // box of the canvas's render pixels its image holds, one stored pixel each. Empty otherwise.
    QRect canvasBox() const { return m_canvasBox; }

    // Forgets the images when the GPU image cache was emptied.
    void releaseImages();

    // The largest padded size kept for a layer of that size, in layer pixels: about 52 megapixels
    // at most unless the layer itself is larger.
    static QSize limitMaxSize(QSize layerSize, QSize paddedSize);

private:
    // The arguments of each layer kind's kernel after the output and the size. The text and
    // adjustment kinds fail when their coverage or backdrop is missing; the image kind returns the
    // placeholder colour table it made, for the caller to release once the kernel has run.
    void setSolidArguments(CLKernel *kernel);
    bool setTextArguments(CLKernel *kernel, CLMemoryManager *cache);
    bool setAdjustmentArguments(CLKernel *kernel, CLImage *backdrop);
    cl_mem setImageArguments(CLKernel *kernel, RenderContext *context);
    // The arguments of the kernel that draws the picture's stored pixels drawn, of the whole picture
    // kept at the fit's density.
    void setAreaArguments(CLKernel *kernel, const QRect &drawn, const LayerImageFit &fit) const;
    // The arguments of the kernel that draws a turned picture on the canvas's grid as the box kept.
    void setTurnedArguments(CLKernel *kernel, const ShownLayerArea &shown) const;
    // Draws all of a picture kept as part of it, reduced to what the device holds, for the effects that
    // measure the whole layer.
    void drawWhole(RenderContext *context);
    // The device's limits for one image, which a picture's own image may exceed.
    static bool fitsDevice(QSize size, const CLContext *cl);
    // How a picture the device cannot hold at its own resolution is kept: sets the stored ratio, the
    // image's origin and, where masks and effects draw over part of it, the window they draw over.
    LayerImageFit fitPicture(const ShownLayerArea &shown, const CLContext *cl);
    // Whether the layer's effects run, one at least.
    bool effectsRun() const;
    // Whether an effect that runs reads all of its input, beyond its padding around each pixel: one
    // that declares it, or one that measures all of its input after another effect changed it.
    bool effectsReadWholeLayer() const;
    // Whether an effect that runs measures all of its input.
    bool effectsMeasureWholeLayer() const;
    // Whether the layer or an effect that runs has masks.
    bool masksDrawn() const;
    // How far around a pixel the layer's effects read, in render pixels, as far as their padding says.
    int effectsReach() const;
    // How much further than their padding the layer's effects read around a pixel (those whose reach
    // grows with their input), in stored pixels, where each image is stored at ratio of its render
    // pixels, on a grid whose phase may start it a stored pixel early where onGrid.
    int effectsFurtherReach(QSizeF ratio, bool onGrid) const;
    // How far around a pixel the layer's masks and effects read, in render pixels, as far as they
    // say, with the margin the composite filters over; further is effectsFurtherReach in render pixels.
    int readReach(int further) const;
    // Keeps the window of a picture larger than the device that masks and effects draw over, or none.
    void keepWindow(const LayerImageFit &fit);
    void forgetWindow();
    // Whether the window kept holds each of the layer's padded images whole.
    bool windowHoldsAll() const;
    // In the stored pixels of the image padded by the effects k .. count - 1: where the layer's own
    // pixels start in it, where its pixel grid starts before its corner (between -1 and 0, not 0 only
    // where a window lies on the canvas's grid) and how far it reaches.
    QPoint storedOffset(int k) const;
    QPointF storedPhase(int k) const;
    QSize storedSize(int k) const;
    void updatePadding(QSize canvasSize);
    EffectRenderParams paddingParams(int index, QSize inputSize, QPoint layerOffset, QSize canvasSize) const;
    void swapImages();
    // The scratch image resized to the current image's size when they differ.
    void matchScratchToCurrent();
    void applyEffectMask(int index, CLBuffer *mask);
    CLProgram *program() const;

    std::weak_ptr<RenderContext> m_context;
    EffectFactory *m_registry = nullptr;
    QUuid m_scratchId;
    QUuid m_currentId;
    QUuid m_wholeId;
    CLImage *m_scratchImage = nullptr;
    CLImage *m_currentImage = nullptr;
    // All of a picture kept as part of it, reduced, for the effects that measure the whole layer; null
    // where none runs or the layer's images hold all of it.
    CLImage *m_wholeImage = nullptr;
    QSizeF m_wholeRatio{1.0, 1.0};
    RenderTreeLayer m_layer;
    // In canvas pixels, as the plug-ins are told it outside a render call.
    QSize m_canvasSize;
    int m_workingProfile = 0;
    int m_renderingIntent = 0;
    float m_renderScale = 1.0f;
    float m_scale = 1.0f;
    QSize m_maxSize{0, 0};
    // The layer's images are stored this much smaller than the render's pixels, beyond R(k), where
    // the device cannot hold a picture at the render's resolution; the image starts at m_imageOrigin.
    QSizeF m_storedRatio{1.0, 1.0};
    QPointF m_imageOrigin;
    // Where masks and effects draw over part of a picture larger than the device: that part of the
    // fully padded image, in its stored pixels, which every image of the layer holds as far as it
    // reaches. Stored pixels are render pixels but where effects draw over the part on the canvas's own
    // grid, whose phase in the layer's own pixels is m_gridPhase.
    bool m_windowed = false;
    QRect m_window;
    QPointF m_gridPhase;
    QRect m_canvasBox;
    QList<EffectPadding> m_paddings;
};
