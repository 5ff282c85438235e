//#include <:/effects/common/Color.cl>

// Local Laplacian filtering of the luminance at half resolution: twenty reference levels, each
// remapped and decomposed into a Laplacian pyramid, and every output coefficient interpolated
// between the two levels that bracket the pixel's smoothed luminance.
//
// The pyramids live in plain buffers, every level of one pyramid in one buffer, one after the
// other, rows packed: offsets and sizes below count pixels. The luminance pyramids hold one float
// per pixel, the remapped ones four (float4 through vload4 and vstore4).

int clarityIndex(int offset, int2 size, int2 p)
{
    return offset + p.y * size.x + p.x;
}

// Halving with a cross of five bilinear samples, each negative part dropped. The samples fall on
// pixel borders, so each is the mean of a 2 x 2 block, and clamping a sample into the valid area
// is clamping its pixel indices. LOAD(x, y) reads the finer level's pixel (x, y); the result goes
// to the variable named by RESULT.
#define CLARITY_HALVE(T, LOAD, RESULT)                                                                          \
    {                                                                                                           \
        const int x0 = max(2 * p.x - 1, 0), x1 = min(2 * p.x, inSize.x - 1), x2 = min(2 * p.x + 1, inSize.x - 1), \
                  x3 = min(2 * p.x + 2, inSize.x - 1);                                                          \
        const int y0 = max(2 * p.y - 1, 0), y1 = min(2 * p.y, inSize.y - 1), y2 = min(2 * p.y + 1, inSize.y - 1), \
                  y3 = min(2 * p.y + 2, inSize.y - 1);                                                          \
        const T a11 = LOAD(x1, y1), a21 = LOAD(x2, y1), a12 = LOAD(x1, y2), a22 = LOAD(x2, y2);                 \
        const T zero = (T)(0.0f);                                                                               \
        const T centre = fmax((a11 + a21 + a12 + a22) * 0.25f, zero);                                           \
        const T left = fmax((LOAD(x0, y1) + LOAD(x0, y2) + a11 + a12) * 0.25f, zero);                           \
        const T right = fmax((a21 + a22 + LOAD(x3, y1) + LOAD(x3, y2)) * 0.25f, zero);                          \
        const T up = fmax((LOAD(x1, y0) + LOAD(x2, y0) + a11 + a21) * 0.25f, zero);                             \
        const T down = fmax((a12 + a22 + LOAD(x1, y3) + LOAD(x2, y3)) * 0.25f, zero);                           \
        RESULT = (centre + (left + right + up + down) * 0.25f) * 0.5f;                                          \
    }

// A coarser level at a finer level's pixel p: the bilinear sample at the pixel centre's place in
// the coarser level, clamped half a pixel inside it, as a linear sampler that clamps to the edge
// reads it. LOAD(x, y) reads the coarser level's pixel (x, y).
#define CLARITY_UPSAMPLE(T, LOAD, RESULT)                                                                     \
    {                                                                                                         \
        const float2 place = clamp((convert_float2(p) + 0.5f) / 2.0f, (float2)(0.5f), convert_float2(coarseSize) - 0.5f); \
        const float2 u = place - 0.5f;                                                                            \
        const float2 whole = floor(u);                                                                        \
        const float2 a = u - whole;                                                                           \
        const int2 i0 = convert_int2(whole);                                                                  \
        const int2 i1 = min(i0 + 1, coarseSize - 1);                                                          \
        RESULT = (1.0f - a.x) * (1.0f - a.y) * LOAD(i0.x, i0.y) + a.x * (1.0f - a.y) * LOAD(i1.x, i0.y) +     \
                 (1.0f - a.x) * a.y * LOAD(i0.x, i1.y) + a.x * a.y * LOAD(i1.x, i1.y);                        \
    }

