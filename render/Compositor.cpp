/*
 * Blends layers one after another into a device buffer of half floats and brings the result into a
 * canvas image when someone asks for it. begin() sizes both and only notes the background; each
 * composite() then runs the kernel over the buffer, and finish() or currentImage() copies it into
 * the image. Two flags track where the newest pixels are: m_backgroundPending means nothing has
 * been drawn yet, m_imageCurrent means the image holds the composite and may have been changed by
 * whoever received it. Buffers and images are borrowed from the memory manager, so after they are
 * released begin() has to run again before the next layer.
 */
#include "render/Compositor.h"

#include "plugins/framework/include/SrgbTransfer.h"
#include "render/CLMemoryManager.h"
#include "render/RenderContext.h"
#include "render/RenderSettings.h"
#include "render/RenderTreeLayer.h"
#include "render/ShownLayerArea.h"
#include "render/opencl/CLBuffer.h"
#include "render/opencl/CLContext.h"
#include "render/opencl/CLImage.h"
#include "render/opencl/CLImageBufferView.h"
#include "render/opencl/CLKernel.h"
#include "render/opencl/CLProgram.h"
#include "render/opencl/CLProgramManager.h"
#include "resources/kernels/CompositorLanes.h"

#include <QColor>
#include <QFloat16>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSizeF>
#include <QVector3D>
#include <QVector4D>

#include <cmath>
#include <vector>

namespace {

const float compositorMinimumPixels = 307200.0f;
// RGBA half floats, as the canvas image holds them.
const size_t compositorPixelBytes = 8;
// Deeper than any half-size chain a device image can have.
const int compositorMaximumLevel = 16;

// |ceilf(log2(min(value, 1)))|: how many halvings a scale factor below 1 asks for.
int compositorHalvings(float scale)
{
    // Rounds towards fewer halvings, so the level read is never smaller than the layer is shown:
    // 0.25 gives 2, but 0.3 (log2 about -1.74) gives 1. Factors of 1 and above, zero and values
    // that are not finite give 0.
    const float magnitude = std::fabs(scale);
    if (!(magnitude > 0.0f) || !std::isfinite(magnitude))
        return 0;
    return qMin(compositorMaximumLevel, int(std::fabs(std::ceil(std::log2(qMin(magnitude, 1.0f))))));
}

// The sRGB curves the kernel interpolates: the encode at 1025 steps of the square root of the
// linear value, then the decode at 1025 steps of the encoded value.
const std::vector<float> &compositorTransferCurves()
{
    // Built on the first call and unchanged afterwards, which lets the upload keep one id for
    // good. Spacing by the square root puts more encode steps near black, where the curve bends
    // most: entry 512 encodes 0.25, while entry 1025 + 512 decodes 0.5.
    static const std::vector<float> curves = [] {
        std::vector<float> table(2 * 1025);
        for (int i = 0; i <= 1024; ++i) {
            const double u = double(i) / 1024.0;
            const double linear = u * u;
            table[size_t(i)] = float(SrgbTransfer::encode(linear));
            table[size_t(1025 + i)] = float(SrgbTransfer::decode(double(i) / 1024.0));
        }
        return table;
    }();
    return curves;
}

// The background as a filled image of the channel type holds it: a render whose first layer
// takes the colour directly gives the same pixels as one that starts from a filled image.
QVector4D compositorStoredColor(const QColor &color, int channelType)
{
    QVector4D value(float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF()));
    if (channelType == CLChannelType_Half) {
        for (int i = 0; i < 4; ++i)
            value[i] = float(qfloat16(value[i]));
    }
    return value;
}

// Whether the transform moves pixel centres onto texel centres (a shift by whole pixels at scale 1,
// one sample each), so the kernel can read texels without filtering them.
bool compositorIsAligned(const QMatrix4x4 &transform, QPoint steps)
{
    // Infinity equals its own floor, so it has to be ruled out separately; NaN fails the
    // comparison anyway.
    const auto whole = [](float value) { return std::isfinite(value) && value == std::floor(value); };
    // Compared exactly on purpose: a shift of 10.001 or the slightest rotation leaves the texel
    // centres and needs filtering.
    return steps == QPoint(1, 1) && transform(0, 0) == 1.0f && transform(0, 1) == 0.0f && transform(1, 0) == 0.0f &&
           transform(1, 1) == 1.0f && whole(transform(0, 3)) && whole(transform(1, 3));
}

