/*
 * Combines a list of masks into one GPU buffer of 16-bit values, one per pixel, in which 0xFFFF
 * hides nothing. A render call works out the geometry of the drawn area once, keeps it in a Frame,
 * gives the buffer its start value and passes each mask to the draw method for its type. Those
 * methods check the settings, convert them to the buffer's pixels or fractions and run a kernel on
 * that same buffer, so the order of the masks matters. Vector masks take a longer way: they are
 * painted on the CPU, uploaded, blurred in an image of their own and only then added. The context
 * is held weakly, and render keeps it locked while the draw methods use it.
 */
#include "render/MaskRenderer.h"

#include "app/Log.h"
#include "project/masks/MaskRenderInfo.h"
#include "render/CLMemoryManager.h"
#include "render/RenderContext.h"
#include "render/opencl/CLBuffer.h"
#include "render/opencl/CLContext.h"
#include "render/opencl/CLImage.h"
#include "render/opencl/CLKernel.h"
#include "render/opencl/CLProgram.h"
#include "render/opencl/CLProgramManager.h"

#include <QImage>
#include <QMatrix4x4>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <QVector2D>
#include <QVector4D>

#include <cmath>
#include <initializer_list>

namespace {

// Normalised positions this far outside the layer describe no meaningful geometry, and the
// products the kernels form from them would overflow single precision.
const float maskRendererCoordinateLimit = 1.0e6f;
// Blur passes switch to the sliding window from this half-extent on.
const float maskRendererFastBlurFrom = 32.0f;
// Largest work-group the sliding window blur is started with. The local arrays in its kernel have
// to hold this many entries, so the two must change together.
const int maskRendererGroupLimit = 64;

// Guards the kernels against NaN and infinity. Callers pass products as well as raw settings, so a
// value that overflowed while being scaled is caught too.
bool maskRendererFinite(std::initializer_list<float> values)
{
    for (float value : values) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

bool maskRendererWithinLimit(std::initializer_list<float> values)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // like a value that is too large. Exactly 1.0e6 and -1.0e6 still pass.
    for (float value : values) {
        if (!(std::fabs(value) <= maskRendererCoordinateLimit))
            return false;
    }
    return true;
}

// Rounds up, so a partly covered pixel at the far edge counts as a whole one: 101 pixels at a
// ratio of 0.5 give 51. Negative offsets move towards zero: -1.5 becomes -1.
int maskRendererCeil(double value)
{
    return int(std::ceil(value));
}

// Twice the area enclosed by the outline, curves flattened.
double maskRendererOutlineArea(const QPainterPath &path)
{
    // Sums the cross products of neighbouring corners. A rectangle of 2 x 1 gives 4, twice its
    // area, and an empty path or points on one line give 0.
    double area = 0.0;
    const QList<QPolygonF> polygons = path.toFillPolygons();
    for (const QPolygonF &polygon : polygons) {
        for (int i = 0; i < polygon.size(); ++i) {
            const QPointF &a = polygon.at(i);
            // The modulo joins the last corner to the first, so a polygon needs no repeated
            // closing point.
            const QPointF &b = polygon.at((i + 1) % polygon.size());
            area += a.x() * b.y() - b.x() * a.y();
        }
    }
    // The sign depends on the direction in which the outline runs, which does not matter here.
    return std::fabs(area);
}

// The radius of the box passes that blur a vector mask over an area of that size; 0 where it is sharp.
double maskRendererVectorRadius(const MaskRenderInfo &mask, QSize size)
{
    // Softness is a percentage; zero, negative and NaN all count as sharp.
    const float softness = mask.vector.softness / 100.0f;
    if (!(softness > 0.0f))
        return 0.0;
    const QRectF &bounds = mask.vector.bounds;
    // The bounds are fractions of the area, and the longer fraction decides which side is
    // measured. With softness 50, bounds of 0.4 x 0.2 and an area of 1000 x 800, the extent is
    // 1000 x 0.4 x 0.5 = 200, which makes the radius a quarter of it, 50.
    const double extent = bounds.width() > bounds.height() ? size.width() * (bounds.width() * softness)
                                                           : size.height() * (bounds.height() * softness);
    const double half = extent / 2.0;
    // Beyond the area's longer side a wider box changes nothing that matters and the window
    // arithmetic would overflow.
    const double radius = qMin(half / 2.0, double(qMax(size.width(), size.height())));
    return std::isfinite(radius) && radius > 0.0 ? radius : 0.0;
}

} // namespace

