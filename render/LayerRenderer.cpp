#include "render/LayerRenderer.h"

#include "plugins/framework/include/EffectRenderParams.h"
#include "plugins/framework/include/EffectRenderStatus.h"
#include "plugins/framework/include/EffectRenderTarget.h"
#include "project/AssetItemImage.h"
#include "render/CLMemoryManager.h"
#include "render/LayerImageFit.h"
#include "render/MaskRenderer.h"
#include "render/RenderContext.h"
#include "render/RenderMessage.h"
#include "render/RenderRequest.h"
#include "render/RenderResult.h"
#include "render/opencl/CLBuffer.h"
#include "render/opencl/CLContext.h"
#include "render/opencl/CLImage.h"
#include "render/opencl/CLKernel.h"
#include "render/opencl/CLLUT.h"
#include "render/opencl/CLProgram.h"
#include "render/opencl/CLProgramManager.h"
#include "render/plugin-host/EffectFactory.h"
#include "render/plugin-host/EffectPluginInstance.h"
#include "render/plugin-host/PluginHostRenderAPI.h"
#include "resources/kernels/LayerRendererArguments.h"

#include <QColor>
#include <QImage>
#include <QMatrix4x4>
#include <QVector2D>
#include <QVector4D>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

enum LayerRendererLayerType { LayerRendererImage = 0, LayerRendererSolid = 1, LayerRendererText = 2, LayerRendererAdjustment = 3 };

const QColor layerRendererTransparent(0, 0, 0, 0);

// The temporary image of the effect-mask blend: one cache entry for the whole process.
const QUuid &layerRendererEffectMaskId()
{
    static const QUuid id = QUuid::createUuid();
    return id;
}

QSize layerRendererCeil(QSize size, QSizeF ratio)
{
    return QSize(int(std::ceil(double(size.width()) * ratio.width())),
                 int(std::ceil(double(size.height()) * ratio.height())));
}

// The length in render pixels that a plug-in takes to that many stored pixels, as it rounds
// (ceil(ratio x length)): plug-ins are told lengths and offsets in render pixels.
int layerRendererRenderLength(int stored, double ratio)
{
    if (!(ratio < 1.0) || !(ratio > 0.0))
        return stored;
    int length = int(std::floor(double(stored) / ratio));
    while (std::ceil(ratio * length) > stored)
        --length;
    while (std::ceil(ratio * length) < stored)
        ++length;
    return length;
}

// A 1 x 1 x 2 table for kernels that take a table argument but are told not to use it.
cl_mem layerRendererPlaceholderTable(CLContext *cl)
{
    cl_image_format format{CL_RGBA, CL_UNORM_INT8};
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE3D;
    description.image_width = 1;
    description.image_height = 1;
    description.image_depth = 2;
    cl_int status = CL_SUCCESS;
    cl_mem table = clCreateImage(cl->context(), CL_MEM_READ_ONLY | CL_MEM_HOST_NO_ACCESS, &format, &description,
                                 nullptr, &status);
    if (status != CL_SUCCESS)
        cl->addMessage(QStringLiteral("LayerRenderer: Could not create placeholder colour table: ") +
                       CLContext::errorString(status));
    return table;
}

} // namespace

LayerRenderer::LayerRenderer(const std::shared_ptr<RenderContext> &context)
    : m_context(context)
    , m_registry(&EffectFactory::instance())
    , m_scratchId(QUuid::createUuid())
    , m_currentId(QUuid::createUuid())
    , m_wholeId(QUuid::createUuid())
{
    initializeOpenGLFunctions();
    program();
}

CLProgram *LayerRenderer::program() const
{
    const std::shared_ptr<RenderContext> context = m_context.lock();
    return context ? context->programManager()->loadProgram(QStringLiteral("kernels/LayerRenderer")) : nullptr;
}

QSize LayerRenderer::paddedSize(int k) const
{
    int width = int(m_layer.width);
    int height = int(m_layer.height);
    for (int i = qMax(0, k); i < m_paddings.size(); ++i) {
        width += m_paddings.at(i).left + m_paddings.at(i).right;
        height += m_paddings.at(i).top + m_paddings.at(i).bottom;
    }
    return QSize(int(std::ceil(float(width) * m_scale)), int(std::ceil(float(height) * m_scale)));
}

QPoint LayerRenderer::layerOffset(int k) const
{
    int left = 0;
    int bottom = 0;
    for (int i = qMax(0, k); i < m_paddings.size(); ++i) {
        left += m_paddings.at(i).left;
        bottom += m_paddings.at(i).bottom;
    }
    return QPoint(int(std::ceil(float(left) * m_scale)), int(std::ceil(float(bottom) * m_scale)));
}

QSizeF LayerRenderer::sizeRatio(int k) const
{
    // A window is limited by the device already, whatever the padded layer's size.
    if (m_windowed)
        return m_storedRatio;
    const QSize padded = paddedSize(k);
    const QSize limit(int(std::ceil(float(m_maxSize.width()) * m_scale)),
                      int(std::ceil(float(m_maxSize.height()) * m_scale)));
    if (limit.width() >= padded.width() && limit.height() >= padded.height())
        return m_storedRatio;
    // Only ever a reduction: a dimension that fits is stored as it is.
    return QSizeF(
        (padded.width() > 0 ? qMin(1.0, double(limit.width()) / double(padded.width())) : 1.0) * m_storedRatio.width(),
        (padded.height() > 0 ? qMin(1.0, double(limit.height()) / double(padded.height())) : 1.0) *
            m_storedRatio.height());
}