// Where the layer ends in its image at the level read, from the layer's extent there and where the
// image starts in it. An image on a grid of its own (a fractional origin) holds the pixel the layer's
// edge crosses: its last pixel counts, within the rounding of the extent.
int compositorLimit(float extent, double origin, float levelFactor)
{
    // With extent 100.7, origin 20 and factor 0.5, a whole origin gives 100 - 10 = 90, dropping
    // the partial pixel. With extent 100, origin 10.5 and factor 1 the edge lies at 89.5 and
    // counts as 90. The 1e-3 keeps an edge computed as 90.0004 from becoming 91.
    if (origin == std::floor(origin))
        return int(extent) - int(float(origin) * levelFactor);
    return int(std::ceil(double(extent) - origin * double(levelFactor) - 1e-3));
}

} // namespace

// The context must be alive here, because the kernels and the layer view are made from it at once.
// Later methods lock it anew and give up quietly or return null when it is gone.
Compositor::Compositor(const std::shared_ptr<RenderContext> &context)
    : m_context(context)
{
    // Fixed for the compositor's lifetime, so every render finds its own entries in the memory
    // manager again instead of adding new ones.
    m_bufferId = QUuid::createUuid();
    m_imageId = QUuid::createUuid();
    m_layerId = QUuid::createUuid();
    m_curvesId = QUuid::createUuid();
    CLProgram *program = context->programManager()->loadProgram(QStringLiteral("kernels/Compositor"));
    m_kernel = program->createKernel(QStringLiteral("Composite"));
    m_layerToBuffer = program->createKernel(QStringLiteral("LayerToBuffer"));
    m_flattenOver = program->createKernel(QStringLiteral("FlattenOver"));
    m_layerView = std::make_unique<CLImageBufferView>(context->clContext());
}

Compositor::~Compositor() = default;

// Keeps a reduced render from getting too coarse. For 1920x1080, a request of 0.5 leaves 960x540 =
// 518400 pixels and is taken; 0.25 would leave 129600, so the scale becomes sqrt(307200 /
// 2073600), about 0.385. A zero, negative or non-finite request ends in the same fallback, and a
// small or empty canvas gets 1.
float Compositor::renderScaleFor(QSize canvasSize, float requestedScale)
{
    const float width = float(qMax(0, canvasSize.width()));
    const float height = float(qMax(0, canvasSize.height()));
    const float pixels = width * height;
    if (pixels <= compositorMinimumPixels || requestedScale == 1.0f)
        return 1.0f;
    if (requestedScale > 0.0f && std::isfinite(requestedScale)) {
        const double scaledPixels = double(int(width * requestedScale)) * double(int(height * requestedScale));
        if (scaledPixels >= double(compositorMinimumPixels))
            return requestedScale;
    }
    return std::sqrt(compositorMinimumPixels / pixels);
}

// The larger of the two factors decides, since a level halves both axes and the axis that shrinks
// less must not lose detail.
int Compositor::samplingLevel(float scaleX, float scaleY)
{
    return compositorHalvings(qMax(std::fabs(scaleX), std::fabs(scaleY)));
}

QPoint Compositor::samplingSteps(float scaleX, float scaleY)
{
    const int level = samplingLevel(scaleX, scaleY);
    QPoint steps(1, 1);
    if (std::fabs(scaleY) > std::fabs(scaleX))
        steps.setX(qMax(1, compositorHalvings(scaleX) - level));
    else if (std::fabs(scaleX) > std::fabs(scaleY))
        steps.setY(qMax(1, compositorHalvings(scaleY) - level));
    return steps;
}

