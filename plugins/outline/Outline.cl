//#include <:/effects/common/EffectOutput.cl>

// The outline's passes: the layer's alpha into a plain buffer, edge seeds with subpixel offsets
// from it, the exact distance to the nearest seed (common/DistanceTransform), the stroke's coverage
// from the distance with a slight softening, and the stroke composited with the layer.

// Marks a pixel without a seed of that kind for the distance transform (any offset beyond half a
// pixel does).
#define OUTLINE_NO_SEED 1.0f

// The layer's pixel at an input position; transparent outside its pixel centres.
float4 outlineRead(read_only image2d_t input, float2 position, int2 inputPx)
{
    if (!withinPixelCentres(position, inputPx))
        return (float4)(0.0f);
    // Bilinear from plain reads, a pixel's neighbour read only where it has weight: the reads fall
    // on pixel centres and borders, and the device's filtered read costs several plain ones.
    const int2 last = (int2)(get_image_width(input) - 1, get_image_height(input) - 1);
    const float2 corner = position - 0.5f;
    const float2 floorCorner = floor(corner);
    const float2 f = corner - floorCorner;
    const int2 i = min(convert_int2(floorCorner), last);
    const int2 next = min(i + 1, last);
    float4 c = read_imagef(input, i);
    if (f.x != 0.0f)
        c = mix(c, read_imagef(input, (int2)(next.x, i.y)), f.x);
    if (f.y != 0.0f) {
        float4 above = read_imagef(input, (int2)(i.x, next.y));
        if (f.x != 0.0f)
            above = mix(above, read_imagef(input, next), f.x);
        c = mix(c, above, f.y);
    }
    c.w = clamp(c.w, 0.0f, 1.0f);
    return c;
}

// The layer's alpha, alphaSize (the valid input area within the image) row by row.
__kernel void ExtractAlpha(read_only image2d_t input, __global float *alpha, int2 alphaSize)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= alphaSize.x || p.y >= alphaSize.y)
        return;
    alpha[p.y * alphaSize.x + p.x] = read_imagef(input, p).w;
}

// outlineRead's alpha, from the alpha buffer.
float outlineAlpha(__global const float *alpha, int2 alphaSize, float2 position, int2 inputPx)
{
    if (!withinPixelCentres(position, inputPx))
        return 0.0f;
    const int2 last = alphaSize - 1;
    const float2 corner = position - 0.5f;
    const float2 floorCorner = floor(corner);
    const float2 f = corner - floorCorner;
    const int2 i = min(convert_int2(floorCorner), last);
    const int2 next = min(i + 1, last);
    __global const float *row = alpha + i.y * alphaSize.x;
    float a = row[i.x];
    if (f.x != 0.0f)
        a = mix(a, row[next.x], f.x);
    if (f.y != 0.0f) {
        __global const float *above = alpha + next.y * alphaSize.x;
        float b = above[i.x];
        if (f.x != 0.0f)
            b = mix(b, above[next.x], f.x);
        a = mix(a, b, f.y);
    }
    return clamp(a, 0.0f, 1.0f);
}

// The alpha buffer's value at a pixel, indices clamped into it.
float outlineTexel(__global const float *alpha, int2 alphaSize, int x, int y)
{
    return alpha[clamp(y, 0, alphaSize.y - 1) * alphaSize.x + clamp(x, 0, alphaSize.x - 1)];
}