// The half-resolution picture's display-encoded luminance, straight from the full-resolution
// input; colours below 0 (outside the working space's gamut) count as 0. The halving runs on a grid
// that starts shift pixels before the input (inSize counts them), whose first pixels repeat the
// input's edge. A group of 32 x 8 reads the input pixels its crosses cover once, into local memory,
// rather than twelve reads a pixel.
#define CLARITY_GROUP_X 32
#define CLARITY_GROUP_Y 8
#define CLARITY_TILE_X (2 * CLARITY_GROUP_X + 2)
#define CLARITY_TILE_Y (2 * CLARITY_GROUP_Y + 2)
__kernel __attribute__((reqd_work_group_size(CLARITY_GROUP_X, CLARITY_GROUP_Y, 1))) void
DownsampleLuminance(read_only image2d_t in, __global float *lum, int2 inSize, int2 outSize, int wideGamut, int2 shift)
{
    __local float4 tile[CLARITY_TILE_Y][CLARITY_TILE_X];
    // The grid's pixel at the tile's first place.
    const int2 origin = 2 * (int2)(get_group_id(0) * CLARITY_GROUP_X, get_group_id(1) * CLARITY_GROUP_Y) - 1;
    for (int i = get_local_id(1) * CLARITY_GROUP_X + get_local_id(0); i < CLARITY_TILE_X * CLARITY_TILE_Y;
         i += CLARITY_GROUP_X * CLARITY_GROUP_Y) {
        const int2 place = (int2)(i % CLARITY_TILE_X, i / CLARITY_TILE_X);
        tile[place.y][place.x] = read_imagef(in, clamp(origin + place - shift, (int2)(0), inSize - shift - 1));
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= outSize.x || p.y >= outSize.y)
        return;
    float4 halved;
#define CLARITY_TILE(X, Y) tile[(Y) - origin.y][(X) - origin.x]
    CLARITY_HALVE(float4, CLARITY_TILE, halved)
#undef CLARITY_TILE
    const float4 c = encodeWorkingSpaceVector(fmax(halved, (float4)(0.0f)), wideGamut);
    lum[clarityIndex(0, outSize, p)] = fmax(dot(c.xyz, (float3)(0.299f, 0.587f, 0.114f)), 0.0f);
}

__kernel void Downsample(__global float *levels, int2 offsets, int2 inSize, int2 outSize)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= outSize.x || p.y >= outSize.y)
        return;
    float v;
#define CLARITY_LOAD(X, Y) levels[offsets.x + (Y) * inSize.x + (X)]
    CLARITY_HALVE(float, CLARITY_LOAD, v)
#undef CLARITY_LOAD
    levels[clarityIndex(offsets.y, outSize, p)] = v;
}

__kernel void Downsample4(__global float *levels, int2 offsets, int2 inSize, int2 outSize)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= outSize.x || p.y >= outSize.y)
        return;
    float4 v;
#define CLARITY_LOAD(X, Y) vload4(offsets.x + (Y) * inSize.x + (X), levels)
    CLARITY_HALVE(float4, CLARITY_LOAD, v)
#undef CLARITY_LOAD
    vstore4(v, clarityIndex(offsets.y, outSize, p), levels);
}

// The one-channel coarser level that starts at coarseOffset, upsampled to the finer pixel p.
float clarityUpsampled(__global const float *levels, int coarseOffset, int2 coarseSize, int2 p)
{
    float c;
#define CLARITY_LOAD(X, Y) levels[coarseOffset + (Y) * coarseSize.x + (X)]
    CLARITY_UPSAMPLE(float, CLARITY_LOAD, c)
#undef CLARITY_LOAD
    return c;
}

// One level's detail: the Gaussian level less the coarser one upsampled (offsets: the level's and
// the coarser level's, equal in both pyramids).
__kernel void UpsampleSubtract(__global const float *gaussian, __global float *laplacian, int2 offsets, int2 size,
                               int2 coarseSize)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= size.x || p.y >= size.y)
        return;
    const int i = clarityIndex(offsets.x, size, p);
    laplacian[i] = gaussian[i] - clarityUpsampled(gaussian, offsets.y, coarseSize, p);
}

// One reconstruction step in place: the detail level plus the coarser, already reconstructed level
// upsampled (offsets: the detail level's and the coarse level's in their buffers).
__kernel void UpsampleAdd(__global const float *coarse, __global float *laplacian, int2 offsets, int2 size,
                          int2 coarseSize)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= size.x || p.y >= size.y)
        return;
    const int i = clarityIndex(offsets.x, size, p);
    laplacian[i] = laplacian[i] + clarityUpsampled(coarse, offsets.y, coarseSize, p);
}

// The remap curves around four references g at once (one per lane): differences below sigma
// follow t^alpha (blended towards the identity for tiny differences when alpha < 1, so noise is not
// amplified), larger ones are offset linearly with slope beta.
float4 clarityRemap(float4 y, float4 g, float4 sigma, float4 alpha, float4 beta)
{
    const float4 delta = y - g;
    const float4 d = fabs(delta);
    const float4 t = d / sigma;
    const float4 outside = beta * (d - sigma) + sigma;
    // Only differences up to sigma take the power: a pixel lies that close to few of the twenty
    // references, so most pixels of a pass skip it.
    if (all(d > sigma))
        return g + sign(delta) * outside;
    // The power through the polynomial log2 and exp2, the four curves in one vector (0 where t is
    // 0, whose sign makes it vanish).
    float4 f = select((float4)(0.0f), colorPowerx4(t, alpha), t > 0.0f);
    const float4 s = smoothstep(0.03f, 0.06f, d);
    f = select(f, s * f + (1.0f - s) * t, alpha < 1.0f);
    const float4 inside = sigma * f;
    const float4 value = select(0.5f * (inside + outside), inside, d < sigma);
    return g + sign(delta) * select(value, outside, d > sigma);
}