void Compositor::begin(QSize canvasSize, const QColor &background, const RenderSettings &settings)
{
    std::shared_ptr<RenderContext> context = m_context.lock();
    if (!context)
        return;
    m_scale = renderScaleFor(canvasSize, settings.scale);
    // Rounded up so that a partly covered last column or row is kept: a width of 1921 at scale 0.5
    // gives 961. The lower bound of 1 avoids empty device objects for an empty canvas.
    m_renderWidth = quint32(qMax(1.0f, std::ceil(float(qMax(1, canvasSize.width())) * m_scale)));
    m_renderHeight = quint32(qMax(1.0f, std::ceil(float(qMax(1, canvasSize.height())) * m_scale)));

    const QSize size = renderSize();
    CLMemoryManager *cache = context->memoryManager();
    const size_t bytes = size_t(m_renderWidth) * size_t(m_renderHeight) * compositorPixelBytes;
    m_buffer = cache->buffer(m_bufferId, bytes);
    m_image = cache->image(m_imageId, size);
    // No pixels are written yet. The first composite() takes the background as a colour, and
    // currentImage() fills the image only if it is asked for before any layer.
    m_imageCurrent = false;
    m_background = background;
    m_backgroundPending = true;
}

// Brings the canvas image up to date if needed and hands it out. Because the receiver may draw
// into it, it counts as the newest composite from then on, and the next composite() copies it back
// into the buffer first. Calling it between layers therefore costs a copy each way.
CLImage *Compositor::currentImage()
{
    std::shared_ptr<RenderContext> context = m_context.lock();
    if (!context || !m_image || !m_buffer)
        return nullptr;
    if (m_backgroundPending) {
        m_backgroundPending = false;
        m_imageCurrent = true;
        m_image->fill(m_background);
        context->clContext()->enqueueBarrier();
    } else if (!m_imageCurrent) {
        cl_mem image = m_image->image(0);
        cl_mem buffer = m_buffer->buffer();
        m_image->releaseLevels();
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {m_renderWidth, m_renderHeight, 1};
        // A missing image or buffer is given an error status of its own, so that it is reported
        // the same way as a failed copy.
        const cl_int status = image && buffer ? clEnqueueCopyBufferToImage(context->clContext()->commandQueue(), buffer,
                                                                           image, 0, origin, region, 0, nullptr, nullptr)
                                              : CL_INVALID_MEM_OBJECT;
        if (status != CL_SUCCESS)
            reportError(QStringLiteral("Could not copy the composite into the canvas image: ") +
                        CLContext::errorString(status));
        context->clContext()->enqueueBarrier();
        m_imageCurrent = true;
    }
    return m_image;
}

// Both sides must have the render's size, as the buffer is filled as tightly packed rows with no
// gap between them. A missing object or another size returns false without a message, which
// restore() relies on to choose its other path; only a failed copy is reported.
bool Compositor::copyImageToBuffer(CLImage *image, CLBuffer *buffer)
{
    std::shared_ptr<RenderContext> context = m_context.lock();
    cl_mem source = image ? image->image(0) : nullptr;
    cl_mem target = buffer ? buffer->buffer() : nullptr;
    if (!context || !source || !target || image->size() != renderSize())
        return false;
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {m_renderWidth, m_renderHeight, 1};
    const cl_int status = clEnqueueCopyImageToBuffer(context->clContext()->commandQueue(), source, target, origin,
                                                     region, 0, 0, nullptr, nullptr);
    if (status != CL_SUCCESS) {
        reportError(QStringLiteral("Could not copy the canvas image into the composite: ") +
                    CLContext::errorString(status));
        return false;
    }
    context->clContext()->enqueueBarrier();
    return true;
}

