// The quad warp, clarity, outline and outer glow effects over a 4000 x 3000 layer, loaded from the
// program's plug-in folder and rendered through the host's render services on the OpenCL device,
// beside plain single-threaded C++ of comparable work: the corner pin's inverse mapping with the
// same 16 samples per pixel, a separable box blur of the same radius (clarity, glow) and an exact
// separable Euclidean distance transform (outline; a two-pass chamfer transform is shown beside
// it). Names given on the command line (such as "outline") pick the effects to run.
#include "EffectPluginInterface.h"
#include "bench/BenchSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Each chosen effect is rendered on one shared input image, then a C++ reference from the case
// table is timed on the same pixels. The references stand for comparable work and their results
// are not compared with the plug-in's. They write into two shared buffers, work for the warp and
// plane for the blurs and distances, and each one overwrites its buffer before using it. Outline
// gets a second reference, the chamfer transform. An output image is created per effect because
// padding can change its size.
const int stylesWidth = 4000;
const int stylesHeight = 3000;
const int stylesRuns = 2;

// A trapezoid (top edge 60 % of the bottom), the kernel's bilinear inverse with 16 nearest samples.
void stylesWarpCpu(const std::vector<float> &in, std::vector<float> &out)
{
    // Positions follow q = bl + v * a + u * ((1 - v) * b + v * c), where a is the left edge and b
    // and c are the edges at v = 0 and v = 1. The corners are (0, 0), (1, 0), (0.2, 1) and (0.8,
    // 1).
    const float blx = 0.0f, bly = 0.0f, ax = 0.2f, ay = 1.0f, bx = 1.0f, by = 0.0f, cx = 0.6f, cy = 0.0f;
    const float ex = cx - bx, ey = cy - by;
    // Twice the leading coefficient of the quadratic in v, here -0.8. It is a divisor below, so
    // the edges b and c must differ: a parallelogram would make it zero.
    const float twoA = 2.0f * (ex * ay - ey * ax);
    const float b0 = bly * ex - blx * ey - (ax * by - ay * bx);
    const float c0 = bly * bx - blx * by;
    for (int y = 0; y < stylesHeight; ++y) {
        for (int x = 0; x < stylesWidth; ++x) {
            float sum[4] = {0, 0, 0, 0};
            // The samples form a 4 x 4 grid at 1/8, 3/8, 5/8 and 7/8 of the pixel. Sample 6 has
            // column 2 and row 1, so it sits at 0.625, 0.375.
            for (int k = 0; k < 16; ++k) {
                const float qx = (x + (2 * (k % 4) + 1) / 8.0f) / stylesWidth;
                const float qy = (y + (2 * (k / 4) + 1) / 8.0f) / stylesHeight;
                const float b = b0 + qx * ey - qy * ex;
                const float c = c0 + qx * by - qy * bx;
                // For q = (0.35, 0.5), b is 1.2 and c is -0.5, so the discriminant is 1.44 - 0.8 =
                // 0.64. Then v = 1.5 - 1 = 0.5 and u = 0.25 / 0.8 = 0.3125.
                const float disc = b * b - 2.0f * twoA * c;
                if (disc < 0.0f)
                    continue;
                const float v = -b / twoA + std::sqrt(disc) / twoA;
                const float u = (qx - blx - v * ax) / (v * cx + (1.0f - v) * bx);
                const float sx = u * stylesWidth, sy = v * stylesHeight;
                // Written as a negated test so that NaN is rejected too. It also keeps the pixel
                // index below in range.
                if (!(sx >= 0.0f && sy >= 0.0f && sx < stylesWidth && sy < stylesHeight))
                    continue;
                const float *p = &in[(size_t(sy) * stylesWidth + size_t(sx)) * 4];
                // The divisor stays 16 even when samples were skipped, so pixels on the quad's
                // edge fade towards transparent.
                for (int i = 0; i < 4; ++i)
                    sum[i] += p[i] / 16.0f;
            }
            std::copy(sum, sum + 4, &out[(size_t(y) * stylesWidth + size_t(x)) * 4]);
        }
    }
}

