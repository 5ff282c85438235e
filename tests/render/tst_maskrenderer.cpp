/*
 * Checks the 16-bit output of MaskRenderer against references computed on the CPU in double
 * precision. A test sets up mask objects, turns them into MaskRenderInfo, draws them through
 * render() and gets the buffer back as a MaskField of values from 0 to 1, which compare() holds
 * against a field worked out by the maskTest helpers or in the test itself. Fields run row by row
 * with the bottom row first, while mask points are measured from the top-left corner, so the
 * geometric references flip y. Environment, context and renderer are built once and shared by the
 * tests, and the context's message list is emptied between them because some tests count messages.
 */
#include "plugins/framework/include/SrgbTransfer.h"
#include "tests/render/RenderTestEnvironment.h"
#include "tests/render/opencl/CLTestEnvironment.h"
#include "tests/support/TestSupport.h"

#include "project/masks/AlphaMask.h"
#include "project/masks/AreaMask.h"
#include "project/masks/ColorMask.h"
#include "project/masks/EdgeMask.h"
#include "project/masks/GradientMask.h"
#include "project/masks/LuminanceMask.h"
#include "project/masks/MaskRenderInfo.h"
#include "project/masks/VectorMask.h"
#include "render/CLMemoryManager.h"
#include "render/MaskRenderer.h"
#include "render/RenderContext.h"
#include "render/opencl/CLBuffer.h"
#include "render/opencl/CLImage.h"
#include "render/opencl/CLKernel.h"
#include "render/opencl/CLProgram.h"
#include "render/opencl/CLProgramManager.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtTest/QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>

// Needed so that degenerateMasks_data can hold a whole MaskRenderInfo in a test column and QFETCH
// can take it out again.
Q_DECLARE_METATYPE(MaskRenderInfo)