QRect LayerRenderer::heldArea(int k) const
{
    if (!m_windowed)
        return QRect(QPoint(0, 0), layerRendererCeil(paddedSize(k), sizeRatio(k)));
    // The image padded by the effects k .. count - 1 lies in the fully padded one from there on.
    const QPoint origin = storedOffset(0) - storedOffset(k);
    return m_window.intersected(QRect(origin, storedSize(k))).translated(-origin);
}

QPoint LayerRenderer::storedOffset(int k) const
{
    const QPoint offset = layerOffset(k);
    return QPoint(LayerImageFit::paddedOffset(m_gridPhase.x(), offset.x() * m_storedRatio.width()),
                  LayerImageFit::paddedOffset(m_gridPhase.y(), offset.y() * m_storedRatio.height()));
}

QPointF LayerRenderer::storedPhase(int k) const
{
    const QPoint offset = layerOffset(k);
    return QPointF(LayerImageFit::paddedPhase(m_gridPhase.x(), offset.x() * m_storedRatio.width()),
                   LayerImageFit::paddedPhase(m_gridPhase.y(), offset.y() * m_storedRatio.height()));
}

QSize LayerRenderer::storedSize(int k) const
{
    const QSize padded = paddedSize(k);
    return LayerImageFit::storedExtent(
        QSizeF(padded.width() * m_storedRatio.width(), padded.height() * m_storedRatio.height()), storedPhase(k));
}

QSize LayerRenderer::limitMaxSize(QSize layerSize, QSize paddedSize)
{
    const double c = paddedSize.width() * 0.001 * paddedSize.height() * 0.001;
    const double e = layerSize.width() * 0.001 * layerSize.height() * 0.001;
    if (c <= 52.0 || c <= e)
        return paddedSize;
    if (e >= 52.0)
        return layerSize;
    const double f = qBound(0.0, (52.0 - e) / (c - e), 1.0);
    return QSize(int(layerSize.width() * (1.0 - f) + paddedSize.width() * f),
                 int(layerSize.height() * (1.0 - f) + paddedSize.height() * f));
}

EffectRenderParams LayerRenderer::paddingParams(int index, QSize inputSize, QPoint layerOffset, QSize canvasSize) const
{
    const RenderTreeEffect &effect = m_layer.effects.at(index);
    EffectRenderParams params;
    params.canvasWidth = canvasSize.width();
    params.canvasHeight = canvasSize.height();
    params.renderScale = m_renderScale;
    params.pixelScale = m_renderScale;
    params.inputWidth = inputSize.width();
    params.inputHeight = inputSize.height();
    params.positionX = m_layer.x;
    params.positionY = m_layer.y;
    params.scaleX = m_layer.scaleX;
    params.scaleY = m_layer.scaleY;
    params.rotation = m_layer.rotation;
    params.layerOffsetX = layerOffset.x();
    params.layerOffsetY = layerOffset.y();
    params.layerWidth = int(m_layer.width);
    params.layerHeight = int(m_layer.height);
    params.effect.effectId = effect.id;
    params.effect.values = effect.values;
    params.effect.watchProperty = effect.watchProperty;
    params.effect.renderFlags = effect.renderFlags;
    params.workingProfile = m_workingProfile;
    params.renderingIntent = m_renderingIntent;
    return params;
}

void LayerRenderer::updatePadding(QSize canvasSize)
{
    m_paddings.clear();
    const QSize layerSize(int(m_layer.width), int(m_layer.height));
    QSize maxSize = layerSize;
    QSize running = layerSize;
    // Where the layer's own pixels sit in the area the effects applied so far have grown (rows count
    // from the bottom), so an effect sees the same offsets when asked for padding as when it renders.
    QPoint runningOffset;
    for (int i = m_layer.effects.size() - 1; i >= 0; --i) {
        const RenderTreeEffect &effect = m_layer.effects.at(i);
        EffectPadding padding;
        if (!effect.bypassed && m_layer.effectsDisplayMode != 1) {
            // A project may name an effect whose plug-in is not installed here: it grows nothing.
            EffectPluginInstance *holder = m_registry->loadPlugin(effect.iid);
            if (holder)
                padding = holder->padding(paddingParams(i, running, runningOffset, canvasSize));
            running += QSize(padding.left + padding.right, padding.top + padding.bottom);
            runningOffset += QPoint(padding.left, padding.bottom);
        }
        m_paddings.append(padding);
        maxSize = maxSize.expandedTo(running);
    }
    std::reverse(m_paddings.begin(), m_paddings.end());
    m_maxSize = limitMaxSize(layerSize, maxSize);
}

void LayerRenderer::swapImages()
{
    std::swap(m_currentImage, m_scratchImage);
    std::swap(m_currentId, m_scratchId);
}

void LayerRenderer::matchScratchToCurrent()
{
    const std::shared_ptr<RenderContext> context = m_context.lock();
    if (!context || !m_currentImage)
        return;
    if (!m_scratchImage || m_scratchImage->size() != m_currentImage->size()) {
        m_scratchImage = context->memoryManager()->image(m_scratchId, m_currentImage->size());
        m_scratchImage->fill(layerRendererTransparent);
    }
}