// The id is made once and names this renderer's buffer in the memory manager, so each render call
// asks for the same entry and the result of the previous call does not outlive the next one.
MaskRenderer::MaskRenderer(const std::shared_ptr<RenderContext> &context)
    : m_context(context)
    , m_id(QUuid::createUuid())
{
}

// Needs a living context for the first load, which holds during a render call because render keeps
// its own reference. The program is kept afterwards, while the kernel is asked for anew each time.
CLKernel *MaskRenderer::kernel(const char *name) const
{
    // Loaded at the first mask drawn: a first picture without masks does not wait for its build.
    if (!m_program)
        m_program = m_context.lock()->programManager()->loadProgram(QStringLiteral("kernels/MaskRenderer"));
    return m_program->createKernel(QLatin1String(name));
}

// Adds the text to the context's messages. Once the context is gone there is nobody to tell, and
// the text is dropped.
void MaskRenderer::reportError(const QString &text)
{
    if (std::shared_ptr<RenderContext> context = m_context.lock())
        context->clContext()->addMessage(QStringLiteral("MaskRenderer: ") + text);
}

// Only forgets the pointer. The buffer belongs to the memory manager, and the next render call
// asks for it again by id.
void MaskRenderer::releaseBuffer()
{
    m_buffer = nullptr;
}

// How many pixels around a pixel the softest vector mask reads, for callers that keep only part of
// an area. The largest radius counts rather than the sum, since each mask is blurred by itself
// before it joins the others. A radius of 50.2 gives 2 x (51 + 1) = 104; without a soft, drawable
// vector mask the result is 0. The size must be that of the whole area, as drawVectorMask uses it
// for the same radius.
int MaskRenderer::reach(const QList<MaskRenderInfo> &masks, QSize size)
{
    // Two box passes along each axis, each reading a pixel beyond the radius.
    double radius = 0.0;
    for (const MaskRenderInfo &mask : masks) {
        if (mask.type == MaskRenderInfo::Vector && mask.vector.drawable)
            radius = qMax(radius, maskRendererVectorRadius(mask, size));
    }
    return radius > 0.0 ? 2 * (int(std::ceil(radius)) + 1) : 0;
}