namespace {

using MaskField = QVector<double>;

// One image pixel in double precision. The colour references encode the channels themselves where
// they need encoded values, so these are the values before encoding.
struct Pixel
{
    double r, g, b, a;
};

// Hermite step from 0 to 1 between the two edges, the building block of the soft references.
// Halfway between the edges it gives 0.25 * (3 - 1) = 0.5.
double maskTestSmoothstep(double edge0, double edge1, double x)
{
    // Equal or crossed edges become a hard step, which avoids a division by zero. Callers rely on
    // it: with softness 0 both edges of a ramp coincide. A value exactly on the edge counts as
    // below it.
    if (edge1 <= edge0)
        return x <= edge0 ? 0.0 : 1.0;
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Reference for laying a mask value m over the value a gathered so far: 1 subtracts, 2 intersects,
// anything else is a union. With a = 0.8 and m = 0.25 the results are 0.6, 0.2 and 0.85.
double maskTestCombine(double a, double m, int mode)
{
    switch (mode) {
    case 1: return a * (1.0 - m);
    case 2: return a * m;
    default: return a + m - a * m;
    }
}

// Textbook HSL of an encoded colour (sector form).
void maskTestHsl(double r, double g, double b, double *h, double *s, double *l)
{
    const double maximum = std::max({r, g, b});
    const double minimum = std::min({r, g, b});
    const double chroma = maximum - minimum;
    *l = (maximum + minimum) / 2.0;
    // Near-greys get hue and saturation 0. Leaving here also protects the divisions below: chroma
    // would be 0, and for pure black or white so would 1 - |2l - 1|.
    if (chroma <= 0.001) {
        *h = *s = 0.0;
        return;
    }
    *s = chroma / (1.0 - std::fabs(2.0 * *l - 1.0));
    // Hue in sixths of the circle: red starts at 0, green at 2, blue at 4. In the red case g - b
    // can be negative, so 6 is added before the modulo: (1, 0, 0.5) gives -0.5 + 6 = 5.5, a hue of
    // about 0.917.
    double sector;
    if (maximum == r)
        sector = std::fmod((g - b) / chroma + 6.0, 6.0);
    else if (maximum == g)
        sector = (b - r) / chroma + 2.0;
    else
        sector = (r - g) / chroma + 4.0;
    *h = sector / 6.0;
}

// Angle of the colour in the U/V plane in half turns, so the result lies between -1 and 1 and one
// degree is 1/180.
double maskTestYuvHue(double r, double g, double b)
{
    const double u = -0.14713 * r - 0.28886 * g + 0.436 * b;
    const double v = 0.615 * r - 0.51499 * g - 0.10001 * b;
    return std::atan2(v, u) / M_PI;
}

// Reference for the colour mask: a product of factors from 0 to 1 for hue, saturation, grey,
// black/white and skin tone protection, inverted last. Hue, saturation and lightness come from the
// encoded colour, the skin tone test from the unencoded one.
double maskTestColorSelection(const Pixel &c, const MaskRenderInfo::ColorBlock &k, int profile)
{
    // Profile 1 uses a curve with a straight part near black, 16x up to 0.001953, and a power
    // above it; other profile values use the sRGB curve. The profile therefore changes the hue and
    // saturation found for the same pixel.
    auto encode = [profile](double x) {
        if (profile == 1)
            return x <= 0.001953 ? 16.0 * x : std::pow(x, 0.55556);
        return SrgbTransfer::encode(x);
    };
    double h, s, l;
    maskTestHsl(encode(c.r), encode(c.g), encode(c.b), &h, &s, &l);
    // Distance from the chosen hue, measured round the circle, placed about 0.5.
    const double centred = h + 0.5 - k.hue - std::floor(h + 0.5 - k.hue);
    // The accepted hues after centring. A span of 0.4 gives 0.3 to 0.7, and with hue 0.3 a pixel
    // of hue 0.95 lands at 1.15 - 1 = 0.15, outside the band although its distance of 0.35 crosses
    // the red end of the circle.
    const double lo = 0.5 - k.hueSpan / 2.0, hi = 0.5 + k.hueSpan / 2.0;
    // Half widths of the hue and saturation bands. Softness scales them into ramps that lie
    // outside the band, so values inside it keep full weight: with half width 0.2 and softness 0.8
    // the lower hue ramp runs from 0.14 to 0.3.
    const double hw = (hi - lo) / 2.0, sw = (k.maxSaturation - k.minSaturation) / 2.0;
    // Lower limits ramp up directly. Upper limits are mirrored with 1 - x so that the same rising
    // step can serve them.
    double m = maskTestSmoothstep(lo - hw * k.softness, lo, centred) *
               maskTestSmoothstep(k.minSaturation - sw * k.softness, k.minSaturation, s) *
               maskTestSmoothstep(1.0 - (hi + hw * k.softness), 1.0 - hi, 1.0 - centred) *
               maskTestSmoothstep(1.0 - (k.maxSaturation + sw * k.softness), 1.0 - k.maxSaturation, 1.0 - s);
    // Lower edge of the protection ramps. Taking the larger of it and the setting keeps the edges
    // in order; with a setting of 0 they coincide and the ramp becomes a hard step at 1/256.
    const double least = 1.0 / 256.0;
    m *= maskTestSmoothstep(least, std::max<double>(k.protectGreys, least), s);
    const double g2 = std::max<double>(k.protectBlackWhite, least);
    // Lightness is faded at both ends. A setting of 0.2 ramps up from 1/256 to 0.2 and down again
    // from 0.8 to 255/256.
    m *= maskTestSmoothstep(least, g2, l) * (1.0 - maskTestSmoothstep(1.0 - g2, 1.0 - least, l));
    // The two hue angles differ by up to 2 half turns, so half the difference is in whole turns.
    // The next step folds it to the shorter way round: angles 0.9 and -0.9 give 0.9 turns, folded
    // to 0.2 half turns.
    const double apartHalf =
        std::fabs(maskTestYuvHue(c.r, c.g, c.b) - maskTestYuvHue(1.0, 0.6941176470588235, 0.5254901960784314)) / 2.0;
    const double apart = 1.0 - std::fabs(2.0 * (apartHalf - std::floor(apartHalf)) - 1.0);
    // Despite its name this is 0 at the reference hue and reaches 1 at 25 degrees away or more. k2
    // is then 0.875 at the reference hue and 0 from 25 degrees on, so a protection of 0.5 scales
    // the selection there by 1 - 0.4375 = 0.5625.
    const double closeness = std::clamp(apart / (25.0 / 180.0), 0.0, 1.0);
    const double k2 = 1.0 - (0.125 + (1.0 - 0.125) * closeness * closeness);
    m *= 1.0 - std::clamp(k2 * k.protectSkintones, 0.0, 1.0);
    return k.inverted ? 1.0 - m : m;
}

// Reference for the luminance mask: full inside a band around the tone, fading to 0 at its outer
// limits. Range and softness are percentages, the tone a fraction.
double maskTestLuminance(const Pixel &c, const MaskRenderInfo::LuminanceBlock &k)
{
    const double y = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    const double t = k.tone, r = k.range / 100.0, soft = k.softness / 100.0;
    // Limits of the band, kept within 0 to 1. For tone 0.4, range 30 and softness 60 they are 0.1
    // and 0.7; the fades take 60 percent of each side, so full selection runs from 0.28 to 0.52.
    const double lo = std::clamp(t - r, 0.0, 1.0), hi = std::clamp(t + r, 0.0, 1.0);
    // v is the unselected part, 0 around the tone and 1 beyond the limits. That is why the
    // inverted mask returns v itself and the normal one its complement.
    const double v = y < t ? 1.0 - maskTestSmoothstep(lo, t - (t - lo) * (1.0 - soft), y)
                           : maskTestSmoothstep(t + (hi - t) * (1.0 - soft), hi, y);
    return k.inverted ? v : 1.0 - v;
}

// One line of a box blur the way each device kernel weighs the window's fractional ends.
QVector<double> maskTestBoxLine(const QVector<double> &line, double radius, bool bruteForce)
{
    const int length = line.size();
    // The window is n whole pixels on either side plus a fraction f at both ends: radius 2.5 gives
    // n = 2 and f = 0.5.
    const int n = int(radius);
    const double f = radius - n;
    // Positions beyond the line repeat its end pixel, so the blur does not darken towards the
    // borders.
    auto at = [&](int i) { return line.at(std::clamp(i, 0, length - 1)); };
    // Reads between pixels, with pixel i centred at i + 0.5. Position 3.0 therefore gives the mean
    // of pixels 2 and 3.
    auto linear = [&](double position) {
        const double index = position - 0.5;
        const int below = int(std::floor(index));
        const double t = index - below;
        return at(below) * (1.0 - t) + at(below + 1) * t;
    };
    QVector<double> out(length);
    for (int i = 0; i < length; ++i) {
        double sum = 0.0;
        for (int k = -n; k <= n; ++k)
            sum += at(i + k);
        // The two ways differ only in what the fraction f weighs. For radius 2.5 the first reads
        // halfway between pixels i - 3 and i - 2 and likewise on the right, the second takes
        // pixels i - 3 and i + 3 themselves.
        if (bruteForce)
            sum += f * (linear(i + 0.5 - radius) + linear(i + 0.5 + radius));
        else
            sum += f * (at(i - n - 1) + at(i + n + 1));
        // The divisor equals the sum of the weights, 5 + 1 = 6 for radius 2.5, so a constant line
        // stays unchanged.
        out[i] = sum / (2.0 * n + 1.0 + 2.0 * f);
    }
    return out;
}

// Vertical, horizontal, vertical, horizontal; field rows bottom-up.
MaskField maskTestBlur(MaskField field, QSize size, double radius)
{
    // Windows narrower than 32 pixels use the interpolated ends, wider ones the whole end pixels.
    // The limit has to agree with the renderer's choice, since the two give slightly different
    // values for fractional radii.
    const bool bruteForce = radius * 2.0 < 32.0;
    for (int pass = 0; pass < 4; ++pass) {
        const bool vertical = pass % 2 == 0;
        const int lines = vertical ? size.width() : size.height();
        const int length = vertical ? size.height() : size.width();
        for (int line = 0; line < lines; ++line) {
            QVector<double> values(length);
            for (int i = 0; i < length; ++i)
                values[i] = vertical ? field[i * size.width() + line] : field[line * size.width() + i];
            values = maskTestBoxLine(values, radius, bruteForce);
            for (int i = 0; i < length; ++i)
                (vertical ? field[i * size.width() + line] : field[line * size.width() + i]) = values[i];
        }
    }
    return field;
}

// Builds corner points joined by straight lines; both handles stay at zero.
QList<ProjectVectorMaskPoint> maskTestPoints(const QVector<QPointF> &positions)
{
    QList<ProjectVectorMaskPoint> points;
    for (const QPointF &position : positions)
        points.append(ProjectVectorMaskPoint(ProjectVectorMaskPoint::Straight, position, QPointF(), QPointF()));
    return points;
}

// A circle of the given radius (pixels) about the surface's centre from four Bezier curves.
QList<ProjectVectorMaskPoint> maskTestCircle(QSize surface, double radius)
{
    // The usual factor for approximating a quarter circle with a cubic curve. Positions are
    // fractions of the surface, but the handles are given in pixels, so only rx and ry are divided
    // by its size.
    const double handle = radius * 0.5522847498;
    const QPointF c(0.5, 0.5);
    const double rx = radius / surface.width(), ry = radius / surface.height();
    QList<ProjectVectorMaskPoint> points;
    points << ProjectVectorMaskPoint(ProjectVectorMaskPoint::Mirrored, c + QPointF(rx, 0), QPointF(0, handle),
                                     QPointF(0, -handle))
           << ProjectVectorMaskPoint(ProjectVectorMaskPoint::Mirrored, c + QPointF(0, ry), QPointF(-handle, 0),
                                     QPointF(handle, 0))
           << ProjectVectorMaskPoint(ProjectVectorMaskPoint::Mirrored, c + QPointF(-rx, 0), QPointF(0, -handle),
                                     QPointF(0, handle))
           << ProjectVectorMaskPoint(ProjectVectorMaskPoint::Mirrored, c + QPointF(0, -ry), QPointF(handle, 0),
                                     QPointF(-handle, 0));
    return points;
}

// Works on a copy, so one renderInfo result can be drawn under several modes.
MaskRenderInfo maskTestWithMode(MaskRenderInfo info, int mode)
{
    info.mode = mode;
    return info;
}

} // namespace

// Holds the shared OpenCL objects and the test slots. A slot with a matching _data slot runs once
// per row, and Qt Test calls init() before each of those runs.
class TestMaskRenderer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void emptyListShowsEverything();
    void gradientRampAtTheEdges();
    void gradients_data();
    void gradients();
    void areas_data();
    void areas();
    void imageMasks_data();
    void imageMasks();
    void vectorMasks_data();
    void vectorMasks();
    void combinations_data();
    void combinations();
    void edgeMaskIsNotDrawn();
    void degenerateMasks_data();
    void degenerateMasks();
    void emptyAreaGivesNoBuffer();

private:
    // Draws the masks and returns one value per pixel from 0 to 1, or an empty field when the
    // renderer gives no buffer. The tests of masks that read pixels pass a source image.
    MaskField render(QSize size, const QList<MaskRenderInfo> &masks, CLImage *source = nullptr,
                     int workingProfile = 0);
    void writeImage(CLImage *image, const QVector<Pixel> &pixels);
    // Entries set in skip are not compared; an empty skip compares the whole field. A failed check
    // returns from this helper only, so the calling test goes on with its next statement.
    static void compare(const MaskField &actual, const MaskField &expected, QSize size, double tolerance,
                        const QVector<bool> &skip = QVector<bool>());