// Gives the kernel a plain buffer of the layer's pixels by the cheapest way that works: a view of
// the image's own memory, a copy, or a kernel that converts other formats to floats. The outputs
// have meaning only when true is returned.
bool Compositor::prepareLayerPixels(cl_mem image, QSize *size, bool *floats, cl_mem *pixels)
{
    std::shared_ptr<RenderContext> context = m_context.lock();
    if (!context || !image)
        return false;
    cl_image_format format{};
    size_t width = 0;
    size_t height = 0;
    if (clGetImageInfo(image, CL_IMAGE_FORMAT, sizeof(format), &format, nullptr) != CL_SUCCESS ||
        clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof(width), &width, nullptr) != CL_SUCCESS ||
        clGetImageInfo(image, CL_IMAGE_HEIGHT, sizeof(height), &height, nullptr) != CL_SUCCESS)
        return false;
    // RGBA half floats and floats are read as they are; any other format is converted to floats.
    const bool half = format.image_channel_order == CL_RGBA && format.image_channel_data_type == CL_HALF_FLOAT;
    const bool copied = half || (format.image_channel_order == CL_RGBA && format.image_channel_data_type == CL_FLOAT);
    const size_t pixelBytes = half ? compositorPixelBytes : 2 * compositorPixelBytes;
    *size = QSize(int(width), int(height));
    *floats = !half;
    // The view may refuse an image, and the copy below then takes over. An opened view must stay
    // open until the blending kernel has been queued; composite() closes it.
    if (copied && m_layerView->open(image, width, height, pixelBytes)) {
        *pixels = m_layerView->buffer();
        return true;
    }
    const size_t bytes = width * height * pixelBytes;
    // Grows but never shrinks while the pointer is kept, so layers of mixed sizes do not
    // reallocate in turn. A 1920x1080 layer takes 16588800 bytes as half floats and twice that as
    // floats.
    if (!m_layerBuffer || m_layerBuffer->size() < bytes)
        m_layerBuffer = context->memoryManager()->buffer(m_layerId, bytes);
    cl_mem buffer = m_layerBuffer->buffer();
    if (!buffer)
        return false;
    CLContext *cl = context->clContext();
    if (copied) {
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {width, height, 1};
        const cl_int status =
            clEnqueueCopyImageToBuffer(cl->commandQueue(), image, buffer, origin, region, 0, 0, nullptr, nullptr);
        if (status != CL_SUCCESS) {
            reportError(QStringLiteral("Could not copy the layer image: ") + CLContext::errorString(status));
            return false;
        }
    } else {
        m_layerToBuffer->setArg(0, image);
        m_layerToBuffer->setArg(1, buffer);
        m_layerToBuffer->setArg(2, *size);
        m_layerToBuffer->run(*size);
    }
    // The copy or conversion is only queued at this point; the barrier makes the blending kernel
    // wait for its pixels.
    cl->enqueueBarrier();
    *pixels = buffer;
    return true;
}

// Maps a canvas pixel to a position in the layer's image, the direction a kernel needs when it
// looks up a source for each output pixel. Each call multiplies on the right, so the steps apply
// from the last line up. The canvas point origin + (x, y) lands on the layer's anchor, about which
// rotation and scale turn.
QMatrix4x4 Compositor::layerTransform(const RenderTreeLayer &layer, float kx, float ky) const
{
    const float x = layer.x * m_scale;
    const float y = layer.y * m_scale;
    const float width = layer.width * m_scale;
    const float height = layer.height * m_scale;
    const float b = width / 2.0f;
    const float c = height / 2.0f;
    // Anchor and origin run from -1 to 1 with 0 at the centre. With both 0, no offset and scale 1,
    // a layer 200 wide on a canvas 1000 wide has its left edge at canvas x 400: 400 - 500 + 100 =
    // 0.
    const QVector3D anchor(b * (layer.anchorX + 1.0f), c * (layer.anchorY + 1.0f), 0.0f);
    const QVector3D origin(float(m_renderWidth) / 2.0f * (layer.originX + 1.0f),
                           float(m_renderHeight) / 2.0f * (layer.originY + 1.0f), 0.0f);

    QMatrix4x4 flip;
    // Bit 1 mirrors x and bit 2 mirrors y, both about the layer's centre, so the layer stays in
    // place.
    flip(0, 0) = (layer.flips & 1) ? -1.0f : 1.0f;
    flip(1, 1) = (layer.flips & 2) ? -1.0f : 1.0f;

    QMatrix4x4 matrix;
    matrix.scale(kx, ky);
    matrix.translate(b, c);
    matrix *= flip;
    matrix.translate(-b, -c);
    matrix.translate(anchor);
    // Reciprocal because the mapping runs from canvas to layer. The sign of a scale is dropped
    // here, so mirroring comes from the flips alone.
    matrix.scale(std::fabs(1.0f / layer.scaleX), std::fabs(1.0f / layer.scaleY));
    matrix.rotate(layer.rotation, 0.0f, 0.0f, 1.0f);
    matrix.translate(-anchor);
    matrix.translate(-origin);
    matrix.translate(anchor);
    matrix.translate(-x, -y);
    return matrix;
}