void LayerRenderer::setSolidArguments(CLKernel *kernel)
{
    kernel->setArg(SolidArgument_Colour, m_layer.solidColor.isValid() ? m_layer.solidColor : QColor(Qt::black));
}

bool LayerRenderer::setTextArguments(CLKernel *kernel, CLMemoryManager *cache)
{
    QImage coverage = m_layer.textImage;
    if (coverage.format() != QImage::Format_Grayscale8 && coverage.format() != QImage::Format_Alpha8)
        coverage = coverage.convertToFormat(QImage::Format_Grayscale8);
    CLBuffer *buffer = cache->dataBuffer(m_layer.textureId, coverage.constBits(),
                                         size_t(coverage.height()) * size_t(coverage.bytesPerLine()));
    if (!buffer->buffer())
        return false;
    // Never read past the coverage the text layer drew, whatever the record's size says.
    kernel->setArg(LayerArgument_Size, qMin(int(m_layer.width), coverage.width()),
                   qMin(int(m_layer.height), coverage.height()));
    kernel->setArg(TextArgument_Coverage, buffer->buffer());
    kernel->setArg(TextArgument_Pitch, int(coverage.bytesPerLine()));
    kernel->setArg(TextArgument_Colour, m_layer.textColor.isValid() ? m_layer.textColor : QColor(Qt::black));
    return true;
}

bool LayerRenderer::setAdjustmentArguments(CLKernel *kernel, CLImage *backdrop)
{
    cl_mem below = backdrop ? backdrop->image(0) : nullptr;
    if (!below)
        return false;
    kernel->setArg(AdjustmentArgument_Backdrop, below);
    return true;
}

cl_mem LayerRenderer::setImageArguments(CLKernel *kernel, RenderContext *context)
{
    CLMemoryManager *cache = context->memoryManager();
    Project::AssetItemImage *asset = m_layer.imageAsset.get();
    CLBuffer *pixels = asset ? cache->upload(m_layer.textureId, asset) : nullptr;
    const Project::AssetPixelLayout layout =
        asset ? cache->uploadedLayout(m_layer.textureId) : Project::AssetPixelLayout();
    CLLUT *table = asset ? cache->inputLut(m_layer.textureId, asset, m_workingProfile, m_renderingIntent) : nullptr;
    cl_mem tableImage = table ? table->image() : nullptr;
    cl_mem placeholder = nullptr;
    if (!tableImage) {
        placeholder = layerRendererPlaceholderTable(context->clContext());
        tableImage = placeholder;
    }
    const bool swapRedBlue = layout.imageType == 1 && layout.colorType != 0 && layout.colorType != 1 &&
                             layout.packed16Format == 0 && layout.bitsPerPixel != 8;
    int encoding = 0;
    if (asset && asset->isRaw())
        encoding = 1;
    else if (asset && asset->isStandardFormat())
        encoding = 2;
    kernel->setArg(ImageArgument_Pixels, pixels ? pixels->buffer() : cl_mem(nullptr));
    kernel->setArg(ImageArgument_Table, tableImage);
    kernel->setArg(ImageArgument_UseTable, table && table->image() ? 1 : 0);
    kernel->setArg(ImageArgument_WorkingProfile, m_workingProfile != 0 ? 1 : 0);
    kernel->setArg(ImageArgument_Encoding, encoding);
    // Decoded files lie bottom-up like the device image; the placeholders of unreadable files top-down.
    kernel->setArg(ImageArgument_Upright, layout.topDown ? 0 : 1);
    kernel->setArg(ImageArgument_SourceSize, layout.width, layout.height);
    kernel->setArg(ImageArgument_Pitch, layout.pitch);
    kernel->setArg(ImageArgument_Channels, layout.channels);
    kernel->setArg(ImageArgument_ComponentFormat, layout.componentFormat);
    kernel->setArg(ImageArgument_SwapRedBlue, swapRedBlue ? 1 : 0);
    kernel->setArg(ImageArgument_Packed16, layout.packed16Format);
    kernel->setArg(ImageArgument_Invert, layout.colorType == 0 ? 1 : 0);
    kernel->setArg(ImageArgument_PixelOffset, pixels ? int(pixels->offset()) : 0);
    return placeholder;
}

void LayerRenderer::setAreaArguments(CLKernel *kernel, const QRect &drawn, const LayerImageFit &fit) const
{
    kernel->setArg(LayerArgument_Size, drawn.size());
    kernel->setArg(ImageArgument_Origin, drawn.x(), drawn.y());
    kernel->setArg(ImageArgument_Density, fit.density());
    kernel->setArg(ImageArgument_PictureSize, QSize(int(m_layer.width), int(m_layer.height)));
    kernel->setArg(ImageArgument_Phase, QVector2D(fit.phase()));
}

void LayerRenderer::setTurnedArguments(CLKernel *kernel, const ShownLayerArea &shown) const
{
    const QMatrix4x4 toLayer = shown.canvasToLayer();
    kernel->setArg(LayerArgument_Size, m_canvasBox.size());
    kernel->setArg(TurnedArgument_Origin, m_canvasBox.x(), m_canvasBox.y());
    kernel->setArg(TurnedArgument_ToLayerX, QVector4D(toLayer(0, 0), toLayer(0, 1), toLayer(0, 3), 0.0f));
    kernel->setArg(TurnedArgument_ToLayerY, QVector4D(toLayer(1, 0), toLayer(1, 1), toLayer(1, 3), 0.0f));
    kernel->setArg(TurnedArgument_PictureSize, QSize(int(m_layer.width), int(m_layer.height)));
    // About a line for each of the picture's rows across the canvas pixel: each crosses the row it runs in
    // exactly, and its cost grows with the picture's pixels under the canvas pixel, as an area average's does.
    kernel->setArg(TurnedArgument_Lines, qBound(2, int(std::ceil(shown.footprint().height())) + 1, 16));
}

