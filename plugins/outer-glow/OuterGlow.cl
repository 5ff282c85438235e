//#include <:/effects/common/EffectOutput.cl>

// The halo under the layer: the layer's alpha placed in the output's frame and blurred (two box
// passes per direction on a plain buffer, edge pixels repeated), doubled and made denser by the
// spread, tinted with the glow colour and composited under the layer's own pixels.

__constant sampler_t outerGlowLinear = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;

// A filtered read; at a pixel centre that pixel, whose plain read costs the device a fraction.
float4 outerGlowRead(read_only image2d_t image, float2 position)
{
    const float2 corner = position - 0.5f;
    return all(corner == floor(corner)) ? read_imagef(image, convert_int2(corner))
                                        : read_imagef(image, outerGlowLinear, position);
}

// The layer's alpha in the output's frame, row by row: the input's nearest pixel at each output
// pixel's centre, transparent outside the input's area.
__kernel void PlaceAlpha(read_only image2d_t input, __global float *alpha, int2 origin, int2 inputPx,
                         float2 posScale, int2 outPx)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= outPx.x || p.y >= outPx.y)
        return;
    const float2 q = (convert_float2(p) + 0.5f) * posScale - convert_float2(origin);
    float a = 0.0f;
    if (withinPixelCentres(q, inputPx)) {
        const int2 last = (int2)(get_image_width(input) - 1, get_image_height(input) - 1);
        a = read_imagef(input, clamp(convert_int2(floor(q)), (int2)(0), last)).w;
    }
    alpha[p.y * outPx.x + p.x] = a;
}

// One box pass of radius n + f over a line: the whole pixels within n, and fractional ends that
// weigh the next pixels out by f. Large radii (sliding) keep a running sum and take those pixels
// directly; small ones add their window up afresh at every pixel, so that a window of zeros gives
// exactly zero, and take the ends as the linear reads at centre +- radius. Positions past the line
// repeat its ends. Lines are rows (stride 1 between pixels) or columns.
float outerGlowAt(__global const float *line, int i, int length, int stride)
{
    return line[clamp(i, 0, length - 1) * stride];
}

// The pass over one line of T values, float or float8 (eight columns side by side), with the pass's
// n, f and sliding in scope: READ(i) is the line's value at position i, edges repeated, and
// WRITE(i, value) stores the result at i.
#define OUTER_GLOW_BOX_LINE(T, LENGTH, READ, WRITE)                                                            \
    {                                                                                                          \
        T sum = (T)(0.0f);                                                                                     \
        if (sliding != 0) {                                                                                    \
            for (int k = -n - 1; k <= n - 1; ++k)                                                              \
                sum += READ(k);                                                                                \
        }                                                                                                      \
        const float norm = 2.0f * n + 1.0f + 2.0f * f;                                                         \
        for (int i = 0; i < (LENGTH); ++i) {                                                                   \
            const T leaving = READ(i - n - 1);                                                                 \
            const T beyond = READ(i + n + 1);                                                                  \
            T ends;                                                                                            \
            if (sliding != 0) {                                                                                \
                sum += READ(i + n) - leaving;                                                                  \
                ends = leaving + beyond;                                                                       \
            } else {                                                                                           \
                sum = (T)(0.0f);                                                                               \
                for (int k = -n; k <= n; ++k)                                                                  \
                    sum += READ(i + k);                                                                        \
                ends = f * leaving + (1.0f - f) * READ(i - n) + (1.0f - f) * READ(i + n) + f * beyond;         \
            }                                                                                                  \
            WRITE(i, (sum + f * ends) / norm);                                                                 \
        }                                                                                                      \
    }

void outerGlowBoxLine(__global const float *in, __global float *out, int length, int stride, int n, float f,
                      int sliding)
{
#define OUTER_GLOW_READ(I) outerGlowAt(in, (I), length, stride)
#define OUTER_GLOW_WRITE(I, VALUE) out[(I) * stride] = (VALUE)
    OUTER_GLOW_BOX_LINE(float, length, OUTER_GLOW_READ, OUTER_GLOW_WRITE)
#undef OUTER_GLOW_WRITE
#undef OUTER_GLOW_READ
}