__kernel void rTransform4(__global const float *lum, __global float *out, float4 reference, float4 sigma,
                          float4 alpha, float4 beta, int count)
{
    const int i = get_global_id(0);
    if (i >= count)
        return;
    vstore4(clarityRemap((float4)(lum[i]), reference, sigma, alpha, beta), i, out);
}

// A remapped pyramid's coefficients at a pixel: its fine Gaussian level less the coarser one
// upsampled.
float4 clarityCoefficients(__global const float *levels, int2 offsets, int2 size, int2 coarseSize, int2 p)
{
    float4 c;
#define CLARITY_LOAD(X, Y) vload4(offsets.y + (Y) * coarseSize.x + (X), levels)
    CLARITY_UPSAMPLE(float4, CLARITY_LOAD, c)
#undef CLARITY_LOAD
    return vload4(clarityIndex(offsets.x, size, p), levels) - c;
}

// The base Laplacian level's share of the two reference intervals around the current pyramid's
// lower reference: the one below it, from the previous pyramid's upper reference (when
// hasBelow), and its own, up to its upper reference (when hasOwn). references: the previous
// pyramid's upper, the current pyramid's lower and upper reference. The remapped coefficients are
// formed only where the base's smoothed luminance falls inside an interval, so no remapped
// Laplacian is stored; on the border between the two intervals the own one counts, as it would
// when written after the other. ends: 1 when the own interval is the first, which also takes
// luminance below 0, 2 when the interval below is the last, which also takes luminance above 1.
// offsets: the level's and the coarser level's, equal in every pyramid.
__kernel void InterpolateLocalLaplacian(__global const float *previous, __global const float *current,
                                        __global const float *baseGaussian, __global float *baseLaplacian,
                                        int2 offsets, int2 size, int2 coarseSize, float4 references, int hasBelow,
                                        int hasOwn, float weight, int ends)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= size.x || p.y >= size.y)
        return;
    const int i = clarityIndex(offsets.x, size, p);
    const float y = baseGaussian[i];
    float t = (y - references.y) / (references.z - references.y);
    if ((ends & 1) != 0)
        t = fmax(t, 0.0f);
    float2 low, high;
    if (hasOwn != 0 && t >= 0.0f && t <= 1.0f) {
        // Amount and structure of the lower reference in x and y, of the upper in z and w.
        const float4 c = clarityCoefficients(current, offsets, size, coarseSize, p);
        low = c.xy;
        high = c.zw;
    } else {
        t = (y - references.x) / (references.y - references.x);
        if ((ends & 2) != 0)
            t = fmin(t, 1.0f);
        if (hasBelow == 0 || !(t >= 0.0f && t <= 1.0f))
            return;
        low = clarityCoefficients(previous, offsets, size, coarseSize, p).zw;
        high = clarityCoefficients(current, offsets, size, coarseSize, p).xy;
    }
    const float2 pair = mix((float2)(low.y, high.y), (float2)(low.x, high.x), weight);
    baseLaplacian[i] = mix(pair.x, pair.y, t);
}

// The picture's colours scaled by the ratio of the new luminance to the old one at the half-size
// pixel that holds each pixel, on the grid that starts shift pixels before the picture.
__kernel void ConvertFromLuminance(read_only image2d_t input, __global const float *lum,
                                   __global const float *newLum, write_only image2d_t output, int wideGamut,
                                   int2 outSize, int2 halfSize, int2 shift)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= outSize.x || p.y >= outSize.y || p.x >= get_image_width(output) || p.y >= get_image_height(output))
        return;
    // Pixels past the input repeat its edge, as the nearest clamping sampler gives them.
    const int2 q = clamp(p, (int2)(0), (int2)(get_image_width(input) - 1, get_image_height(input) - 1));
    float4 c = encodeWorkingSpaceVector(fmax(read_imagef(input, q), (float4)(0.0f)), wideGamut);
    const int i = clarityIndex(0, halfSize, (p + shift) / 2);
    const float y0 = fmax(lum[i], 0.0f);
    const float y1 = fmax(newLum[i], 0.0f);
    if (y0 != 0.0f)
        c.xyz *= y1 / y0;
    write_imagef(output, p, decodeWorkingSpaceVector(fmax(c, (float4)(0.0f)), wideGamut));
}