    std::unique_ptr<RenderTestEnvironment> m_environment;
    std::shared_ptr<RenderContext> m_context;
    std::unique_ptr<MaskRenderer> m_renderer;
};

// Stops at an environment error before the context is used. Loading the mask program here makes a
// build failure show up once, ahead of the drawing tests.
void TestMaskRenderer::initTestCase()
{
    m_environment = std::make_unique<RenderTestEnvironment>();
    QVERIFY2(m_environment->error().isEmpty(), qPrintable(m_environment->error()));
    m_context = m_environment->context;
    m_renderer = std::make_unique<MaskRenderer>(m_context);
    QVERIFY(m_context->programManager()->loadProgram(QStringLiteral("kernels/MaskRenderer"))->isValid());
}

// Releases in the reverse order of creation: the renderer works on the context, which came from
// the environment.
void TestMaskRenderer::cleanupTestCase()
{
    m_renderer.reset();
    m_context.reset();
    m_environment.reset();
}

// Discards messages left by an earlier run, such as those of the later renders in degenerateMasks,
// which that test does not collect. Without this the checks for exactly one message or none could
// count foreign ones.
void TestMaskRenderer::init()
{
    m_context->clContext()->takeMessages();
}

// The mask buffer has no host access: it is copied into one that has.
MaskField TestMaskRenderer::render(QSize size, const QList<MaskRenderInfo> &masks, CLImage *source,
                                   int workingProfile)
{
    // The tests draw at full scale with no offset, so requested size and surface size are the
    // same.
    QSizeF ratio(1.0, 1.0);
    CLBuffer *buffer =
        m_renderer->render(size, size, masks, source, QPoint(), QPoint(), 1.0f, &ratio, &ratio, workingProfile);
    if (!buffer)
        return MaskField();
    const size_t bytes = buffer->size();
    cl_int status = CL_SUCCESS;
    cl_mem readable = clCreateBuffer(m_context->clContext()->context(), CL_MEM_READ_WRITE, bytes, nullptr, &status);
    cl_command_queue queue = m_context->clContext()->commandQueue();
    // No event ties the copy to the read. The blocking read relies on the queue running commands
    // in order, and after it returns the temporary buffer can be released.
    clEnqueueCopyBuffer(queue, buffer->buffer(), readable, 0, 0, bytes, 0, nullptr, nullptr);
    // Two bytes per pixel; 65535 stands for fully visible and becomes exactly 1.0 below, which
    // lets some tests compare with tolerance 0.
    QVector<quint16> values(int(bytes / 2));
    clEnqueueReadBuffer(queue, readable, CL_TRUE, 0, bytes, values.data(), 0, nullptr, nullptr);
    clReleaseMemObject(readable);
    MaskField field;
    for (quint16 value : values)
        field.append(value / 65535.0);
    return field;
}