// Returns null when the context is gone, the area is empty or too large, or the buffer cannot be
// allocated. A single mask that cannot be drawn does not end the call. An empty held rectangle
// means the buffer covers the whole padded area; otherwise it covers just that part, and the
// geometry below is shifted to match.
CLBuffer *MaskRenderer::render(QSize baseSize, QSize fullSize, const QList<MaskRenderInfo> &masks, CLImage *source,
                               QPoint offsetA, QPoint offsetB, float renderScale, QSizeF *ratioA, QSizeF *ratioB,
                               int workingProfile, const QRect &held, QPoint sourceHeld)
{
    std::shared_ptr<RenderContext> context = m_context.lock();
    if (!context)
        return nullptr;

    // The second ratio turns sizes into buffer pixels, and the first one belongs to the source
    // image. A missing ratio counts as 1.
    const QSizeF a = ratioA ? *ratioA : QSizeF(1.0, 1.0);
    const QSizeF b = ratioB ? *ratioB : QSizeF(1.0, 1.0);
    const double wholeWidth = std::ceil(double(fullSize.width()) * b.width());
    const double wholeHeight = std::ceil(double(fullSize.height()) * b.height());
    const double width = held.isEmpty() ? wholeWidth : double(held.width());
    const double height = held.isEmpty() ? wholeHeight : double(held.height());
    // At two bytes a pixel, half of INT_MAX pixels keeps the byte count within an int. The negated
    // form also refuses NaN, and since both sides are at least 1, neither can exceed what the
    // conversion to int below holds.
    if (!(width >= 1.0 && height >= 1.0 && width * height <= double(INT_MAX) / 2.0)) {
        reportError(QStringLiteral("Cannot draw masks on an area of %1 x %2 pixels").arg(width).arg(height));
        return nullptr;
    }

    Frame frame;
    frame.size = QSize(int(width), int(height));
    frame.whole = QSize(int(wholeWidth), int(wholeHeight));
    frame.origin = held.isEmpty() ? QPoint() : held.topLeft();
    // The layer's own pixels inside the padded area: their size, and their distance from its left
    // and bottom edges. The vertical offset counts from the bottom, which is why the draw methods
    // that work from the top convert it.
    frame.base = QSize(maskRendererCeil(baseSize.width() * b.width()), maskRendererCeil(baseSize.height() * b.height()));
    frame.offset = QPoint(maskRendererCeil(b.width() * offsetA.x()), maskRendererCeil(b.height() * offsetA.y()));
    // Steps in the source for one step in the buffer. With ratios of 1 and 0.5 it is 2, so ten
    // buffer pixels span twenty source pixels.
    frame.ratio = QSizeF(a.width() / b.width(), a.height() / b.height());
    // The source's pixel under a buffer pixel, from the parts each holds (held areas come at the
    // images' own resolution, where the ratio is one).
    frame.delta = offsetA - offsetB + sourceHeld -
                  QPoint(qRound(frame.origin.x() * frame.ratio.width()), qRound(frame.origin.y() * frame.ratio.height()));
    frame.ratioB = b;
    frame.renderScale = renderScale;
    frame.source = source;
    frame.workingProfile = workingProfile;

    CLBuffer *buffer = context->memoryManager()->buffer(m_id, size_t(width * height) * sizeof(quint16));
    buffer->setKernelAccess(CLKernelAccess_ReadWrite);
    buffer->setHostAccess(CLHostAccess_None);
    m_buffer = buffer;
    frame.buffer = buffer;
    // An empty list hides nothing.
    const quint16 start = masks.isEmpty() ? 0xFFFF : 0;
    buffer->fill(&start, sizeof(start));
    if (!buffer->hasBuffer())
        return nullptr;

    // Runs backwards so that the first mask of the list is drawn last, over what the others left.
    // Of three masks, index 2 is drawn first, then 1, then 0.
    for (int i = masks.size() - 1; i >= 0; --i) {
        const MaskRenderInfo &mask = masks.at(i);
        switch (mask.type) {
        case MaskRenderInfo::Area: drawArea(frame, mask); break;
        case MaskRenderInfo::Gradient: drawLinearGradient(frame, mask); break;
        case MaskRenderInfo::Color: drawColorSelection(frame, mask); break;
        case MaskRenderInfo::Luminance: drawLuminance(frame, mask); break;
        case MaskRenderInfo::Vector: drawVectorMask(frame, mask); break;
        case MaskRenderInfo::Alpha: drawAlpha(frame, mask); break;
        default: LOG_WARNING("mask") << QStringLiteral("Could not draw unknown mask type") << mask.type; break;
        }
    }

    // Commands queued later wait for the mask kernels, so the caller can hand the buffer to its
    // own kernels without waiting on the host.
    context->clContext()->enqueueBarrier();
    return buffer;
}

// Stands in for a mask that has nothing to draw. In modes 1 and 2 the buffer keeps what the
// earlier masks left. In other modes it becomes fully visible, replacing their result; otherwise a
// list with just this mask would stay at its start value of 0.
void MaskRenderer::drawUnfinished(const Frame &frame, const MaskRenderInfo &mask)
{
    if (mask.mode == 1 || mask.mode == 2)
        return;
    const quint16 visible = 0xFFFF;
    frame.buffer->fill(&visible, sizeof(visible));
}

// For masks whose settings or input make drawing impossible: the reason is reported, and the
// remaining masks are still drawn afterwards.
void MaskRenderer::leaveOut(const Frame &frame, const MaskRenderInfo &mask, const QString &reason)
{
    reportError(reason);
    drawUnfinished(frame, mask);
}