void LayerRenderer::drawWhole(RenderContext *context)
{
    CLContext *cl = context->clContext();
    const LayerImageFit fit =
        LayerImageFit::choose(QSize(int(m_layer.width), int(m_layer.height)), m_renderScale, 1.0f, 1.0f, QRectF(),
                              cl->maxImage2DSize(), quint64(cl->maxAllocationSize()));
    CLImage *whole = context->memoryManager()->image(m_wholeId, fit.window().size());
    whole->releaseLevels();
    // Without it the effects measure the part they are given; the cache has said why.
    if (!whole->image(0))
        return;
    CLKernel *kernel = program()->createKernel(QStringLiteral("RenderImageArea"));
    kernel->setArg(LayerArgument_Output, whole->image(0));
    cl_mem placeholder = setImageArguments(kernel, context);
    setAreaArguments(kernel, fit.window(), fit);
    kernel->run(whole->size());
    cl->enqueueBarrier();
    if (placeholder)
        clReleaseMemObject(placeholder);
    m_wholeImage = whole;
    m_wholeRatio = QSizeF(fit.density().width() / double(m_renderScale), fit.density().height() / double(m_renderScale));
}

bool LayerRenderer::fitsDevice(QSize size, const CLContext *cl)
{
    return LayerImageFit::fits(size, cl->maxImage2DSize(), quint64(cl->maxAllocationSize()));
}

bool LayerRenderer::effectsRun() const
{
    return m_layer.effectsDisplayMode == 0 &&
           std::any_of(m_layer.effects.cbegin(), m_layer.effects.cend(),
                       [](const RenderTreeEffect &effect) { return !effect.bypassed; });
}

bool LayerRenderer::effectsReadWholeLayer() const
{
    if (m_layer.effectsDisplayMode != 0)
        return false;
    // The whole kept for the effects that measure it holds the layer's own pixels: one that measures the
    // output of another effect takes the whole layer as its input.
    bool changed = false;
    for (int i = m_layer.effects.size() - 1; i >= 0; --i) {
        const RenderTreeEffect &effect = m_layer.effects.at(i);
        if (effect.bypassed)
            continue;
        if (effect.readsWholeLayer || (effect.measuresWholeLayer && changed))
            return true;
        changed = true;
    }
    return false;
}

bool LayerRenderer::effectsMeasureWholeLayer() const
{
    return m_layer.effectsDisplayMode == 0 &&
           std::any_of(m_layer.effects.cbegin(), m_layer.effects.cend(),
                       [](const RenderTreeEffect &effect) { return !effect.bypassed && effect.measuresWholeLayer; });
}

bool LayerRenderer::masksDrawn() const
{
    return !m_layer.masks.isEmpty() ||
           (m_layer.effectsDisplayMode == 0 &&
            std::any_of(m_layer.effects.cbegin(), m_layer.effects.cend(),
                        [](const RenderTreeEffect &effect) { return !effect.bypassed && !effect.masks.isEmpty(); }));
}

int LayerRenderer::effectsReach() const
{
    // An effect is taken to read as far around a pixel as it grows the layer on its widest side.
    double effects = 0.0;
    QPoint uneven;
    for (const EffectPadding &padding : m_paddings) {
        effects += std::max({padding.top, padding.right, padding.bottom, padding.left, 0});
        uneven += QPoint(padding.right - padding.left, padding.top - padding.bottom);
    }
    // A mirrored layer turns about the middle of its padded image, which uneven padding moves off the
    // middle of its own pixels, where the canvas's part shown is found.
    if (m_layer.flips != 0)
        effects += std::abs(uneven.x()) + std::abs(uneven.y());
    return int(std::ceil(effects * double(m_scale)));
}

int LayerRenderer::effectsFurtherReach(QSizeF ratio, bool onGrid) const
{
    if (!effectsRun())
        return 0;
    int reach = 0;
    for (int i = 0; i < m_layer.effects.size(); ++i) {
        const RenderTreeEffect &effect = m_layer.effects.at(i);
        EffectPluginInstance *holder = effect.bypassed ? nullptr : m_registry->loadPlugin(effect.iid);
        if (!holder)
            continue;
        // The effect's input as it is stored; a grid's phase may reach a stored pixel further.
        const QSize input = layerRendererCeil(paddedSize(i + 1), ratio) + (onGrid ? QSize(1, 1) : QSize());
        const QPoint offset = layerOffset(i + 1);
        const EffectPadding further = holder->reach(paddingParams(
            i, input, QPoint(int(std::ceil(offset.x() * ratio.width())), int(std::ceil(offset.y() * ratio.height()))),
            m_canvasSize));
        reach += std::max({further.top, further.right, further.bottom, further.left, 0});
    }
    return reach;
}