// Fills the image through a kernel from four floats per pixel, in the order of the list.
// imageMasks relies on that order matching the order of the mask buffer.
void TestMaskRenderer::writeImage(CLImage *image, const QVector<Pixel> &pixels)
{
    QVector<float> values;
    for (const Pixel &c : pixels)
        values << float(c.r) << float(c.g) << float(c.b) << float(c.a);
    CLBuffer buffer(m_context->clContext(), 0, CLHostAccess_Write, CLKernelAccess_Read);
    buffer.upload(values.constData(), size_t(values.size()) * sizeof(float));
    CLKernel *kernel = m_context->programManager()
                           ->loadProgram(QStringLiteral("tests/Arithmetic"))
                           ->createKernel(QStringLiteral("BufferToImage"));
    kernel->setArg(0, buffer.buffer());
    kernel->setArg(1, image->image());
    kernel->setArg(2, image->size());
    kernel->run(image->size());
    // Waits for the kernel before the local buffer goes out of scope, and ensures the image is
    // complete before it is used as a source.
    clFinish(m_context->clContext()->commandQueue());
}

void TestMaskRenderer::compare(const MaskField &actual, const MaskField &expected, QSize size, double tolerance,
                               const QVector<bool> &skip)
{
    // Checked first because the loop indexes expected and skip with the positions of actual.
    QCOMPARE(actual.size(), size.width() * size.height());
    // Only the largest deviation is reported. Its index is turned back into coordinates: with a
    // width of 48, index 100 is column 4 in row 2 from the bottom.
    int worst = -1;
    double largest = 0.0;
    for (int i = 0; i < actual.size(); ++i) {
        if (!skip.isEmpty() && skip.at(i))
            continue;
        const double difference = std::fabs(actual.at(i) - expected.at(i));
        if (difference > largest) {
            largest = difference;
            worst = i;
        }
    }
    if (largest > tolerance) {
        QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) from the bottom: expected %3, got %4")
                             .arg(worst % size.width())
                             .arg(worst / size.width())
                             .arg(expected.at(worst))
                             .arg(actual.at(worst))));
    }
}

void TestMaskRenderer::emptyListShowsEverything()
{
    // With no masks the layer must be shown completely, so 20 * 10 = 200 pixels are exactly 1.
    const MaskField field = render(QSize(20, 10), {});
    compare(field, MaskField(200, 1.0), QSize(20, 10), 0.0);
}

// From (0, 0) to (0, 1), drawn over zeros: the bottom row is fully visible, the top row holds the
// first step of the cosine ease, truncated to 16 bits.
void TestMaskRenderer::gradientRampAtTheEdges()
{
    const QSize size(8, 20);
    Project::Masks::GradientMask gradient;
    gradient.setStartPoint(QPointF(0, 0));
    gradient.setEndPoint(QPointF(0, 1));
    const MaskField field = render(size, {gradient.renderInfo(size.width(), size.height())});
    QCOMPARE(field.size(), size.width() * size.height());
    // The top row lies one pixel along a ramp of 20: (1 - cos(pi / 20)) / 2 is about 0.006156, or
    // 403.4 of 65535, cut to 403. The tolerance below allows one step of 16 bits either way.
    const double top = std::floor((1.0 - std::cos(M_PI / size.height())) / 2.0 * 65535.0) / 65535.0;
    for (int x = 0; x < size.width(); ++x) {
        QCOMPARE(field.at(x), 1.0);
        QVERIFY(std::fabs(field.at((size.height() - 1) * size.width() + x) - top) <= 1.5 / 65535.0);
    }
}

// Points are fractions of the surface from the top-left corner. The last row starts outside it, so
// the drawn part begins somewhere along the ramp.
void TestMaskRenderer::gradients_data()
{
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("end");
    QTest::newRow("top to bottom") << QPointF(0.5, 0.0) << QPointF(0.5, 1.0);
    QTest::newRow("diagonal") << QPointF(0.1, 0.2) << QPointF(0.9, 0.7);
    QTest::newRow("right to left, partly outside") << QPointF(1.3, 0.5) << QPointF(0.2, 0.4);
}

// The ramp follows the projection of each pixel onto the line from start to end, measured in
// pixels, eased by a cosine.
void TestMaskRenderer::gradients()
{
    QFETCH(QPointF, start);
    QFETCH(QPointF, end);
    const QSize size(48, 32);
    Project::Masks::GradientMask gradient;
    gradient.setStartPoint(start);
    gradient.setEndPoint(end);
    const MaskField field = render(size, {gradient.renderInfo(size.width(), size.height())});

    MaskField expected;
    // Converted to pixels before projecting, since the surface is not square and a projection in
    // fractions would tilt the ramp.
    const double dx = (end.x() - start.x()) * size.width(), dy = (end.y() - start.y()) * size.height();
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The pixel's position from the top-left corner, as the mask's points are given.
            const double px = x - start.x() * size.width();
            // Row 0 of the field is the bottom, hence the flip. For the top-to-bottom row, y = 16
            // gives 16 of 32 pixels, so v = 0.5 and the eased value is 0.5 as well.
            const double py = (size.height() - y) - start.y() * size.height();
            const double v = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            expected.append((1.0 - std::cos(M_PI * v)) / 2.0);
        }
    }
    compare(field, expected, size, 0.001);
}