// Dividing by the render scale undoes it, giving the area in the layer's own pixels whatever the
// preview scale. Uses the scale and size of the last begin().
ShownLayerArea Compositor::shownArea(const RenderTreeLayer &layer) const
{
    const float toLayer = m_scale > 0.0f ? 1.0f / m_scale : 1.0f;
    return ShownLayerArea(layerTransform(layer, toLayer, toLayer), renderSize());
}

void Compositor::composite(RenderTreeLayer layer, CLImage *layerImage, QSizeF *ratio, int workingProfile,
                           CLBuffer *mask, const QPointF &imageOrigin)
{
    // Written as a negation so that a NaN opacity is skipped as well. A layer skipped here leaves
    // the pending background and both flags as they were.
    if (!(layer.opacity > 0.0f))
        return;
    std::shared_ptr<RenderContext> context = m_context.lock();
    if (!context)
        return;
    if (!m_buffer || !m_image) {
        reportError(QStringLiteral("Layer \"%1\" composited before the canvas was prepared").arg(layer.name));
        return;
    }
    if (!layerImage) {
        reportError(QStringLiteral("Layer \"%1\" has no image to composite").arg(layer.name));
        return;
    }

    CLBuffer *curvesBuffer = transferCurves(context);
    if (!curvesBuffer) {
        reportError(QStringLiteral("Layer \"%1\" cannot be blended without the transfer curves").arg(layer.name));
        return;
    }

    // Before the first layer the backdrop is the plain background, which the kernel takes as a
    // colour instead of reading a filled image. Where the canvas image was handed out, what it
    // holds now is the backdrop.
    const bool plainBackdrop = m_backgroundPending;
    m_backgroundPending = false;
    if (m_imageCurrent && !plainBackdrop)
        copyImageToBuffer(m_image, m_buffer);
    // The buffer is about to become newer than the image, so the next request for the image has to
    // copy it.
    m_imageCurrent = false;
    if (!m_buffer->buffer()) {
        reportError(QStringLiteral("Layer \"%1\" cannot be blended without the canvas buffer").arg(layer.name));
        return;
    }

    const QSizeF layerRatio = ratio ? *ratio : QSizeF(1.0, 1.0);
    // An image stored smaller than the render's pixels has already been reduced that far: the level
    // it is read from answers only for the rest of the layer's scale.
    const float storedScaleX = layerRatio.width() > 0.0 ? float(double(layer.scaleX) / layerRatio.width()) : layer.scaleX;
    const float storedScaleY =
        layerRatio.height() > 0.0 ? float(double(layer.scaleY) / layerRatio.height()) : layer.scaleY;
    // For an image stored at half size (ratio 0.5) and a layer scale of 0.25, the rest is 0.5 and
    // level 1 is read; without the division level 2 would be read and detail lost.
    const int level = samplingLevel(storedScaleX, storedScaleY);
    const QPoint steps = samplingSteps(storedScaleX, storedScaleY);
    const float levelFactor = std::pow(0.5f, float(level));
    // One factor from render pixels to pixels of the level read: the stored ratio times the
    // halvings, 0.5 x 0.5 = 0.25 in the case above.
    const float kx = float(layerRatio.width()) * levelFactor;
    const float ky = float(layerRatio.height()) * levelFactor;
    QMatrix4x4 transform = layerTransform(layer, kx, ky);
    // The image may hold just a part of the layer, starting at this origin. Multiplying from the
    // left applies the shift last, in pixels of the level read: an origin of (64, 32) at level 1
    // moves by (-32, -16).
    if (!imageOrigin.isNull()) {
        QMatrix4x4 window;
        window.translate(-float(imageOrigin.x()) * levelFactor, -float(imageOrigin.y()) * levelFactor);
        transform = window * transform;
    }

    QSize layerSize;
    bool layerFloats = false;
    cl_mem layerPixels = nullptr;
    if (!prepareLayerPixels(layerImage->image(level), &layerSize, &layerFloats, &layerPixels)) {
        reportError(QStringLiteral("Layer \"%1\" cannot be read for blending").arg(layer.name));
        return;
    }

    const bool maskMix = layer.type == 3 && layer.blendMode == 0;
    // Arguments go by position and have to match the kernel's parameter list. A kernel keeps its
    // arguments between runs, so all of them are set again for each layer.
    m_kernel->setArg(0, m_buffer->buffer());
    m_kernel->setArg(1, layerPixels);
    m_kernel->setArg(2, layerFloats ? 1 : 0);
    m_kernel->setArg(3, layerSize);
    m_kernel->setArg(4, compositorLimit(kx * layer.width * m_scale, imageOrigin.x(), levelFactor),
                     compositorLimit(ky * layer.height * m_scale, imageOrigin.y(), levelFactor));
    m_kernel->setArg(5, steps.x(), steps.y());
    m_kernel->setArg(6, transform);
    m_kernel->setArg(7, layer.opacity);
    m_kernel->setArg(8, layer.blendMode);
    m_kernel->setArg(9, 0);
    m_kernel->setArg(10, workingProfile != 0 ? 1 : 0);
    m_kernel->setArg(11, maskMix ? 1 : 0);
    // Null is passed explicitly when there is no mask; otherwise the mask of an earlier layer
    // would still be set.
    m_kernel->setArg(12, mask ? mask->buffer() : cl_mem(nullptr));
    m_kernel->setArg(13, levelFactor);
    m_kernel->setArg(14, compositorIsAligned(transform, steps) ? 1 : 0);
    m_kernel->setArg(15, curvesBuffer->buffer());
    m_kernel->setArg(16, plainBackdrop ? 1 : 0);
    m_kernel->setArg(17, compositorStoredColor(m_background, CLChannelType_Half));
    m_kernel->setArg(18, renderSize());
    m_kernel->run(laneRange());
    context->clContext()->enqueueBarrier();
    // Only after the run is queued, since the pixels passed to the kernel may belong to this view.
    m_layerView->close();
}