// Two box passes per direction over one float channel, a running sum per line.
void stylesBlurCpu(std::vector<float> &plane, int width, int height, int radius)
{
    // One scratch line, long enough for a row or a column.
    std::vector<float> line(size_t(std::max(width, height)));
    // Blurs one line in place; the stride is 1 for a row and the width for a column. The line is
    // copied first because the sliding sum still needs original values that have already been
    // overwritten.
    const auto box = [&](float *start, int count, size_t stride) {
        for (int i = 0; i < count; ++i)
            line[size_t(i)] = start[size_t(i) * stride];
        float sum = 0.0f;
        // The window for position 0. Indices before the start repeat the first value, so it counts
        // radius + 1 times on a long enough line.
        for (int i = -radius; i <= radius; ++i)
            sum += line[size_t(std::clamp(i, 0, count - 1))];
        for (int i = 0; i < count; ++i) {
            start[size_t(i) * stride] = sum / float(2 * radius + 1);
            // Slides the window to i + 1. With radius 8 at i = 10 it adds value 19 and drops value
            // 2, so the cost per pixel does not grow with the radius.
            sum += line[size_t(std::min(i + radius + 1, count - 1))] - line[size_t(std::max(i - radius, 0))];
        }
    };
    // Running the box twice gives a triangular weighting instead of a flat one.
    for (int round = 0; round < 2; ++round) {
        for (int x = 0; x < width; ++x)
            box(&plane[size_t(x)], height, size_t(width));
        for (int y = 0; y < height; ++y)
            box(&plane[size_t(y) * size_t(width)], width, 1);
    }
}

// Chamfer distance (1, sqrt 2) to the nearest pixel of the other side of alpha one half.
void stylesDistanceCpu(const std::vector<float> &in, std::vector<float> &distance)
{
    const float diagonal = 1.41421356f;
    for (size_t i = 0; i < distance.size(); ++i) {
        const bool inside = in[i * 4 + 3] >= 0.5f;
        // Pixels with alpha of at least one half are the targets at distance 0. The rest start far
        // larger than a path across the picture; with no target at all they stay there, since
        // adding 1 to 1e9 is lost in float rounding.
        distance[i] = inside ? 0.0f : 1e9f;
    }
    const auto at = [&](int x, int y) -> float & { return distance[size_t(y) * stylesWidth + size_t(x)]; };
    // The first pass looks only at the left neighbour and the three above, which already hold
    // their values for this pass. The order of the loops matters.
    for (int y = 0; y < stylesHeight; ++y) {
        for (int x = 0; x < stylesWidth; ++x) {
            float &d = at(x, y);
            if (x > 0)
                d = std::min(d, at(x - 1, y) + 1.0f);
            if (y > 0)
                d = std::min(d, at(x, y - 1) + 1.0f);
            if (x > 0 && y > 0)
                d = std::min(d, at(x - 1, y - 1) + diagonal);
            if (x + 1 < stylesWidth && y > 0)
                d = std::min(d, at(x + 1, y - 1) + diagonal);
        }
    }
    // The second pass runs backwards over the other four neighbours, so distances also spread up
    // and to the left. A pixel two across and one down from its target gets 1 + 1.414 = 2.414,
    // where the true distance is 2.236.
    for (int y = stylesHeight - 1; y >= 0; --y) {
        for (int x = stylesWidth - 1; x >= 0; --x) {
            float &d = at(x, y);
            if (x + 1 < stylesWidth)
                d = std::min(d, at(x + 1, y) + 1.0f);
            if (y + 1 < stylesHeight)
                d = std::min(d, at(x, y + 1) + 1.0f);
            if (x + 1 < stylesWidth && y + 1 < stylesHeight)
                d = std::min(d, at(x + 1, y + 1) + diagonal);
            if (x > 0 && y + 1 < stylesHeight)
                d = std::min(d, at(x - 1, y + 1) + diagonal);
        }
    }
}

// The exact squared Euclidean distance to the nearest pixel of the other side of alpha one half:
// the lower envelope of parabolas down each column, then along each row.
void stylesSquaredDistanceLine(const float *f, float *d, int n, std::vector<int> &v, std::vector<float> &z)
{
    // Sets d[q] to the smallest (q - p)^2 + f[p] over the positions p. v holds the positions whose
    // parabolas form the envelope and z the borders between them, so z needs n + 1 entries. f and
    // d must not overlap, because f is still read while d is written.
    int k = 0;
    int first = 0;
    // Entries of 1e20 mean that no target is known yet. They get no parabola, as their size would
    // swamp the crossing computed below.
    while (first < n && !(f[first] < 1e20f))
        ++first;
    // A line without a target keeps the marker value, so the row pass can recognise it.
    if (first == n) {
        std::fill(d, d + n, 1e20f);
        return;
    }
    v[0] = first;
    // The border below the first parabola lies under any crossing that can occur, which stops the
    // popping loop before k goes negative.
    z[0] = -1e30f;
    z[1] = 1e30f;
    for (int q = first + 1; q < n; ++q) {
        if (!(f[q] < 1e20f))
            continue;
        // Where the new parabola crosses the last one kept. Two zeros at positions 2 and 6 cross
        // at (36 - 4) / 8 = 4, halfway.
        float s = ((f[q] + float(q) * float(q)) - (f[v[size_t(k)]] + float(v[size_t(k)]) * float(v[size_t(k)]))) /
                  float(2 * (q - v[size_t(k)]));
        // A crossing at or before the last border means the last parabola is nowhere lowest, so it
        // is dropped. With f = 0, 9, 0, position 1 starts at 5, position 2 crosses it at -3 and
        // removes it, then crosses position 0 at 1.
        while (s <= z[size_t(k)]) {
            --k;
            s = ((f[q] + float(q) * float(q)) - (f[v[size_t(k)]] + float(v[size_t(k)]) * float(v[size_t(k)]))) /
                float(2 * (q - v[size_t(k)]));
        }
        ++k;
        v[size_t(k)] = q;
        z[size_t(k)] = s;
        z[size_t(k) + 1] = 1e30f;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        // Positions rise, so k only moves forward and the whole line takes linear time. The
        // closing border of 1e30 ends the search.
        while (z[size_t(k) + 1] < float(q))
            ++k;
        const float dq = float(q - v[size_t(k)]);
        d[q] = dq * dq + f[v[size_t(k)]];
    }
}