// Centre and extent are fractions of the surface, rotation is in degrees and opacity in percent.
// Curvature 0 is a rectangle and 1 an ellipse; the hard rows must use one of these two, because
// the point-in-shape test knows no shape between them.
void TestMaskRenderer::areas_data()
{
    QTest::addColumn<QPointF>("center");
    QTest::addColumn<QSizeF>("extent");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<double>("curvature");
    QTest::addColumn<double>("softness");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<bool>("inverted");

    QTest::newRow("rectangle") << QPointF(0.4, 0.6) << QSizeF(0.5, 0.4) << 0.0 << 0.0 << 0.0 << 100.0 << false;
    QTest::newRow("rotated rectangle") << QPointF(0.5, 0.5) << QSizeF(0.6, 0.3) << 30.0 << 0.0 << 0.0 << 100.0
                                       << false;
    QTest::newRow("ellipse") << QPointF(0.55, 0.45) << QSizeF(0.7, 0.6) << 0.0 << 1.0 << 0.0 << 100.0 << false;
    QTest::newRow("inverted, rotated, half opacity")
        << QPointF(0.5, 0.5) << QSizeF(0.5, 0.5) << 45.0 << 0.0 << 0.0 << 50.0 << true;
    QTest::newRow("soft rounded rotated") << QPointF(0.5, 0.4) << QSizeF(0.5, 0.5) << 20.0 << 0.4 << 0.6 << 100.0
                                          << false;
}

// Hard shapes against point-in-shape tests at pixel centres (pixels within one pixel of the
// outline left out); soft ones against the falloff written out in double precision.
void TestMaskRenderer::areas()
{
    QFETCH(QPointF, center);
    QFETCH(QSizeF, extent);
    QFETCH(double, rotation);
    QFETCH(double, curvature);
    QFETCH(double, softness);
    QFETCH(double, opacity);
    QFETCH(bool, inverted);

    const QSize size(48, 32);
    Project::Masks::AreaMask area;
    area.setCenter(center);
    area.setSize(extent);
    area.setRotation(rotation);
    area.setCurvature(curvature);
    area.setSoftness(softness);
    area.setOpacity(opacity);
    area.setInverted(inverted);
    const MaskField field = render(size, {area.renderInfo(size.width(), size.height())});

    const double ex = extent.width() * size.width(), ey = extent.height() * size.height();
    const double angle = qDegreesToRadians(rotation);
    // Coverage (1 inside) of a point given in the shape's own turned frame, normalised to its half extent.
    auto inside = [&](double u, double v, double margin) {
        if (curvature >= 1.0) {
            const double d = std::hypot(u, v);
            return d < 1.0 - margin ? 1 : (d > 1.0 + margin ? 0 : -1);
        }
        const double d = std::max(std::fabs(u), std::fabs(v));
        return d < 1.0 - margin ? 1 : (d > 1.0 + margin ? 0 : -1);
    };
    MaskField expected;
    QVector<bool> skip;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Offset of the pixel centre from the shape's centre with y upwards. Turning it by the
            // positive angle undoes the shape's own turn, so a positive rotation is clockwise on
            // screen.
            const double dx = x + 0.5 - center.x() * size.width();
            const double dy = y + 0.5 - (1.0 - center.y()) * size.height();
            const double rx = dx * std::cos(angle) - dy * std::sin(angle);
            const double ry = dx * std::sin(angle) + dy * std::cos(angle);
            double m;
            if (softness > 0.0) {
                // Softness grows the shape outwards: positions are normalised to an extent
                // enlarged by 1 + softness, so 1 is the place where the mask reaches 0.
                const double px = std::fabs(2.0 * rx / (ex * (1.0 + softness)));
                const double py = std::fabs(2.0 * ry / (ey * (1.0 + softness)));
                // Half size of the flat core from which distances are measured, which rounds the
                // corners. Curvature 0.4 and softness 0.6 give 0.6 / 1.6 = 0.375.
                const double inner = (1.0 - curvature) / (1.0 + softness);
                if (px < inner && py < inner) {
                    m = 1.0;
                } else {
                    const double d = std::hypot(px - std::min(inner, px), py - std::min(inner, py));
                    // For the same row lo is 0.625 - 0.375 = 0.25 and hi is 0.625. Along an axis
                    // the fade thus starts at 0.375 + 0.25 = 0.625, the edge of the unenlarged
                    // shape, and ends at 0.375 + 0.625 = 1.
                    const double lo = 1.0 / (1.0 + softness) - inner;
                    const double hi = 1.0 - 1.0 / (1.0 + softness) + lo;
                    m = 1.0 - maskTestSmoothstep(lo, hi, d);
                }
                skip.append(false);
            } else {
                // The margin is one pixel in normalised units, taken from the shorter side so that
                // it covers at least a pixel along both axes. For 24 by 12.8 pixels it is 2 /
                // 12.8, about 0.156.
                const int state = inside(2.0 * rx / ex, 2.0 * ry / ey, 2.0 / std::min(ex, ey));
                skip.append(state < 0);
                m = state > 0 ? 1.0 : 0.0;
            }
            // Inversion comes before opacity: the inverted row at 50 percent has 0 inside and 0.5
            // outside, not 1 and 0.5.
            if (inverted)
                m = 1.0 - m;
            expected.append(m * opacity / 100.0);
        }
    }
    compare(field, expected, size, 0.002, skip);
}