// One work item covers COMPOSITOR_LANES neighbouring pixels of a row, rounded up so that the rest
// of a row is not left out: with 8 lanes, a width of 1921 would need 241 items. The last item can
// reach past the row's end, which is why the kernels also get the true render size.
QSize Compositor::laneRange() const
{
    return QSize((renderSize().width() + COMPOSITOR_LANES - 1) / COMPOSITOR_LANES, renderSize().height());
}

// The table never changes, so after the first upload the same id just finds the buffer again.
// Returns null when the buffer has no device memory, and callers then stop instead of running a
// kernel without curves.
CLBuffer *Compositor::transferCurves(const std::shared_ptr<RenderContext> &context)
{
    const std::vector<float> &curves = compositorTransferCurves();
    CLBuffer *buffer = context->memoryManager()->dataBuffer(m_curvesId, curves.data(), curves.size() * sizeof(float));
    return buffer->buffer() ? buffer : nullptr;
}

// Works in place: the composite in the buffer is replaced by the flattened one, and layers blended
// afterwards go on top of that. Null means it could not be done.
CLImage *Compositor::flattenOver(const QColor &background, int workingProfile)
{
    std::shared_ptr<RenderContext> context = m_context.lock();
    if (!context || !m_buffer || !m_image)
        return nullptr;
    CLBuffer *curvesBuffer = transferCurves(context);
    if (!curvesBuffer || !m_buffer->buffer()) {
        reportError(QStringLiteral("The composite cannot be flattened without the transfer curves and its buffer"));
        return nullptr;
    }
    // The composite into the buffer the kernel works in: the canvas image holds it where it was handed
    // out, or where nothing was drawn yet and only the background was filled in.
    if (m_backgroundPending)
        currentImage();
    if (m_imageCurrent && !copyImageToBuffer(m_image, m_buffer))
        return nullptr;
    // The kernel changes the buffer only, so clearing this is what makes the final currentImage()
    // copy the flattened pixels out.
    m_imageCurrent = false;
    m_flattenOver->setArg(0, m_buffer->buffer());
    m_flattenOver->setArg(1, compositorStoredColor(background, CLChannelType_Half));
    m_flattenOver->setArg(2, workingProfile != 0 ? 1 : 0);
    m_flattenOver->setArg(3, curvesBuffer->buffer());
    m_flattenOver->setArg(4, renderSize());
    m_flattenOver->run(laneRange());
    context->clContext()->enqueueBarrier();
    return currentImage();
}

