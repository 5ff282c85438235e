// The halo under the layer: the layer's alpha placed in the output's frame and blurred (two box
// passes per direction on a plain buffer, edge pixels repeated), doubled and made denser by the
// spread, tinted with the glow colour and composited under the layer's own pixels.

bool outerGlowInside(float2 p, int2 size)
{
    return p.x >= 0.5f && p.y >= 0.5f && p.x <= size.x - 0.5f && p.y <= size.y - 0.5f;
}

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
    if (outerGlowInside(q, inputPx)) {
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

void outerGlowBoxLine(__global const float *in, __global float *out, int length, int stride, int n, float f,
                      int sliding)
{
    float sum = 0.0f;
    if (sliding != 0) {
        for (int k = -n - 1; k <= n - 1; ++k)
            sum += outerGlowAt(in, k, length, stride);
    }
    const float norm = 2.0f * n + 1.0f + 2.0f * f;
    for (int i = 0; i < length; ++i) {
        const float leaving = outerGlowAt(in, i - n - 1, length, stride);
        const float beyond = outerGlowAt(in, i + n + 1, length, stride);
        float ends;
        if (sliding != 0) {
            sum += outerGlowAt(in, i + n, length, stride) - leaving;
            ends = leaving + beyond;
        } else {
            sum = 0.0f;
            for (int k = -n; k <= n; ++k)
                sum += outerGlowAt(in, i + k, length, stride);
            ends = f * leaving + (1.0f - f) * outerGlowAt(in, i - n, length, stride) +
                   (1.0f - f) * outerGlowAt(in, i + n, length, stride) + f * beyond;
        }
        out[i * stride] = (sum + f * ends) / norm;
    }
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
    float8 sum = (float8)(0.0f);
    if (sliding != 0) {
        for (int k = -n - 1; k <= n - 1; ++k)
            sum += outerGlowRow8(in, k, size, first);
    }
    const float norm = 2.0f * n + 1.0f + 2.0f * f;
    for (int i = 0; i < size.y; ++i) {
        const float8 leaving = outerGlowRow8(in, i - n - 1, size, first);
        const float8 beyond = outerGlowRow8(in, i + n + 1, size, first);
        float8 ends;
        if (sliding != 0) {
            sum += outerGlowRow8(in, i + n, size, first) - leaving;
            ends = leaving + beyond;
        } else {
            sum = (float8)(0.0f);
            for (int k = -n; k <= n; ++k)
                sum += outerGlowRow8(in, i + k, size, first);
            ends = f * leaving + (1.0f - f) * outerGlowRow8(in, i - n, size, first) +
                   (1.0f - f) * outerGlowRow8(in, i + n, size, first) + f * beyond;
        }
        vstore8((sum + f * ends) / norm, 0, out + (size_t)i * (size_t)size.x + (size_t)first);
    }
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
    if (p.x >= get_image_width(output) || p.y >= get_image_height(output))
        return;
    if (p.x >= outPx.x || p.y >= outPx.y) {
        write_imagef(output, p, (float4)(0.0f));
        return;
    }
    const float2 c = convert_float2(p) + 0.5f;
    const float2 sp = c * posScale - convert_float2(origin);
    float4 src = (float4)(0.0f);
    if (outerGlowInside(sp, inputPx))
        src = outerGlowRead(input, sp);
    src.w = clamp(src.w, 0.0f, 1.0f);
    if (src.w >= 1.0f) {
        write_imagef(output, p, src);
        return;
    }
    const float2 g = c + shift;
    float glowAlpha = 0.0f;
    if (outerGlowInside(g, outPx))
        glowAlpha = outerGlowBlurred(blurred, outPx, g);
    float a = clamp(2.0f * glowAlpha, 0.0f, 1.0f);
    a = clamp(a / max(1.0f - spread, 0.001f), 0.0f, 1.0f) * color.w;
    const float4 result = (float4)(src.xyz * src.w, src.w) + (float4)(color.xyz * a, a) * (1.0f - src.w);
    write_imagef(output, p, result.w > 0.0f ? (float4)(result.xyz / result.w, result.w) : result);
}