void TestMaskRenderer::imageMasks_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("profile");
    QTest::addColumn<bool>("inverted");

    QTest::newRow("luminance") << int(MaskRenderInfo::Luminance) << 0 << false;
    QTest::newRow("luminance inverted") << int(MaskRenderInfo::Luminance) << 0 << true;
    QTest::newRow("alpha") << int(MaskRenderInfo::Alpha) << 0 << false;
    // The alpha reference takes no account of the profile, so this row also shows that the working
    // space leaves alpha alone.
    QTest::newRow("alpha inverted") << int(MaskRenderInfo::Alpha) << 1 << true;
    QTest::newRow("colour, sRGB working space") << int(MaskRenderInfo::Color) << 0 << false;
    QTest::newRow("colour, ProPhoto working space") << int(MaskRenderInfo::Color) << 1 << false;
    QTest::newRow("colour inverted") << int(MaskRenderInfo::Color) << 0 << true;
}

// The masks that read the layer's pixels, against their formulas over a random image. The
// working space comes from the caller (the render tree), not from any project.
void TestMaskRenderer::imageMasks()
{
    QFETCH(int, kind);
    QFETCH(int, profile);
    QFETCH(bool, inverted);

    const QSize size(32, 24);
    // A fixed seed repeats the same pixels, so a failing pixel can be looked at again.
    std::mt19937 random(77);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QVector<Pixel> pixels;
    for (int i = 0; i < size.width() * size.height(); ++i) {
        Pixel p{unit(random), unit(random), unit(random), unit(random)};
        // Passes the values through half precision first, so that the reference works on numbers a
        // half-float image can hold exactly.
        auto q = [](double v) { return double(CLTestHalf::toFloat(CLTestHalf::fromFloat(float(v)))); };
        pixels.append({q(p.r), q(p.g), q(p.b), q(p.a)});
    }
    CLImage *source = m_context->memoryManager()->image(QUuid::createUuid(), size);
    writeImage(source, pixels);

    MaskRenderInfo info;
    // The reference takes its parameters from the block renderInfo produced and not from the
    // setters, so both sides use the same stored numbers. The lambdas keep a copy of that block.
    std::function<double(const Pixel &)> reference;
    if (kind == MaskRenderInfo::Luminance) {
        Project::Masks::LuminanceMask mask;
        mask.setTone(0.4);
        mask.setRange(30.0);
        mask.setSoftness(60.0);
        mask.setInverted(inverted);
        info = mask.renderInfo(size.width(), size.height());
        reference = [block = info.luminance](const Pixel &c) { return maskTestLuminance(c, block); };
    } else if (kind == MaskRenderInfo::Alpha) {
        Project::Masks::AlphaMask mask;
        mask.setInverted(inverted);
        info = mask.renderInfo(size.width(), size.height());
        reference = [inverted](const Pixel &c) { return inverted ? 1.0 - c.a : c.a; };
    } else {
        Project::Masks::ColorMask mask;
        mask.setHue(0.3);
        mask.setHueSpan(0.4);
        mask.setMinSaturation(0.2);
        mask.setMaxSaturation(0.9);
        mask.setSoftness(0.8);
        mask.setProtectSkintones(0.5);
        mask.setProtectGreys(0.2);
        mask.setProtectBlackWhite(0.2);
        mask.setInverted(inverted);
        info = mask.renderInfo(size.width(), size.height());
        reference = [block = info.color, profile](const Pixel &c) { return maskTestColorSelection(c, block, profile); };
    }

    const MaskField field = render(size, {info}, source, profile);
    MaskField expected;
    // The buffer cannot hold values outside 0 to 1, so the reference is limited the same way.
    for (const Pixel &c : pixels)
        expected.append(std::clamp(reference(c), 0.0, 1.0));
    compare(field, expected, size, 0.003);
    QVERIFY2(m_context->clContext()->takeMessages().isEmpty(), "no OpenCL failure");
}

void TestMaskRenderer::vectorMasks_data()
{
    QTest::addColumn<QList<ProjectVectorMaskPoint>>("points");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<double>("softness");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<double>("opacity");

    const QList<ProjectVectorMaskPoint> triangle =
        maskTestPoints({QPointF(0.2, 0.15), QPointF(0.85, 0.4), QPointF(0.35, 0.9)});
    // The circle is round only on the surface it was computed for, so this size has to stay equal
    // to the one in vectorMasks.
    const QList<ProjectVectorMaskPoint> circle = maskTestCircle(QSize(128, 96), 30.0);
    QTest::newRow("triangle") << triangle << true << 0.0 << false << 100.0;
    QTest::newRow("triangle inverted at 60 percent") << triangle << true << 0.0 << true << 60.0;
    QTest::newRow("circle from curves") << circle << true << 0.0 << false << 100.0;
    QTest::newRow("open outline") << triangle << false << 0.0 << false << 100.0;
    QTest::newRow("narrow softness: window blur") << triangle << true << 20.0 << false << 100.0;
    QTest::newRow("wide softness: sliding blur") << maskTestCircle(QSize(128, 96), 40.0) << true << 100.0 << false << 100.0;
}