// Positions are measured from the centre of the buffer in half pixels, with y pointing up, so
// differences between centres appear doubled here.
void MaskRenderer::drawArea(const Frame &frame, const MaskRenderInfo &mask)
{
    const MaskRenderInfo::AreaBlock &area = mask.area;
    // Twice the distance between the layer's centre and the area's centre, rounded to whole pixels
    // first. A layer 800 wide at offset 150 in an area 1000 wide has its centre at 550, 50 pixels
    // right of 500, and gives 100.
    const int ox = 2 * qRound((2 * frame.offset.x() + frame.base.width() - frame.whole.width()) * 0.5);
    const int oy = 2 * qRound((2 * frame.offset.y() + frame.base.height() - frame.whole.height()) * 0.5);
    // The kernel centres the shape on the buffer: a buffer that is part of the area has its centre
    // elsewhere.
    const int shiftX = frame.whole.width() - frame.size.width() - 2 * frame.origin.x();
    // The held part's origin counts from the bottom like the offset. In the horizontal case, a
    // part 400 wide at 100 in an area of 1000 has its centre at 300 instead of 500, and the shift
    // is 1000 - 400 - 200 = 400, twice those 200 pixels.
    const int shiftY = frame.whole.height() - frame.size.height() - 2 * frame.origin.y();
    const float cx = float(frame.ratioB.width()) * area.center[0] * frame.renderScale + float(ox) - 1.0f + float(shiftX);
    const float cy = float(frame.ratioB.height()) * area.center[1] * frame.renderScale + float(oy) - 1.0f + float(shiftY);
    const float ex = float(frame.ratioB.width()) * area.size[0] * frame.renderScale;
    const float ey = float(frame.ratioB.height()) * area.size[1] * frame.renderScale;
    // Tested after scaling, so a finite setting whose product overflowed is left out as well.
    if (!maskRendererFinite({cx, cy, ex, ey, area.rotation, area.curvature, area.softness, area.opacity})) {
        leaveOut(frame, mask, QStringLiteral("Could not draw area mask: its geometry is not a finite number"));
        return;
    }
    // Shrunk to nothing the shape covers nothing, as it does on its way there.
    if (!(ex > 0.0f && ey > 0.0f))
        reportError(QStringLiteral("Area mask has no width or height"));
    // Values read from a file are not limited like the editor's; beyond these a soft edge divides by zero.
    const float softness = qBound(0.0f, area.softness, 10.0f);
    // The finite check above has to come first, because clamping would not reliably remove NaN.
    const float curvature = qBound(0.0f, area.curvature, 1.0f);
    QMatrix4x4 rotation;
    rotation.rotate(area.rotation, 0.0f, 0.0f, 1.0f);

    CLKernel *draw = kernel("DrawArea");
    draw->setArg(0, frame.buffer->buffer());
    draw->setArg(1, frame.size);
    draw->setArg(2, area.inverted);
    draw->setArg(3, curvature);
    draw->setArg(4, softness);
    draw->setArg(5, QVector2D(cx, cy));
    draw->setArg(6, QVector2D(ex, ey));
    draw->setArg(7, rotation);
    draw->setArg(8, int(mask.mode));
    // Opacity is stored as a percentage: 80 reaches the kernel as 0.8.
    draw->setArg(9, area.opacity * 0.01f);
    draw->run(frame.size);
}