// Where alpha crosses one half, from the alpha at a pixel and at the midpoints to its four
// neighbours: a seed at the crossing between the neighbouring reads, as a row seed (an offset
// along x) or a column seed (along y), or in the pixel itself where a soft, flat area holds the
// edge. With skipFlat, areas of no alpha change hold none.
void outlineWriteSeed(float a0, float aL, float aR, float aD, float aU, int skipFlat, __global float *rowSeeds,
                      __global float *columnSeeds, int index)
{
    const float g = max(fabs(aR - aL), fabs(aD - aU));
    const bool soft = g < 0.5f && a0 >= 0.005f && a0 <= 1.0f - 0.005f;
    const bool hasX = aR != aL;
    const bool hasY = aU != aD;
    if (!hasX && !hasY) {
        // No change across the pixel, as almost everywhere: a seed only in a soft, flat area.
        rowSeeds[index] = soft && skipFlat == 0 ? 0.0f : OUTLINE_NO_SEED;
        columnSeeds[index] = OUTLINE_NO_SEED;
        return;
    }
    const float hx = hasX ? mix(-0.5f, 0.5f, (0.5f - aL) / (aR - aL)) : 0.0f;
    const float hy = hasY ? mix(0.5f, -0.5f, (0.5f - aU) / (aD - aU)) : 0.0f;
    const bool alongX = hasX && (!hasY || fabs(hx) <= fabs(hy));
    const float2 offset = soft ? (float2)(0.0f) : alongX ? (float2)(hx, 0.0f) : (float2)(0.0f, hy);
    const bool seed = (soft || ((hasX || hasY) && length(offset) <= 0.5f)) && !(skipFlat != 0 && g == 0.0f);
    const bool alongY = offset.y != 0.0f;
    rowSeeds[index] = seed && !alongY ? offset.x : OUTLINE_NO_SEED;
    columnSeeds[index] = seed && alongY ? offset.y : OUTLINE_NO_SEED;
}

// Output pixels on input pixels: the samples are the pixel itself and the midpoints to its four
// neighbours, each valid where its pixels are all inside the input; the values outlineAlpha gives
// there, without its general position arithmetic. One work item walks a row: a CPU device runs a
// loop along a row at less cost than as many work items.
__kernel void DetectAlphaEdgesOnPixels(__global const float *alpha, int2 alphaSize, __global float *rowSeeds,
                                       __global float *columnSeeds, int2 origin, int2 inputPx, int2 outPx,
                                       int skipFlat)
{
    const int y = get_global_id(0);
    if (y >= outPx.y)
        return;
    const int iy = y - origin.y;
    const bool row = iy >= 0 && iy < inputPx.y;
    const bool hasBelow = iy >= 1 && iy < inputPx.y;
    const bool hasAbove = iy >= 0 && iy + 1 < inputPx.y;
    for (int x = 0; x < outPx.x; ++x) {
        const int ix = x - origin.x;
        const float c = outlineTexel(alpha, alphaSize, ix, iy);
        const float l = outlineTexel(alpha, alphaSize, ix - 1, iy);
        const float r = outlineTexel(alpha, alphaSize, ix + 1, iy);
        const float d = outlineTexel(alpha, alphaSize, ix, iy - 1);
        const float u = outlineTexel(alpha, alphaSize, ix, iy + 1);
        const bool column = ix >= 0 && ix < inputPx.x;
        const float a0 = row && column ? clamp(c, 0.0f, 1.0f) : 0.0f;
        const float aL = row && ix >= 1 && ix < inputPx.x ? clamp(mix(l, c, 0.5f), 0.0f, 1.0f) : 0.0f;
        const float aR = row && ix >= 0 && ix + 1 < inputPx.x ? clamp(mix(c, r, 0.5f), 0.0f, 1.0f) : 0.0f;
        const float aD = column && hasBelow ? clamp(mix(d, c, 0.5f), 0.0f, 1.0f) : 0.0f;
        const float aU = column && hasAbove ? clamp(mix(c, u, 0.5f), 0.0f, 1.0f) : 0.0f;
        outlineWriteSeed(a0, aL, aR, aD, aU, skipFlat, rowSeeds, columnSeeds, y * outPx.x + x);
    }
}