// Hard outlines against the exact shape at pixel centres (edge pixels left out); soft ones against
// the antialiased outline blurred on the CPU by the four box passes.
void TestMaskRenderer::vectorMasks()
{
    QFETCH(QList<ProjectVectorMaskPoint>, points);
    QFETCH(bool, closed);
    QFETCH(double, softness);
    QFETCH(bool, inverted);
    QFETCH(double, opacity);

    const QSize size(128, 96);
    Project::Masks::VectorMask mask;
    mask.setPoints(points);
    mask.setClosed(closed);
    mask.setSoftness(softness);
    mask.setOpacity(opacity);
    mask.setInverted(inverted);
    const MaskRenderInfo info = mask.renderInfo(size.width(), size.height());
    const MaskField field = render(size, {info});

    // The open row is finished here, because the shape references below would describe a filled
    // triangle.
    if (!closed) {
        // Under Union an unfinished outline shows the layer unmasked.
        compare(field, MaskField(size.width() * size.height(), 1.0), size, 0.0);
        return;
    }

    QPainterPath outline = info.vector.path;
    MaskField expected;
    QVector<bool> skip;
    if (softness > 0.0) {
        // Eight-bit antialiased coverage serves as the unblurred mask. The pen is switched off
        // because a stroke would widen the shape, and the painter must end before the pixels are
        // read.
        QImage coverage(size, QImage::Format_Grayscale8);
        coverage.fill(0);
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(outline);
        painter.end();
        for (int y = 0; y < size.height(); ++y) {
            // QImage rows run from the top, the field from the bottom.
            for (int x = 0; x < size.width(); ++x)
                expected.append(qGray(coverage.pixel(x, size.height() - 1 - y)) / 255.0);
        }
        const QRectF bounds = info.vector.bounds;
        const double g = softness / 100.0;
        // The blur width is the given fraction of the larger side of the bounds, and each of the
        // four passes takes a quarter of it as radius. A height of 0.75 on 96 rows with softness
        // 20 gives 14.4 and a radius of 3.6.
        const double e = bounds.width() > bounds.height() ? size.width() * bounds.width() * g
                                                          : size.height() * bounds.height() * g;
        expected = maskTestBlur(expected, size, e / 4.0);
    } else {
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                // Top-down position of the pixel's centre, as the outline is given.
                const QPointF centre(x + 0.5, size.height() - y - 0.5);
                const bool in = outline.contains(centre);
                // A square reaching one pixel around the centre. If the outline touches it without
                // containing it, an edge runs nearby and the pixel is left out.
                const QRectF near(centre - QPointF(1.0, 1.0), QSizeF(2.0, 2.0));
                skip.append(outline.intersects(near) && !outline.contains(near));
                expected.append(in ? 1.0 : 0.0);
            }
        }
    }
    // Applied after the blur, inversion first: the row inverted at 60 percent expects 0 inside the
    // triangle and 0.6 outside.
    for (double &value : expected)
        value = (inverted ? 1.0 - value : value) * opacity / 100.0;
    compare(field, expected, size, 0.01, skip);
}

void TestMaskRenderer::combinations_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("inverted");
    // The mode values index the names below and match the cases of maskTestCombine, giving six
    // rows.
    for (int mode : {0, 1, 2}) {
        for (bool inverted : {false, true}) {
            const char *names[] = {"union", "subtract", "intersect"};
            QTest::addRow("%s%s", names[mode], inverted ? ", inverted" : "") << mode << inverted;
        }
    }
}

// A (first in the list) over B (last): B is drawn first, then A with A's mode; each checked against
// the masks drawn alone and combined on the CPU.
void TestMaskRenderer::combinations()
{
    QFETCH(int, mode);
    QFETCH(bool, inverted);
    const QSize size(40, 30);

    Project::Masks::GradientMask gradient;
    gradient.setStartPoint(QPointF(0.0, 0.2));
    gradient.setEndPoint(QPointF(1.0, 0.8));
    const MaskRenderInfo b = gradient.renderInfo(size.width(), size.height());

    Project::Masks::AreaMask area;
    area.setCenter(QPointF(0.45, 0.5));
    area.setSize(QSizeF(0.5, 0.6));
    area.setCurvature(0.5);
    area.setSoftness(0.8);
    area.setInverted(inverted);
    // Only the upper mask gets the tested mode; b keeps the one renderInfo gave it.
    const MaskRenderInfo a = maskTestWithMode(area.renderInfo(size.width(), size.height()), mode);

    // Mode 0 yields a's own values when nothing lies beneath: 0 + m - 0 = m. Under subtract or
    // intersect the same formula would give 0.
    const MaskField alone[2] = {render(size, {maskTestWithMode(a, 0)}), render(size, {b})};
    const MaskField combined = render(size, {a, b});
    MaskField expected;
    // The separate values are already cut to 16 bits before they are combined here, so a few steps
    // of difference are allowed.
    for (int i = 0; i < combined.size(); ++i)
        expected.append(maskTestCombine(alone[1].at(i), alone[0].at(i), mode));
    compare(combined, expected, size, 3.0 / 65535.0);
}

// The edge mask has no drawing; it leaves the buffer as the other masks made it.
void TestMaskRenderer::edgeMaskIsNotDrawn()
{
    const QSize size(16, 16);
    Project::Masks::EdgeMask edge;
    Project::Masks::GradientMask gradient;
    const MaskRenderInfo edgeInfo = edge.renderInfo(size.width(), size.height());
    const MaskRenderInfo gradientInfo = gradient.renderInfo(size.width(), size.height());
    // A list holding just an edge mask is not treated like an empty one: the buffer stays at 0 and
    // not at 1.
    compare(render(size, {edgeInfo}), MaskField(256, 0.0), size, 0.0);
    // Intersect makes the check telling, since an edge mask drawn as empty would wipe out the
    // gradient.
    compare(render(size, {maskTestWithMode(edgeInfo, 2), gradientInfo}), render(size, {gradientInfo}), size, 0.0);
}