// The points come as fractions of the layer and leave as fractions of the buffer, y running from
// the top in both. They may lie outside 0 to 1 when the gradient starts or ends beyond the edge.
void MaskRenderer::drawLinearGradient(const Frame &frame, const MaskRenderInfo &mask)
{
    const MaskRenderInfo::GradientBlock &gradient = mask.gradient;
    if (!maskRendererWithinLimit({gradient.start[0], gradient.start[1], gradient.end[0], gradient.end[1]})) {
        leaveOut(frame, mask, QStringLiteral("Could not draw gradient mask: its points lie too far outside the layer"));
        return;
    }
    const float width = float(frame.whole.width());
    const float height = float(frame.whole.height());
    // Minus the number of padding rows above the layer. With offset 50, a layer 400 high and an
    // area 500 high it is -50, so a point halfway down the layer lands at (200 + 50) / 500 = 0.5.
    const float dy = float(frame.offset.y() + frame.base.height() - frame.whole.height());
    // Horizontally, a start of 0.25 on a layer 800 wide at offset 100 in an area 1000 wide becomes
    // (100 + 200) / 1000 = 0.3.
    QVector2D start((float(frame.offset.x()) + float(frame.base.width()) * gradient.start[0]) / width,
                    (gradient.start[1] * float(frame.base.height()) - dy) / height);
    QVector2D end((float(frame.offset.x()) + float(frame.base.width()) * gradient.end[0]) / width,
                  (gradient.end[1] * float(frame.base.height()) - dy) / height);
    // The gradient's direction in pixels before the buffer's ratio is applied, so the test below
    // does not depend on the stored resolution.
    const QVector2D direction((end.x() - start.x()) * width / float(frame.ratioB.width()),
                              (end.y() - start.y()) * height / float(frame.ratioB.height()));
    // This is the squared length, which is enough to tell whether the points differ. At zero the
    // gradient would have no direction.
    const float length = QVector2D::dotProduct(direction, direction);
    if (!(length > 0.0f) || !std::isfinite(length)) {
        leaveOut(frame, mask, QStringLiteral("Could not draw gradient mask: its start and end points coincide"));
        return;
    }
    if (frame.size != frame.whole) {
        // The points as fractions of the buffer, which is part of the area (its rows run from the top
        // in these fractions).
        const QVector2D shift(float(frame.origin.x()),
                              float(frame.whole.height() - frame.origin.y() - frame.size.height()));
        const QVector2D whole(width, height);
        const QVector2D size(float(frame.size.width()), float(frame.size.height()));
        // Back to pixels of the whole area, moved to the part's corner and divided by the part's
        // size. The 0.3 of an area 1000 wide becomes (300 - 100) / 400 = 0.5 in a part 400 wide
        // that starts at 100.
        start = (start * whole - shift) / size;
        end = (end * whole - shift) / size;
    }

    CLKernel *draw = kernel("DrawLinearGradient");
    draw->setArg(0, frame.buffer->buffer());
    draw->setArg(1, frame.size);
    draw->setArg(2, gradient.inverted);
    draw->setArg(3, start);
    draw->setArg(4, end);
    draw->setArg(5, frame.ratioB);
    draw->setArg(6, int(mask.mode));
    draw->run(frame.size);
}

// Selects by the colours of the source image, so without one the mask is left out. Unlike the
// percentages of the luminance mask, the settings go to the kernel as they are.
void MaskRenderer::drawColorSelection(const Frame &frame, const MaskRenderInfo &mask)
{
    const MaskRenderInfo::ColorBlock &color = mask.color;
    if (!frame.source) {
        leaveOut(frame, mask, QStringLiteral("Could not draw colour mask: there is no image to select from"));
        return;
    }
    if (!maskRendererFinite({color.hue, color.hueSpan, color.minSaturation, color.maxSaturation,
                             color.protectSkintones, color.protectGreys, color.protectBlackWhite, color.softness})) {
        leaveOut(frame, mask, QStringLiteral("Could not draw colour mask: a setting is not a finite number"));
        return;
    }
    CLKernel *draw = kernel("DrawColorSelection");
    draw->setArg(0, frame.buffer->buffer());
    draw->setArg(1, frame.source->image(0));
    draw->setArg(2, frame.size);
    draw->setArg(3, color.inverted);
    draw->setArg(4, QVector4D(color.hue, color.hueSpan, color.minSaturation, color.maxSaturation));
    draw->setArg(5, color.softness);
    draw->setArg(6, color.protectSkintones);
    draw->setArg(7, color.protectGreys);
    draw->setArg(8, color.protectBlackWhite);
    // The kernel only learns whether the working profile is 0 or not.
    draw->setArg(9, frame.workingProfile != 0 ? 1 : 0);
    // The offset and ratio lead from a buffer pixel to the source pixel it is judged by; the two
    // images may differ in padding, held part and resolution.
    draw->setArg(10, frame.delta.x(), frame.delta.y());
    draw->setArg(11, frame.ratio);
    draw->setArg(12, int(mask.mode));
    draw->run(frame.size);
}