int LayerRenderer::readReach(int further) const
{
    int reach = effectsReach() + further + LayerImageFit::windowMargin;
    reach += MaskRenderer::reach(m_layer.masks, fullSize());
    if (effectsRun()) {
        for (int i = 0; i < m_layer.effects.size(); ++i) {
            if (!m_layer.effects.at(i).bypassed)
                reach += MaskRenderer::reach(m_layer.effects.at(i).masks, paddedSize(i));
        }
    }
    return reach;
}

void LayerRenderer::keepWindow(const LayerImageFit &fit)
{
    m_windowed = true;
    m_window = fit.window();
    for (int k = 0; k <= m_paddings.size(); ++k) {
        // A window beside the layer's own pixels (a layer off the canvas, rounding at its edge): one of
        // those pixels stands in, which every padded image holds.
        if (heldArea(k).isEmpty()) {
            m_window = QRect(storedOffset(0), QSize(1, 1));
            break;
        }
    }
    m_imageOrigin = QPointF(m_window.topLeft()) + storedPhase(0);
}

bool LayerRenderer::windowHoldsAll() const
{
    for (int k = 0; k <= m_paddings.size(); ++k) {
        if (heldArea(k).size() != storedSize(k))
            return false;
    }
    return true;
}

void LayerRenderer::forgetWindow()
{
    m_canvasBox = QRect();
    m_windowed = false;
    m_window = QRect();
    m_storedRatio = QSizeF(1.0, 1.0);
    m_gridPhase = QPointF();
    m_imageOrigin = QPointF();
}

LayerImageFit LayerRenderer::fitPicture(const ShownLayerArea &shown, const CLContext *cl)
{
    const QSize device = cl->maxImage2DSize();
    const quint64 deviceBytes = quint64(cl->maxAllocationSize());
    const bool drawnOver = effectsRun() || !m_layer.masks.isEmpty();
    // An effect that reads all of its input (a corner pin) takes the whole picture: kept as below where
    // that holds all of it, else reduced to what the device holds, so that it is complete and the same
    // wherever the canvas or an output shows it. One whose reach grows with its input (clarity's pyramid)
    // takes the part shown with all of that reach, which gives it what the whole would, where the device
    // would hold that wherever the canvas lay on the picture; elsewhere the whole as well.
    const bool whole = effectsReadWholeLayer();
    if (drawnOver && shown.isKnown()) {
        // Masks and effects draw over the layer's image at the render's resolution: of a picture the
        // device cannot hold at it, they draw over the part the canvas shows and what they read around it.
        const QRectF own = shown.bounds();
        const QPoint offset = fullOffset();
        const QRectF area(own.left() * double(m_scale) + offset.x(), own.top() * double(m_scale) + offset.y(),
                          own.width() * double(m_scale), own.height() * double(m_scale));
        // An effect whose reach grows with its input needs all of it, wherever the canvas shows the layer.
        const int further = effectsFurtherReach(QSizeF(1.0, 1.0), false);
        const LayerImageFit fit = LayerImageFit::aroundShownArea(fullSize(), m_renderScale, area, readReach(further),
                                                                 further > 0, effectsRun(), device, deviceBytes);
        if (fit.isValid()) {
            keepWindow(fit);
            if (!whole || windowHoldsAll())
                return fit;
            forgetWindow();
        }
        // Where even that exceeds the device, effects draw over the part shown on the canvas's own grid,
        // as the picture alone is kept: however much of it the canvas shows, the composite takes the
        // pixels they leave as they are. Masks, drawn at the render's resolution, take all of it.
        if (!masksDrawn()) {
            const QSizeF density = shown.alongLayerAxes() ? shown.density() : QSizeF();
            const QSizeF ratios(density.width() / double(m_renderScale), density.height() / double(m_renderScale));
            const double ratio = qMax(ratios.width(), ratios.height());
            const int furtherOnGrid = effectsFurtherReach(ratios, true);
            const int reach = int(std::ceil(effectsReach() * ratio)) + furtherOnGrid;
            const LayerImageFit grid =
                LayerImageFit::onCanvasGridAround(fullSize(), fullOffset(), m_renderScale, shown, reach,
                                                  furtherOnGrid > 0, effectsRun(), device, deviceBytes);
            if (grid.isValid()) {
                m_storedRatio = QSizeF(grid.density().width() / double(m_renderScale),
                                       grid.density().height() / double(m_renderScale));
                m_gridPhase = grid.phase();
                keepWindow(grid);
                if (!whole || windowHoldsAll())
                    return grid;
                forgetWindow();
            }
        }
    }
    // The canvas alone reads it: on the canvas's own pixel grid where that is one, so the composite
    // takes its pixels as they are, else at the density the canvas reads it with. A picture turned on the
    // canvas is kept as the box of the canvas's pixels it covers, each the area average of the picture
    // under it; magnified, the composite's filtering of its own pixels is what the canvas shows instead.
    if (!drawnOver && shown.isKnown() && !shown.alongLayerAxes()) {
        const QSizeF footprint = shown.footprint();
        const QRect box = shown.canvasBox(QSizeF(m_layer.width, m_layer.height));
        if (footprint.width() >= 1.0 - 1e-6 && footprint.height() >= 1.0 - 1e-6 && !box.isEmpty() &&
            LayerImageFit::fits(box.size(), device, deviceBytes)) {
            m_canvasBox = box;
            return LayerImageFit();
        }
    }
    LayerImageFit fit;
    if (!drawnOver)
        fit = LayerImageFit::onCanvasGrid(m_maxSize, m_renderScale, shown, device, deviceBytes);
    if (!fit.isValid())
        fit = LayerImageFit::choose(m_maxSize, m_renderScale, m_layer.scaleX, m_layer.scaleY,
                                    drawnOver ? QRectF() : shown.bounds(), device, deviceBytes);
    m_storedRatio = QSizeF(fit.density().width() / double(m_renderScale), fit.density().height() / double(m_renderScale));
    m_imageOrigin = QPointF(fit.window().topLeft()) + fit.phase();
    return fit;
}