void TestMaskRenderer::degenerateMasks_data()
{
    // unionValue is the exact value expected over the whole surface when the mask is drawn alone;
    // a negative one means that just the range 0 to 1 is checked. message tells whether one
    // message or none is expected.
    QTest::addColumn<MaskRenderInfo>("mask");
    QTest::addColumn<double>("unionValue");
    QTest::addColumn<bool>("message");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QSize surface(32, 32);
    auto info = [surface](const Project::Masks::Mask &mask) { return mask.renderInfo(surface.width(), surface.height()); };

    Project::Masks::GradientMask gradient;
    gradient.setStartPoint(QPointF(0.3, 0.3));
    gradient.setEndPoint(QPointF(0.3, 0.3));
    QTest::newRow("gradient without length") << info(gradient) << 1.0 << true;
    gradient.setEndPoint(QPointF(nan, 0.5));
    QTest::newRow("gradient with a NaN point") << info(gradient) << 1.0 << true;
    // The squared length of this line in pixels is about 4e63, far beyond the largest
    // single-precision number of about 3.4e38.
    gradient.setStartPoint(QPointF(-1e30, 0.0));
    gradient.setEndPoint(QPointF(1e30, 1.0));
    QTest::newRow("gradient with huge points") << info(gradient) << 1.0 << true;

    Project::Masks::AreaMask area;
    area.setSize(QSizeF(0.0, 0.3));
    QTest::newRow("area without width") << info(area) << 0.0 << true;
    area.setSize(QSizeF(0.0, 0.0));
    area.setInverted(true);
    QTest::newRow("inverted area without size") << info(area) << 1.0 << true;
    // A fresh mask, because the one above now carries inversion and a zero size.
    Project::Masks::AreaMask nanArea;
    nanArea.setCenter(QPointF(nan, 0.5));
    QTest::newRow("area with a NaN centre") << info(nanArea) << 1.0 << true;
    Project::Masks::AreaMask hugeArea;
    // Goes through setProperties and not the setters, the way stored values come in. The area
    // covers the whole surface, hence 1 and no message.
    hugeArea.setProperties({{QStringLiteral("size"), QSizeF(1e35, 1e35)}, {QStringLiteral("softness"), -5.0}});
    QTest::newRow("area of huge size, negative softness from a file") << info(hugeArea) << 1.0 << false;

    for (int count : {0, 1, 2}) {
        Project::Masks::VectorMask vector;
        // Takes the first count of the two points. Fewer than three straight-joined points enclose
        // nothing, so 0 is expected even with softness set.
        vector.setPoints(maskTestPoints(QVector<QPointF>{QPointF(0.2, 0.2), QPointF(0.8, 0.7)}.mid(0, count)));
        vector.setClosed(true);
        vector.setSoftness(30.0);
        QTest::addRow("vector with %d points", count) << info(vector) << 0.0 << true;
    }
    Project::Masks::VectorMask huge;
    huge.setPoints(maskTestPoints({QPointF(-1e9, -1e9), QPointF(1e9, 0.5), QPointF(0.5, 1e9)}));
    huge.setClosed(true);
    QTest::newRow("vector with huge coordinates") << info(huge) << -1.0 << false;
    // Starts from a valid info and replaces path and bounds directly. 1e39 is finite as a double
    // but becomes infinite in single precision.
    MaskRenderInfo nanVector = info(huge);
    nanVector.vector.path = QPainterPath();
    nanVector.vector.path.addRect(QRectF(0, 0, 1e39, 10));
    nanVector.vector.bounds = QRectF(0, 0, nan, 1);
    QTest::newRow("vector with infinite coordinates") << nanVector << 1.0 << true;

    Project::Masks::ColorMask color;
    color.setHue(nan);
    QTest::newRow("colour with a NaN hue") << info(color) << 1.0 << true;
}

// Every degenerate mask completes; under Union it either covers what its geometry covers or, when
// it has none, shows the layer; under Intersect after another mask only a drawable shape changes
// anything. Where the input makes no sense, the result carries a message.
void TestMaskRenderer::degenerateMasks()
{
    QFETCH(MaskRenderInfo, mask);
    QFETCH(double, unionValue);
    QFETCH(bool, message);
    const QSize size(32, 32);
    // The source is supplied for all rows, since the colour mask reads pixels.
    CLImage *source = m_context->memoryManager()->image(QUuid::createUuid(), size);
    source->fill(QColor(40, 200, 90));

    const MaskField field = render(size, {mask}, source);
    QCOMPARE(field.size(), size.width() * size.height());
    // Taken before the second render, which draws the same mask again and may report once more.
    const QStringList messages = m_context->clContext()->takeMessages();
    if (message) {
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().startsWith(QStringLiteral("MaskRenderer: ")));
    } else {
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
    }
    if (unionValue >= 0.0)
        compare(field, MaskField(field.size(), unionValue), size, 0.0);
    // Applies to rows without a fixed value too; a NaN would fail both comparisons.
    for (double value : field)
        QVERIFY(value >= 0.0 && value <= 1.0);

    Project::Masks::GradientMask other;
    const MaskRenderInfo otherInfo = other.renderInfo(size.width(), size.height());
    // The lone result serves as the mask value: where it is 1 the gradient must come through
    // unchanged, where it is 0 nothing may remain.
    const MaskField intersected = render(size, {maskTestWithMode(mask, 2), otherInfo}, source);
    const MaskField otherAlone = render(size, {otherInfo});
    for (int i = 0; i < field.size(); ++i)
        QVERIFY(std::fabs(intersected.at(i) - maskTestCombine(otherAlone.at(i), field.at(i), 2)) <= 2.0 / 65535.0);
}

// A surface of zero width must be refused with a null buffer and exactly one message, even though
// an empty mask list would otherwise show the layer.
void TestMaskRenderer::emptyAreaGivesNoBuffer()
{
    QSizeF ratio(1.0, 1.0);
    QVERIFY(!m_renderer->render(QSize(0, 10), QSize(0, 10), {}, nullptr, QPoint(), QPoint(), 1.0f, &ratio, &ratio, 0));
    const QStringList messages = m_context->clContext()->takeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().startsWith(QStringLiteral("MaskRenderer: ")));
}

// The moc output is included right after this because the Q_OBJECT class is defined in a source
// file and not in a header.
BRELVO_TEST_MAIN_WITH(QGuiApplication, TestMaskRenderer)
#include "tst_maskrenderer.moc"