// Works from the source image like the colour selection. Range and softness are percentages and
// get divided by 100, while the tone is passed on unchanged.
void MaskRenderer::drawLuminance(const Frame &frame, const MaskRenderInfo &mask)
{
    const MaskRenderInfo::LuminanceBlock &luminance = mask.luminance;
    if (!frame.source) {
        leaveOut(frame, mask, QStringLiteral("Could not draw luminance mask: there is no image to select from"));
        return;
    }
    if (!maskRendererFinite({luminance.tone, luminance.range, luminance.softness})) {
        leaveOut(frame, mask, QStringLiteral("Could not draw luminance mask: a setting is not a finite number"));
        return;
    }
    CLKernel *draw = kernel("DrawLuminance");
    draw->setArg(0, frame.buffer->buffer());
    draw->setArg(1, frame.source->image(0));
    draw->setArg(2, frame.size);
    draw->setArg(3, luminance.inverted);
    draw->setArg(4, luminance.tone);
    draw->setArg(5, luminance.range / 100.0f);
    draw->setArg(6, luminance.softness / 100.0f);
    draw->setArg(7, frame.delta.x(), frame.delta.y());
    draw->setArg(8, frame.ratio);
    draw->setArg(9, int(mask.mode));
    draw->run(frame.size);
}

// Takes its coverage from the source image; with no numeric settings to check, a missing source is
// the one reason to leave it out.
void MaskRenderer::drawAlpha(const Frame &frame, const MaskRenderInfo &mask)
{
    if (!frame.source) {
        leaveOut(frame, mask, QStringLiteral("Could not draw alpha mask: there is no image to take it from"));
        return;
    }
    CLKernel *draw = kernel("DrawAlpha");
    draw->setArg(0, frame.buffer->buffer());
    draw->setArg(1, frame.source->image(0));
    draw->setArg(2, frame.size);
    draw->setArg(3, mask.alpha.inverted);
    draw->setArg(4, frame.workingProfile != 0 ? 1 : 0);
    draw->setArg(5, frame.delta.x(), frame.delta.y());
    draw->setArg(6, frame.ratio);
    draw->setArg(7, int(mask.mode));
    draw->run(frame.size);
}