void stylesExactDistanceCpu(const std::vector<float> &in, std::vector<float> &distance)
{
    // Pixels inside the shape are targets with distance 0; those outside get the marker for not
    // known.
    for (size_t i = 0; i < distance.size(); ++i)
        distance[i] = in[i * 4 + 3] >= 0.5f ? 0.0f : 1e20f;
    const int longest = std::max(stylesWidth, stylesHeight);
    std::vector<float> f(size_t(longest) + 1), d(size_t(longest) + 1), z(size_t(longest) + 1);
    std::vector<int> v(size_t(longest) + 1);
    // The columns come first and leave squared vertical distances, which the row pass takes as its
    // heights. A target 3 rows and 4 columns away gives 16 + 9 = 25. The result stays squared.
    for (int x = 0; x < stylesWidth; ++x) {
        for (int y = 0; y < stylesHeight; ++y)
            f[size_t(y)] = distance[size_t(y) * stylesWidth + size_t(x)];
        stylesSquaredDistanceLine(f.data(), d.data(), stylesHeight, v, z);
        for (int y = 0; y < stylesHeight; ++y)
            distance[size_t(y) * stylesWidth + size_t(x)] = d[size_t(y)];
    }
    for (int y = 0; y < stylesHeight; ++y) {
        float *row = &distance[size_t(y) * stylesWidth];
        // The row is copied because the result goes straight back into it.
        std::copy(row, row + stylesWidth, f.begin());
        stylesSquaredDistanceLine(f.data(), row, stylesWidth, v, z);
    }
}