bool LayerRenderer::renderLayer(RenderTreeLayer layer, int workingProfile, int renderingIntent, CLImage *backdrop,
                                float renderScale, QSize canvasSize, const ShownLayerArea &shown)
{
    const std::shared_ptr<RenderContext> context = m_context.lock();
    if (!context)
        return false;
    CLContext *cl = context->clContext();
    CLMemoryManager *cache = context->memoryManager();

    m_layer = std::move(layer);
    m_canvasSize = canvasSize;
    m_workingProfile = workingProfile;
    m_renderingIntent = renderingIntent;
    m_renderScale = renderScale;
    updatePadding(canvasSize);
    m_scale = renderScale;
    forgetWindow();
    m_wholeImage = nullptr;

    QString kernelName;
    switch (m_layer.type) {
    case LayerRendererSolid: kernelName = QStringLiteral("RenderSolid"); break;
    case LayerRendererText: kernelName = QStringLiteral("RenderText"); break;
    case LayerRendererAdjustment: kernelName = QStringLiteral("RenderAdjustment"); break;
    default: kernelName = QStringLiteral("RenderImage"); break;
    }
    // Image and text layers are drawn at their own resolution and reduced afterwards.
    const bool ownResolution = m_layer.type != LayerRendererSolid && m_layer.type != LayerRendererAdjustment;
    const QSize renderSize(int(std::ceil(float(m_maxSize.width()) * renderScale)),
                           int(std::ceil(float(m_maxSize.height()) * renderScale)));

    // A picture the device cannot hold at its own resolution is drawn straight at the density the
    // composite reads it with, and of a picture the canvas shows only part of, that part alone.
    QSize drawSize = ownResolution ? m_maxSize : renderSize;
    const bool fitted = m_layer.type == LayerRendererImage && !fitsDevice(m_maxSize, cl);
    LayerImageFit fit;
    // The picture's stored pixels drawn, from the corner of the whole picture kept at the fit's density.
    QRect drawn;
    if (fitted) {
        fit = fitPicture(shown, cl);
        drawn = m_windowed ? heldArea(m_paddings.size())
                           : QRect(fit.window().topLeft(), fit.whole() - QSize(fit.window().x(), fit.window().y()));
        drawSize = m_windowed ? m_window.size() : fit.window().size();
        kernelName = QStringLiteral("RenderImageArea");
        if (!m_canvasBox.isEmpty()) {
            drawSize = m_canvasBox.size();
            kernelName = QStringLiteral("RenderImageTurned");
        }
    }

    m_currentImage = cache->image(m_currentId, drawSize);
    m_currentImage->releaseLevels();
    cl_mem output = m_currentImage->image(0);
    if (!output)
        return false;

    CLKernel *kernel = program()->createKernel(kernelName);
    // The layer kernels write every pixel of the image, transparent beyond the layer; a kernel
    // that did not build leaves the image cleared instead.
    if (!kernel->kernel())
        m_currentImage->fill(layerRendererTransparent);
    kernel->setArg(LayerArgument_Output, output);
    kernel->setArg(LayerArgument_Size, int(m_layer.width), int(m_layer.height));
    cl_mem placeholder = nullptr;
    bool ready = true;
    switch (m_layer.type) {
    case LayerRendererSolid: setSolidArguments(kernel); break;
    case LayerRendererText: ready = setTextArguments(kernel, cache); break;
    case LayerRendererAdjustment: ready = setAdjustmentArguments(kernel, backdrop); break;
    default: placeholder = setImageArguments(kernel, context.get()); break;
    }
    if (!ready)
        return false;
    if (!m_canvasBox.isEmpty())
        setTurnedArguments(kernel, shown);
    else if (fitted)
        setAreaArguments(kernel, drawn, fit);
    kernel->run(m_currentImage->size());
    cl->enqueueBarrier();
    if (placeholder)
        clReleaseMemObject(placeholder);
    if (fitted && m_windowed && effectsMeasureWholeLayer() &&
        heldArea(m_paddings.size()) != QRect(QPoint(0, 0), storedSize(m_paddings.size())))
        drawWhole(context.get());

    // No fill: the reduction below writes every pixel of it, and otherwise the next pass that
    // takes the scratch image writes or clears it first. A fitted picture is drawn at its density
    // already, and its scratch image is its own size.
    m_scratchImage = cache->image(m_scratchId, fitted ? drawSize : renderSize);
    if (fitted)
        return true;

    // At level 0 into an image of the same size the reduction would copy every texel as it is.
    const int level = qMax(0, qAbs(int(std::ceil(std::log2(qMin(renderScale, 1.0f))))));
    const bool identity = level == 0 && m_currentImage->size() == renderSize;
    if (ownResolution && !identity &&
        (renderScale != 1.0f || m_layer.scaleX != 1.0f || m_layer.scaleY != 1.0f)) {
        swapImages();
        cl_mem source = m_scratchImage->image(level);
        m_currentImage->releaseLevels();
        const double reduction = std::pow(0.5, level);
        CLKernel *copy = program()->createKernel(QStringLiteral("CopyDownsampledAnistropic"));
        copy->setArg(0, source);
        copy->setArg(1, m_currentImage->image(0));
        copy->setArg(2, 1, 1);
        copy->setArg(3, QSizeF(double(m_currentImage->size().width()) / (m_scratchImage->size().width() * reduction),
                               double(m_currentImage->size().height()) /
                                   (m_scratchImage->size().height() * reduction)));
        copy->run(m_currentImage->size());
        cl->enqueueBarrier();
    }
    return true;
}