// The outline is painted as 8-bit coverage on the CPU, then a kernel turns it into a float image
// with inversion and opacity applied. Blurring comes after that, and the mode is applied last,
// when the finished mask meets the buffer. A mask marked as not drawable is passed over without a
// message.
void MaskRenderer::drawVectorMask(const Frame &frame, const MaskRenderInfo &mask)
{
    std::shared_ptr<RenderContext> context = m_context.lock();
    const MaskRenderInfo::VectorBlock &vector = mask.vector;
    if (!vector.drawable) {
        drawUnfinished(frame, mask);
        return;
    }

    // The box around all control points also encloses the curves, so it serves for the check
    // without evaluating them.
    const QRectF outline = vector.path.controlPointRect();
    if (!maskRendererFinite({float(outline.left()), float(outline.top()), float(outline.width()),
                             float(outline.height()), vector.softness, vector.opacity})) {
        leaveOut(frame, mask, QStringLiteral("Could not draw vector mask: its outline is not made of finite numbers"));
        return;
    }
    // Fewer than three points, or all on one line: the shape is drawn as what it is, empty.
    if (maskRendererOutlineArea(vector.path) <= 0.0)
        reportError(QStringLiteral("Vector mask outline encloses no area"));

    const float scaleX = float(frame.ratioB.width()) * frame.renderScale;
    const float scaleY = float(frame.ratioB.height()) * frame.renderScale;
    // Painting starts at the top row while offset and origin count from the bottom, hence the
    // subtraction from the height. For a part 200 high with origin 100, offset 50 and a layer 400
    // high, the shift is 200 - 50 + 100 - 400 = -150: the layer begins 150 rows above the part,
    // and the painter clips what lies outside.
    const QTransform toBuffer(scaleX, 0.0, 0.0, scaleY, frame.offset.x() - frame.origin.x(),
                              frame.size.height() - frame.offset.y() + frame.origin.y() - frame.base.height());
    QImage coverage(frame.size, QImage::Format_Grayscale8);
    // A new QImage has undefined contents, and the painter touches only the pixels of the shape.
    coverage.fill(0);
    {
        // The inner block ends the painter before the image's bytes are read for the upload.
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(toBuffer.map(vector.path));
    }

    CLMemoryManager *cache = context->memoryManager();
    // Rows of a QImage are padded to a multiple of four bytes: 401 pixels take 404 bytes. The
    // padding is uploaded too, so the kernel needs the row length as well as the width.
    const size_t bytes = size_t(coverage.height()) * size_t(coverage.bytesPerLine());
    CLBuffer *upload = cache->buffer(QUuid(), bytes);
    upload->setHostAccess(CLHostAccess_Write);
    upload->setKernelAccess(CLKernelAccess_Read);
    upload->upload(coverage.constBits(), bytes);
    if (!upload->hasBuffer()) {
        cache->release(QUuid());
        return;
    }

    // Single-channel float rather than half: some OpenCL runtimes (PoCL among them) write nothing
    // into single-channel half-float images.
    CLImage work(context->clContext(), context->programManager(), frame.size, CLChannelOrder_R, CLChannelType_Float,
                 CLHostAccess_None, CLKernelAccess_ReadWrite);
    CLKernel *rasterise = kernel("VectorMask");
    rasterise->setArg(0, work.image());
    rasterise->setArg(1, upload->buffer());
    rasterise->setArg(2, coverage.bytesPerLine());
    rasterise->setArg(3, vector.inverted);
    rasterise->setArg(4, coverage.width(), coverage.height());
    rasterise->setArg(5, vector.opacity * 0.01f);
    rasterise->run(frame.size);
    // The blur and the final kernel read this image and must not start before it is written.
    context->clContext()->enqueueBarrier();

    // The radius follows from the whole area, not from the part held, so a mask looks equally soft
    // however much of it is kept.
    const double radius = maskRendererVectorRadius(mask, frame.whole);
    // After a failed blur the image may hold the state between two passes, so it is not added to
    // the buffer.
    if (radius > 0.0 && !blurVectorMask(frame, &work, float(radius)))
        return;

    CLKernel *add = kernel("AddVectorMask");
    add->setArg(0, work.image());
    add->setArg(1, frame.buffer->buffer());
    add->setArg(2, frame.size);
    add->setArg(3, int(mask.mode));
    add->run(frame.size);
    context->clContext()->enqueueBarrier();
}