// Also valid when no layer was drawn: the result is then the image filled with the background.
CLImage *Compositor::finish()
{
    if (std::shared_ptr<RenderContext> context = m_context.lock())
        context->clContext()->enqueueBarrier();
    return currentImage();
}

// Replaces whatever was composited, a pending background included, with a composite kept from
// before, so that further layers can go on top. Needs begin() first.
void Compositor::restore(CLImage &composite)
{
    if (!m_image || !m_buffer)
        return;
    m_backgroundPending = false;
    if (copyImageToBuffer(&composite, m_buffer)) {
        m_imageCurrent = false;
        return;
    }
    // Reached when the direct copy was not possible, for instance with another size. The image
    // then holds the newest pixels, and the next composite() carries them into the buffer.
    m_image->copyFrom(composite);
    m_imageCurrent = true;
}

// Only forgets the borrowed pointers; the memory stays with the manager for the next begin().
// Until then composite() reports an error and currentImage() returns null.
void Compositor::releaseImages()
{
    m_buffer = nullptr;
    m_image = nullptr;
    m_layerBuffer = nullptr;
    m_backgroundPending = false;
    m_imageCurrent = false;
}

// Gives the device memory back and then forgets the pointers, which must not outlive the entries
// they came from. The transfer curves stay uploaded.
void Compositor::freeImages()
{
    if (std::shared_ptr<RenderContext> context = m_context.lock())
        context->memoryManager()->release({m_bufferId, m_imageId, m_layerId});
    releaseImages();
}

// Frees the working memory but keeps the canvas image, so a result already taken from finish()
// stays usable. Further blending needs a new begin().
void Compositor::freeBuffers()
{
    if (std::shared_ptr<RenderContext> context = m_context.lock())
        context->memoryManager()->release({m_bufferId, m_layerId});
    m_buffer = nullptr;
    m_layerBuffer = nullptr;
}

// Without a context there is nowhere to put the message, and it is dropped.
void Compositor::reportError(const QString &text)
{
    if (std::shared_ptr<RenderContext> context = m_context.lock())
        context->clContext()->addMessage(QStringLiteral("Compositor: ") + text);
}

// Collects and thereby clears the pending errors of the current OpenGL context, since each read
// returns one error and resets it. Without a current context the list is empty, and codes not
// named below are read but left out.
QStringList glErrorString()
{
    QStringList errors;
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return errors;
    QOpenGLFunctions *functions = context->functions();
    // A lost context may report its loss again on every call; the bound keeps this from spinning.
    for (int read = 0; read < 64; ++read) {
        const GLenum error = functions->glGetError();
        if (error == GL_NO_ERROR)
            break;
        switch (error) {
        case 1280: errors.append(QStringLiteral("Invalid Enum")); break;
        case 1281: errors.append(QStringLiteral("Invalid Value")); break;
        case 1282: errors.append(QStringLiteral("Invalid Operation")); break;
        case 1283: errors.append(QStringLiteral("Stack Overflow")); break;
        case 1284: errors.append(QStringLiteral("Stack Underflow")); break;
        case 1285: errors.append(QStringLiteral("Out of memory")); break;
        case 1286: errors.append(QStringLiteral("Invalid Framebuffer Operation")); break;
        default: break;
        }
    }
    return errors;
}