__kernel void BoxAlongRows(__global const float *in, __global float *out, int2 size, int n, float f, int sliding)
{
    const int row = get_global_id(0);
    if (row >= size.y)
        return;
    const size_t base = (size_t)row * (size_t)size.x;
    outerGlowBoxLine(in + base, out + base, size.x, 1, n, f, sliding);
}

float8 outerGlowRow8(__global const float *in, int y, int2 size, int first)
{
    return vload8(0, in + (size_t)clamp(y, 0, size.y - 1) * (size_t)size.x + (size_t)first);
}

// Columns eight at a time, each work item walking its columns down the rows with whole runs of
// memory per step; the last few columns go one by one.
__kernel void BoxDownColumns(__global const float *in, __global float *out, int2 size, int n, float f, int sliding)
{
    const int first = get_global_id(0) * 8;
    if (first >= size.x)
        return;
    if (first + 8 > size.x) {
        for (int column = first; column < size.x; ++column)
            outerGlowBoxLine(in + column, out + column, size.y, size.x, n, f, sliding);
        return;
    }
#define OUTER_GLOW_READ(I) outerGlowRow8(in, (I), size, first)
#define OUTER_GLOW_WRITE(I, VALUE) vstore8((VALUE), 0, out + (size_t)(I) * (size_t)size.x + (size_t)first)
    OUTER_GLOW_BOX_LINE(float8, size.y, OUTER_GLOW_READ, OUTER_GLOW_WRITE)
#undef OUTER_GLOW_WRITE
#undef OUTER_GLOW_READ
}

// The blurred alpha at a position: at a pixel centre that pixel, elsewhere the bilinear mix of the
// four around it, edge pixels repeated.
float outerGlowBlurred(__global const float *blurred, int2 size, float2 position)
{
    const float2 corner = position - 0.5f;
    const float2 floorCorner = floor(corner);
    const int2 last = size - 1;
    const int2 i = clamp(convert_int2(floorCorner), (int2)(0), last);
    if (all(corner == floorCorner))
        return blurred[i.y * size.x + i.x];
    const float2 t = corner - floorCorner;
    const int2 j = clamp(convert_int2(floorCorner) + 1, (int2)(0), last);
    const float below = mix(blurred[i.y * size.x + i.x], blurred[i.y * size.x + j.x], t.x);
    const float above = mix(blurred[j.y * size.x + i.x], blurred[j.y * size.x + j.x], t.x);
    return mix(below, above, t.y);
}

// Writes the effect's output directly: pixels of the launch beyond the valid area (outPx) stay
// transparent.
__kernel void OuterGlow(__global const float *blurred, read_only image2d_t input, write_only image2d_t output,
                        float4 color, float spread, float2 shift, int2 origin, int2 inputPx, float2 posScale,
                        int2 outPx)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (!effectOutputPixel(output, p, outPx))
        return;
    const float2 c = convert_float2(p) + 0.5f;
    const float2 sp = c * posScale - convert_float2(origin);
    float4 src = (float4)(0.0f);
    if (withinPixelCentres(sp, inputPx))
        src = outerGlowRead(input, sp);
    src.w = clamp(src.w, 0.0f, 1.0f);
    if (src.w >= 1.0f) {
        write_imagef(output, p, src);
        return;
    }
    const float2 g = c + shift;
    float glowAlpha = 0.0f;
    if (withinPixelCentres(g, outPx))
        glowAlpha = outerGlowBlurred(blurred, outPx, g);
    float a = clamp(2.0f * glowAlpha, 0.0f, 1.0f);
    a = clamp(a / max(1.0f - spread, 0.001f), 0.0f, 1.0f) * color.w;
    writeStraightAlpha(output, p, (float4)(src.xyz * src.w, src.w) + (float4)(color.xyz * a, a) * (1.0f - src.w));
}