// Any other scale between output and input: the samples at their positions in the input.
__kernel void DetectAlphaEdges(__global const float *alpha, int2 alphaSize, __global float *rowSeeds,
                               __global float *columnSeeds, int2 origin, int2 inputPx, int2 outPx, int skipFlat,
                               float2 posScale)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= outPx.x || p.y >= outPx.y)
        return;
    const float2 sp = (convert_float2(p) + 0.5f) * posScale - convert_float2(origin);
    const float a0 = outlineAlpha(alpha, alphaSize, sp, inputPx);
    const float aL = outlineAlpha(alpha, alphaSize, sp - (float2)(0.5f * posScale.x, 0.0f), inputPx);
    const float aR = outlineAlpha(alpha, alphaSize, sp + (float2)(0.5f * posScale.x, 0.0f), inputPx);
    const float aD = outlineAlpha(alpha, alphaSize, sp - (float2)(0.0f, 0.5f * posScale.y), inputPx);
    const float aU = outlineAlpha(alpha, alphaSize, sp + (float2)(0.0f, 0.5f * posScale.y), inputPx);
    outlineWriteSeed(a0, aL, aR, aD, aU, skipFlat, rowSeeds, columnSeeds, p.y * outPx.x + p.x);
}

// The stroke's coverage along each row from the squared distance, in place, then softened by two
// passes of a [1 6 1] / 8 filter along the row, edge pixels repeated.
__kernel void StrokeCoverage(__global float *distance, float thickness, int2 outPx)
{
    const int row = get_global_id(0);
    if (row >= outPx.y)
        return;
    __global float *line = distance + row * outPx.x;
    const int last = outPx.x - 1;
    for (int x = 0; x <= last; ++x)
        line[x] = clamp(thickness - sqrt(line[x]) + 0.5f, 0.0f, 1.0f);
    for (int pass = 0; pass < 2; ++pass) {
        float previous = line[0];
        for (int x = 0; x <= last; ++x) {
            const float own = line[x];
            line[x] = 0.75f * own + 0.125f * (previous + line[min(x + 1, last)]);
            previous = own;
        }
    }
}

// The coverage at row y after the same two softening passes down the column.
float outlineSoftened(__global const float *coverage, int x, int y, int width, int lastRow)
{
    float c[5];
    for (int k = 0; k < 5; ++k)
        c[k] = coverage[clamp(y + k - 2, 0, lastRow) * width + x];
    // The first pass at rows y - 1, y and y + 1; beyond the area the edge row repeats.
    const float own = 0.75f * c[2] + 0.125f * (c[1] + c[3]);
    const float below = y > 0 ? 0.75f * c[1] + 0.125f * (c[0] + c[2]) : own;
    const float above = y < lastRow ? 0.75f * c[3] + 0.125f * (c[2] + c[4]) : own;
    return 0.75f * own + 0.125f * (below + above);
}

// Writes the effect's output directly: pixels of the launch beyond the valid area stay transparent.
__kernel void BlendOutline(read_only image2d_t input, __global const float *coverage, write_only image2d_t output,
                           float4 color, int position, int2 origin, int2 inputPx, int2 outPx, float2 posScale)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (!effectOutputPixel(output, p, outPx))
        return;
    const float2 c = convert_float2(p) + 0.5f;
    const float strokeAlpha = color.w * clamp(outlineSoftened(coverage, p.x, p.y, outPx.x, outPx.y - 1), 0.0f, 1.0f);
    const float4 src = outlineRead(input, c * posScale - convert_float2(origin), inputPx);
    if (position == 1) {
        // Inside: the stroke shows only within the shape, whose alpha stays as it was.
        write_imagef(output, p, (float4)(mix(src.xyz, color.xyz, strokeAlpha), src.w));
        return;
    }
    const float4 layer = (float4)(src.xyz * src.w, src.w);
    const float4 stroke = (float4)(color.xyz * strokeAlpha, strokeAlpha);
    writeStraightAlpha(output, p,
                       position == 0 ? layer + stroke * (1.0f - layer.w) : stroke + layer * (1.0f - stroke.w));
}

#undef OUTLINE_NO_SEED