void LayerRenderer::renderEffect(int index, CLImage *backdrop, CLBuffer *effectMask,
                                 const std::shared_ptr<RenderResult> &result, const RenderRequest &request, bool *stop)
{
    const std::shared_ptr<RenderContext> context = m_context.lock();
    if (!context || !m_currentImage || index < 0 || index >= m_layer.effects.size())
        return;
    const RenderTreeEffect &effect = m_layer.effects.at(index);

    matchScratchToCurrent();
    swapImages();
    m_currentImage->fill(layerRendererTransparent);

    const QSize input = paddedSize(index + 1);
    const QPoint inputOffset = layerOffset(index + 1);
    const QPoint outputOffset = layerOffset(index);
    const QSizeF inputRatio = sizeRatio(index + 1);
    const QSizeF outputRatio = sizeRatio(index);
    // Where a picture is kept as part of it, the effect takes the part held of its input for all of
    // its input and makes the part held of its output; elsewhere both are whole.
    const QRect inputHeld = heldArea(index + 1);
    const QRect outputHeld = heldArea(index);

    EffectRenderParams params;
    const QSize canvas = request.tree.canvasSize;
    params.canvasWidth = int(std::ceil(float(canvas.width()) * m_renderScale));
    params.canvasHeight = int(std::ceil(float(canvas.height()) * m_renderScale));
    params.renderScale = m_renderScale;
    params.pixelScale = m_renderScale;
    // Plug-ins are told lengths in render pixels, which they take to stored pixels by the ratio.
    const auto renderLength = [&inputRatio](QPoint stored) {
        return QPoint(layerRendererRenderLength(stored.x(), inputRatio.width()),
                      layerRendererRenderLength(stored.y(), inputRatio.height()));
    };
    const QPoint heldLength = renderLength(QPoint(inputHeld.width(), inputHeld.height()));
    params.inputWidth = m_windowed ? heldLength.x() : input.width();
    params.inputHeight = m_windowed ? heldLength.y() : input.height();
    const int u = qRound(int(float(input.height()) * m_layer.anchorY * m_layer.scaleY) * 0.5);
    const int v = qRound(int(float(input.width()) * m_layer.anchorX * m_layer.scaleX) * 0.5);
    const double theta = double(m_layer.rotation) * M_PI / 180.0;
    double positionX = (double(m_layer.x) - int(v * std::cos(theta) + u * std::sin(theta))) * m_renderScale +
                       outputOffset.x();
    double positionY = (double(m_layer.y) - int(u * std::cos(theta) - v * std::sin(theta))) * m_renderScale +
                       outputOffset.y();
    if (m_windowed) {
        // The position follows the input's centre, which moves with the part held, scaled and turned
        // as the layer is.
        const QPointF phase = storedPhase(index + 1);
        const double cx =
            ((inputHeld.x() + inputHeld.width() / 2.0 + phase.x()) / inputRatio.width() - input.width() / 2.0) *
            double(m_layer.scaleX);
        const double cy =
            ((inputHeld.y() + inputHeld.height() / 2.0 + phase.y()) / inputRatio.height() - input.height() / 2.0) *
            double(m_layer.scaleY);
        positionX += cx * std::cos(theta) + cy * std::sin(theta);
        positionY += cy * std::cos(theta) - cx * std::sin(theta);
    }
    params.positionX = float(positionX);
    params.positionY = float(positionY);
    params.scaleX = m_layer.scaleX;
    params.scaleY = m_layer.scaleY;
    params.rotation = m_layer.rotation;
    const QPoint layerStart = m_windowed ? renderLength(storedOffset(index + 1) - inputHeld.topLeft()) : inputOffset;
    params.layerOffsetX = layerStart.x();
    params.layerOffsetY = layerStart.y();
    const QSize base = baseSize();
    params.layerWidth = base.width();
    params.layerHeight = base.height();
    params.effect.effectId = effect.id;
    params.effect.values = effect.values;
    params.effect.watchProperty = effect.watchProperty;
    params.effect.renderFlags = effect.renderFlags;
    params.workingProfile = result->workingProfile();
    params.renderingIntent = result->renderingIntent();

    EffectRenderTarget target;
    target.backdrop = backdrop ? backdrop->image(0) : nullptr;
    target.backdropSize = backdrop ? backdrop->size() : QSize();
    target.input = m_scratchImage->image(0);
    target.output = m_currentImage->image(0);
    target.outputSize = outputHeld.size();
    const QPoint inputStart = m_windowed ? renderLength(storedOffset(index) - storedOffset(index + 1) +
                                                         inputHeld.topLeft() - outputHeld.topLeft())
                                         : outputOffset - inputOffset;
    target.inputOffsetX = inputStart.x();
    target.inputOffsetY = inputStart.y();
    target.inputRatio = inputRatio;
    target.outputRatio = outputRatio;
    if (m_windowed) {
        target.inputWholeSize = storedSize(index + 1);
        target.inputWholeOffset = inputHeld.topLeft();
    }
    if (m_wholeImage && effect.measuresWholeLayer) {
        target.whole = m_wholeImage->image(0);
        target.wholeSize = m_wholeImage->size();
        target.wholeRatio = m_wholeRatio;
    }

    EffectRenderStatus status;
    QStringList errors;
    EffectPluginInstance *holder = m_registry->loadPlugin(effect.iid);
    if (holder) {
        PluginHostRenderAPI api(context.get());
        status = holder->render(params, &api, target);
        errors = api.errors();
    } else {
        status.code = EffectRenderStatus::FailedWithMessage;
        status.message = QStringLiteral("plug-in not available");
    }
    // Whatever the plug-in wrote, deeper levels of its output are stale now.
    m_currentImage->releaseLevels();

    bool keep = true;
    if (!errors.isEmpty()) {
        for (const QString &text : qAsConst(errors))
            result->addMessage(RenderMessage(RenderMessage::Error, text));
        keep = false;
        *stop = true;
    } else {
        switch (status.code) {
        case EffectRenderStatus::Failed:
        case EffectRenderStatus::FailedWithMessage: {
            QString text = QStringLiteral("Could not render effect plugin ") + effect.iid;
            if (!status.message.isEmpty())
                text += QStringLiteral(": ") + status.message;
            result->addMessage(RenderMessage(RenderMessage::Warning, text));
            keep = false;
            break;
        }
        case EffectRenderStatus::NotRendered: keep = false; break;
        case EffectRenderStatus::RenderedAndStop: *stop = true; break;
        case EffectRenderStatus::Stop:
            keep = false;
            *stop = true;
            break;
        default: break;
        }
    }

    if (!keep) {
        swapImages();
        return;
    }
    if (effectMask)
        applyEffectMask(index, effectMask);
}