// Blurs in place with two box passes along each axis, which gives a smoother falloff than one.
// Returns false, with the error reported, when a pass of the sliding window cannot be queued. Both
// branches wait on the host for the passes they queued.
bool MaskRenderer::blurVectorMask(const Frame &frame, CLImage *image, float radius)
{
    std::shared_ptr<RenderContext> context = m_context.lock();
    CLContext *cl = context->clContext();
    CLImage temporary(cl, context->programManager(), frame.size, CLChannelOrder_R, CLChannelType_Float,
                      CLHostAccess_None, CLKernelAccess_ReadWrite);
    // Vertical, horizontal, vertical, horizontal: V -> T -> V -> T -> V.
    const int directions[4] = {1, 0, 1, 0};
    // Each pass reads what the one before wrote. The number of passes must stay even for the
    // result to end up in the caller's image.
    cl_mem inputs[4] = {image->image(), temporary.image(), image->image(), temporary.image()};
    cl_mem outputs[4] = {temporary.image(), image->image(), temporary.image(), image->image()};

    // h = 2 x radius decides between the two kernels.
    if (radius * 2.0f < maskRendererFastBlurFrom) {
        // Reads every pixel of the box, so its cost grows with the radius. A radius of 15.9 still
        // comes here, and 16 goes to the sliding window.
        CLKernel *blur = kernel("BruteForceBoxBlur");
        // Arguments stay set on a kernel between runs, so the loop only changes the images and the
        // direction.
        blur->setArg(2, radius);
        blur->setArg(4, frame.size);
        blur->setArg(5, 1);
        cl_event done = nullptr;
        for (int pass = 0; pass < 4; ++pass) {
            blur->setArg(0, inputs[pass]);
            blur->setArg(1, outputs[pass]);
            blur->setArg(3, directions[pass]);
            blur->run(frame.size);
            // The barrier keeps a pass from reading the image while the previous one still writes
            // it. Only the last one yields an event, which covers all four.
            clEnqueueBarrierWithWaitList(cl->commandQueue(), 0, nullptr, pass == 3 ? &done : nullptr);
        }
        if (done) {
            clWaitForEvents(1, &done);
            clReleaseEvent(done);
        }
        return true;
    }

    CLKernel *blur = kernel("FastBoxBlur");
    // The device's preferred multiple is a starting point for the group size; when the query fails
    // or answers 0, 32 is used.
    size_t preferred = 0;
    if (!blur->kernel() || clGetKernelWorkGroupInfo(blur->kernel(), cl->device(),
                                                    CL_KERNEL_PREFERRED_WORK_GROUP_SIZE_MULTIPLE, sizeof(preferred),
                                                    &preferred, nullptr) != CL_SUCCESS || preferred == 0)
        preferred = 32;
    // A group larger than the kernel's maximum on this device would make the launch fail, so the
    // maximum caps the preferred size.
    size_t maximum = 0;
    if (blur->kernel() && clGetKernelWorkGroupInfo(blur->kernel(), cl->device(), CL_KERNEL_WORK_GROUP_SIZE,
                                                   sizeof(maximum), &maximum, nullptr) == CL_SUCCESS && maximum > 0)
        preferred = qMin(preferred, maximum);
    // The kernel's reductions need a power of two no larger than its local arrays.
    size_t group = 1;
    // Doubles as long as the result fits: a preferred size of 48 gives 32, 128 gives 64, and a
    // maximum of 1 leaves 1.
    while (group * 2 <= qMin(preferred, size_t(maskRendererGroupLimit)))
        group *= 2;

    blur->setArg(2, radius);
    blur->setArg(4, frame.size);
    blur->setArg(5, 1);
    cl_event events[4] = {nullptr, nullptr, nullptr, nullptr};
    bool launched = true;
    for (int pass = 0; pass < 4 && launched; ++pass) {
        blur->setArg(0, inputs[pass]);
        blur->setArg(1, outputs[pass]);
        blur->setArg(3, directions[pass]);
        // One work-group handles one line, a column in vertical passes and a row in horizontal
        // ones. For 1920 x 1080 and a group of 32, the global size is 32 x 1920, then 32 x 1080.
        const size_t lines = size_t(directions[pass] == 1 ? frame.size.width() : frame.size.height());
        const size_t global[2] = {group, lines};
        const size_t local[2] = {group, 1};
        // From the second pass on, each waits for the event of the one before, which takes the
        // place of the barriers in the other branch.
        const cl_int status =
            clEnqueueNDRangeKernel(cl->commandQueue(), blur->kernel(), 2, nullptr, global, local, pass > 0 ? 1 : 0,
                                   pass > 0 ? &events[pass - 1] : nullptr, &events[pass]);
        if (status != CL_SUCCESS) {
            const QString prefix = pass == 0   ? QStringLiteral("Error enqueuing kernel [FastBoxBlur_X]: ")
                                   : pass == 1 ? QStringLiteral("Error enqueuing kernel [FastBoxBlur_Y]: ")
                                               : QStringLiteral("Error enqueuing kernel: ");
            reportError(prefix + CLContext::errorString(status));
            // A failed launch yields no event, and the later passes depend on it, so the loop ends
            // and the cleanup below skips this entry.
            events[pass] = nullptr;
            launched = false;
        }
    }
    // The passes form a chain, so waiting for the last one launched covers those before it. If
    // pass 2 fails, this is pass 1.
    for (int pass = 3; pass >= 0; --pass) {
        if (events[pass]) {
            clWaitForEvents(1, &events[pass]);
            break;
        }
    }
    // Each launch returned an event this method owns, whether or not it was waited for.
    for (cl_event event : events) {
        if (event)
            clReleaseEvent(event);
    }
    return launched;
}