QVariantMap stylesCorner(double x, double y)
{
    return QVariantMap{{QStringLiteral("left"), x}, {QStringLiteral("right"), y}};
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    BenchSupport bench;
    if (!bench.start())
        return 1;

    // A textured picture with an opaque ellipse on a transparent ground, for the edge effects.
    std::vector<float> pixels(size_t(stylesWidth) * stylesHeight * 4);
    for (int y = 0; y < stylesHeight; ++y) {
        for (int x = 0; x < stylesWidth; ++x) {
            float *p = pixels.data() + (size_t(y) * stylesWidth + x) * 4;
            // The ellipse has half axes of 1600 and 1200 pixels, covers about half of the picture
            // and leaves a transparent margin on each side for outlines and glows to grow into.
            const double dx = (x - stylesWidth / 2.0) / (stylesWidth * 0.4);
            const double dy = (y - stylesHeight / 2.0) / (stylesHeight * 0.4);
            p[0] = float(x) / stylesWidth;
            p[1] = float(y) / stylesHeight;
            // Blue waves between 0.1 and 0.5, giving the blurs some fine detail.
            p[2] = 0.3f + 0.2f * float(std::sin(x * 0.05) * std::sin(y * 0.07));
            p[3] = dx * dx + dy * dy <= 1.0 ? 1.0f : 0.0f;
        }
    }
    cl_mem input = bench.createImage(QSize(stylesWidth, stylesHeight), CL_MEM_READ_WRITE, pixels.data());
    if (!input)
        return 1;

    struct Case
    {
        const char *name;
        const char *library;
        QVariantMap values;
        const char *reference;
        // The functions hold references to the pixel buffers and to blurLuminance, which are
        // declared before the cases and so outlive them.
        std::function<void()> cpu;
    };
    std::vector<float> work(pixels.size());
    std::vector<float> plane(size_t(stylesWidth) * stylesHeight);
    // Fills the plane anew on each call, because the blur overwrites it. This copy is part of the
    // measured time.
    const auto blurLuminance = [&](int radius) {
        for (size_t i = 0; i < plane.size(); ++i)
            plane[i] = 0.299f * pixels[i * 4] + 0.587f * pixels[i * 4 + 1] + 0.114f * pixels[i * 4 + 2];
        stylesBlurCpu(plane, stylesWidth, stylesHeight, radius);
    };
    // The warp's top corners at 20 and 80 match the 0.2 and 0.8 of the C++ trapezoid, and the blur
    // radii are the ones named in the reference texts.
    const Case cases[] = {
        {"quad warp",
         "libquad-warp-plugin.so",
         {{QStringLiteral("quad"), QVariantMap{{QStringLiteral("topLeft"), stylesCorner(20, 0)},
                                               {QStringLiteral("topRight"), stylesCorner(80, 0)},
                                               {QStringLiteral("bottomLeft"), stylesCorner(0, 100)},
                                               {QStringLiteral("bottomRight"), stylesCorner(100, 100)}}},
          {QStringLiteral("perspective"), true}},
         "inverse mapping, 16 samples",
         [&]() { stylesWarpCpu(pixels, work); }},
        {"clarity",
         "libclarity-plugin.so",
         {{QStringLiteral("amount"), 40.0}, {QStringLiteral("structure"), 30.0}},
         "separable box blur r=8 (luminance)",
         [&]() { blurLuminance(8); }},
        {"outline",
         "liboutline-plugin.so",
         {{QStringLiteral("thickness"), 10.0}, {QStringLiteral("position"), QStringLiteral("outside")}},
         "exact distance transform",
         [&]() { stylesExactDistanceCpu(pixels, plane); }},
        {"outer glow",
         "libouter-glow-plugin.so",
         {{QStringLiteral("size"), 40.0}, {QStringLiteral("spread"), 20.0}},
         "separable box blur r=20 (alpha)",
         [&]() {
             for (size_t i = 0; i < plane.size(); ++i)
                 plane[i] = pixels[i * 4 + 3];
             stylesBlurCpu(plane, stylesWidth, stylesHeight, 20);
         }},
    };
    std::printf("%d x %d float RGBA, best of %d runs after one discarded\n", stylesWidth, stylesHeight, stylesRuns);
    // Without arguments each effect runs. Otherwise a name must match exactly, so names with a
    // space need quotes in a shell; an unknown name selects nothing and is not reported.
    const auto chosen = [argc, argv](const char *name) {
        if (argc < 2)
            return true;
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], name) == 0)
                return true;
        }
        return false;
    };
    for (const Case &effect : cases) {
        if (!chosen(effect.name))
            continue;
        EffectPluginInterface *plugin = bench.loadPlugin(effect.library);
        if (!plugin)
            return 1;

        EffectRenderParams params;
        params.inputWidth = params.layerWidth = stylesWidth;
        params.inputHeight = params.layerHeight = stylesHeight;
        params.effect.effectId = QUuid::createUuid();
        params.effect.values = effect.values;
        // The padding is asked for after sizes and values are filled in, since it is computed from
        // these parameters.
        const EffectPadding padding = plugin->padding(params);
        EffectRenderTarget target;
        target.input = input;
        // The output grows by the padding and the offsets place the input within it. The vertical
        // offset comes from the bottom padding, which matters when top and bottom differ. With 40
        // on each side the output is 4080 x 3080 and the offset is 40, 40.
        target.outputSize =
            QSize(stylesWidth + padding.left + padding.right, stylesHeight + padding.top + padding.bottom);
        target.inputOffsetX = padding.left;
        target.inputOffsetY = padding.bottom;
        target.output = bench.createImage(target.outputSize, CL_MEM_READ_WRITE);
        if (!target.output)
            return 1;

        const double best = bench.bestRender(plugin, params, target, stylesRuns);
        if (best < 0.0)
            return 1;
        // Released before the reference runs; the next effect creates an image of its own size.
        clReleaseMemObject(target.output);

        QElapsedTimer timer;
        timer.start();
        effect.cpu();
        const double cpu = BenchSupport::milliseconds(timer);
        // Counts the 12 megapixels of the layer, not the padded output, so both speeds share one
        // base.
        const double megapixels = double(stylesWidth) * stylesHeight / 1e6;
        std::printf("%-10s render: %8.1f ms %7.1f Mpx/s | plain C++, 1 thread (%s): %8.1f ms %7.1f Mpx/s\n",
                    effect.name, best, megapixels / best * 1000.0, effect.reference, cpu, megapixels / cpu * 1000.0);
        // The chamfer transform can reuse the plane because it sets each value before reading it.
        if (std::strcmp(effect.name, "outline") == 0) {
            timer.restart();
            stylesDistanceCpu(pixels, plane);
            const double chamfer = BenchSupport::milliseconds(timer);
            std::printf("%-10s %33s plain C++, 1 thread (chamfer distance transform): %8.1f ms %7.1f Mpx/s\n", "", "",
                        chamfer, megapixels / chamfer * 1000.0);
        }
    }
    clReleaseMemObject(input);
    return 0;
}