void LayerRenderer::applyEffectMask(int index, CLBuffer *mask)
{
    const std::shared_ptr<RenderContext> context = m_context.lock();
    cl_mem maskBuffer = mask->buffer();
    if (!context || !maskBuffer)
        return;
    const QSizeF inputRatio = sizeRatio(index + 1);
    const QSizeF outputRatio = sizeRatio(index);
    const QRect inputHeld = heldArea(index + 1);
    const QRect outputHeld = heldArea(index);
    const QSize input = inputHeld.size();
    const QSize output = outputHeld.size();
    const QPoint a = layerOffset(index);
    const QPoint b = layerOffset(index + 1);
    const QPoint offsetA(int(std::ceil(a.x() * inputRatio.width())), int(std::ceil(a.y() * inputRatio.height())));
    const QPoint offsetB(int(std::ceil(b.x() * inputRatio.width())), int(std::ceil(b.y() * inputRatio.height())));
    // Where the input's part held lies in the output's.
    const QPoint inputOrigin = offsetA - offsetB + inputHeld.topLeft() - outputHeld.topLeft();

    CLImage *temporary = context->memoryManager()->image(layerRendererEffectMaskId(), output);
    CLKernel *kernel = program()->createKernel(QStringLiteral("EffectMask"));
    kernel->setArg(0, m_scratchImage->image(0));
    kernel->setArg(1, m_currentImage->image(0));
    kernel->setArg(2, maskBuffer);
    kernel->setArg(3, temporary->image(0));
    kernel->setArg(4, inputOrigin.x(), inputOrigin.y());
    kernel->setArg(5, input);
    kernel->setArg(6, output);
    kernel->setArg(7, QSizeF(inputRatio.width() / outputRatio.width(), inputRatio.height() / outputRatio.height()));
    kernel->setArg(8, m_layer.effects.at(index).maskDisplayMode);
    kernel->run(output);
    context->clContext()->enqueueBarrier();
    m_currentImage->copyFrom(*temporary);
}

void LayerRenderer::applyMask(CLBuffer *mask, QSize maskSize)
{
    const std::shared_ptr<RenderContext> context = m_context.lock();
    if (!context || !mask || m_layer.id.isNull() || !m_currentImage)
        return;
    const QSize size = m_windowed ? heldArea(0).size() : layerRendererCeil(maskSize, sizeRatio(0));
    matchScratchToCurrent();
    swapImages();
    m_currentImage->releaseLevels();
    CLKernel *kernel = program()->createKernel(QStringLiteral("MaskApply"));
    kernel->setArg(0, m_currentImage->image(0));
    kernel->setArg(1, m_scratchImage->image(0));
    kernel->setArg(2, mask->buffer());
    kernel->setArg(3, m_layer.maskDisplayMode);
    kernel->setArg(4, size);
    // The whole image, so nothing of an earlier layer survives outside the mask.
    kernel->run(m_currentImage->size());
    context->clContext()->enqueueBarrier();
}

void LayerRenderer::releaseImages()
{
    m_currentImage = nullptr;
    m_scratchImage = nullptr;
    m_wholeImage = nullptr;
}
