// Places one layer image on the canvas and blends it over the composite so far. Blend formulas
// work on sRGB-encoded values whatever the working space, as users expect the modes to look.
//
// Each work item takes COMPOSITOR_LANES (eight) neighbouring pixels of a row and holds each channel as a
// float8 of their values, so the blend arithmetic runs in the device's vector units: the CPU devices run
// the work items of a group one after another and would otherwise work a pixel at a time. Per-pixel
// branches are selects over the eight lanes.

//#include <:/kernels/Color.cl>
//#include <:/kernels/CompositorLanes.h>

typedef struct {
    float8 r, g, b, a;
} CompositorPixels;

// A lane count the vectors do not hold fails the program's build here rather than a render.
typedef char CompositorLanesFitTheVectors[vec_step(float8) == COMPOSITOR_LANES ? 1 : -1];

CompositorPixels compositorSplat(float4 c)
{
    CompositorPixels p = {(float8)(c.x), (float8)(c.y), (float8)(c.z), (float8)(c.w)};
    return p;
}

// Eight interleaved RGBA pixels (two float16s) as four channels, and back.
CompositorPixels compositorDeinterleave(float16 low, float16 high)
{
    CompositorPixels p = {(float8)(low.s048c, high.s048c), (float8)(low.s159d, high.s159d),
                          (float8)(low.s26ae, high.s26ae), (float8)(low.s37bf, high.s37bf)};
    return p;
}

void compositorInterleave(CompositorPixels p, float16 *low, float16 *high)
{
    const float16 rg = shuffle2(p.r, p.g, (uint16)(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
    const float16 ba = shuffle2(p.b, p.a, (uint16)(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
    *low = shuffle2(rg, ba, (uint16)(0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23));
    *high = shuffle2(rg, ba, (uint16)(8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31));
}

// Pixels gathered one at a time, in lanes, and spread back out.
typedef struct {
    float r[COMPOSITOR_LANES], g[COMPOSITOR_LANES], b[COMPOSITOR_LANES], a[COMPOSITOR_LANES];
} CompositorLanes;

void compositorSetLane(CompositorLanes *lanes, int lane, float4 c)
{
    lanes->r[lane] = c.x;
    lanes->g[lane] = c.y;
    lanes->b[lane] = c.z;
    lanes->a[lane] = c.w;
}

float4 compositorLane(const CompositorLanes *lanes, int lane)
{
    return (float4)(lanes->r[lane], lanes->g[lane], lanes->b[lane], lanes->a[lane]);
}

CompositorPixels compositorFromLanes(const CompositorLanes *lanes)
{
    CompositorPixels p = {vload8(0, lanes->r), vload8(0, lanes->g), vload8(0, lanes->b), vload8(0, lanes->a)};
    return p;
}

CompositorLanes compositorToLanes(CompositorPixels p)
{
    CompositorLanes lanes;
    vstore8(p.r, 0, lanes.r);
    vstore8(p.g, 0, lanes.g);
    vstore8(p.b, 0, lanes.b);
    vstore8(p.a, 0, lanes.a);
    return lanes;
}

// The composite's pixels from first on, count of them (eight but at the row's end): RGBA halves.
CompositorPixels compositorLoad(__global const half *pixels, size_t first, int count)
{
    if (count == COMPOSITOR_LANES)
        return compositorDeinterleave(vload_half16(0, pixels + 4 * first), vload_half16(1, pixels + 4 * first));
    CompositorLanes lanes;
    for (int lane = 0; lane < COMPOSITOR_LANES; ++lane)
        compositorSetLane(&lanes, lane, lane < count ? vload_half4(first + (size_t)lane, pixels) : (float4)(0.0f));
    return compositorFromLanes(&lanes);
}

// Rounded to the nearest half, as an image write rounds it.
void compositorStore(CompositorPixels p, __global half *pixels, size_t first, int count)
{
    if (count == COMPOSITOR_LANES) {
        float16 low, high;
        compositorInterleave(p, &low, &high);
        vstore_half16_rte(low, 0, pixels + 4 * first);
        vstore_half16_rte(high, 1, pixels + 4 * first);
        return;
    }
    const CompositorLanes lanes = compositorToLanes(p);
    for (int lane = 0; lane < count; ++lane)
        vstore_half4_rte(compositorLane(&lanes, lane), first + (size_t)lane, pixels);
}

// The layer pixel at a texel, transparent beyond the layer: pixels are RGBA half floats, or
// floats where the layer image holds floats.
float4 compositorTexel(__global const half *layer, int layerFloat, int2 layerSize, int2 t)
{
    if (t.x < 0 || t.y < 0 || t.x >= layerSize.x || t.y >= layerSize.y)
        return (float4)(0.0f);
    const size_t index = (size_t)t.y * (size_t)layerSize.x + (size_t)t.x;
    return layerFloat == 1 ? vload4(index, (__global const float *)layer) : vload_half4(index, layer);
}

// Bilinear filtering as a linear, clamping sampler does it: the four texels about the position,
// those beyond the layer transparent, weighed by the position's fractions.
float4 compositorBilinear(__global const half *layer, int layerFloat, int2 layerSize, float2 position)
{
    const float2 u = position - 0.5f;
    const float2 f = floor(u);
    const int2 t = convert_int2(f);
    const float2 w = fmin(u - f, 0x1.fffffep-1f);
    return (1.0f - w.x) * (1.0f - w.y) * compositorTexel(layer, layerFloat, layerSize, t) +
           w.x * (1.0f - w.y) * compositorTexel(layer, layerFloat, layerSize, t + (int2)(1, 0)) +
           (1.0f - w.x) * w.y * compositorTexel(layer, layerFloat, layerSize, t + (int2)(0, 1)) +
           w.x * w.y * compositorTexel(layer, layerFloat, layerSize, t + (int2)(1, 1));
}

// The layer's pixels under eight pixel centres of a row whose layer positions are (qx, qy).
// Where pixel centres fall on texel centres (aligned), the texels are read unfiltered, eight at
// once where they lie inside the layer; otherwise each is filtered, with extra samples d apart
// along the axis scaled further down than the level the image is read from.
CompositorPixels compositorSample(__global const half *layer, int layerFloat, int2 layerSize, int2 lim,
                                  float8 qx, float8 qy, int count, int aligned, int n, float2 d)
{
    if (aligned == 1) {
        const int2 first = (int2)((int)floor(qx.s0), (int)floor(qy.s0));
        if (count == COMPOSITOR_LANES && first.y >= 0 && first.y < lim.y && first.x >= 0 &&
            first.x + COMPOSITOR_LANES <= lim.x) {
            const size_t index = (size_t)first.y * (size_t)layerSize.x + (size_t)first.x;
            if (layerFloat == 1) {
                __global const float *texels = (__global const float *)layer + 4 * index;
                return compositorDeinterleave(vload16(0, texels), vload16(1, texels));
            }
            return compositorDeinterleave(vload_half16(0, layer + 4 * index), vload_half16(1, layer + 4 * index));
        }
    }

    float xs[COMPOSITOR_LANES], ys[COMPOSITOR_LANES];
    vstore8(qx, 0, xs);
    vstore8(qy, 0, ys);
    const float2 upper = convert_float2(lim) + 0.5f;
    CompositorLanes lanes;
    for (int lane = 0; lane < COMPOSITOR_LANES; ++lane) {
        const float2 q = (float2)(xs[lane], ys[lane]);
        float4 sum = (float4)(0.0f);
        if (aligned == 1) {
            const int2 texel = convert_int2(floor(q));
            if (all(texel >= 0) && all(texel < lim))
                sum = compositorTexel(layer, layerFloat, layerSize, texel);
        } else {
            for (int i = 0; i < n; ++i) {
                const float2 position = q + d * (float)i;
                if (position.x >= 0.0f && position.y >= 0.0f && position.x < upper.x && position.y < upper.y)
                    sum += compositorBilinear(layer, layerFloat, layerSize, position);
            }
            sum /= (float)n;
        }
        compositorSetLane(&lanes, lane, sum);
    }
    return compositorFromLanes(&lanes);
}

// The sRGB transfer curves come from a table the host computes once: 1025 steps of the encoded
// value over the square root of the linear value (which straightens the curve's steep start),
// then 1025 steps of the linear value over the encoded one, each read with linear interpolation;
// the error stays below 1e-5.
float8 compositorCurve(__global const float *curve, float8 v)
{
    const float8 x = v * 1024.0f;
    const int8 i = clamp(convert_int8(x), 0, 1023);
    const float8 low = (float8)(curve[i.s0], curve[i.s1], curve[i.s2], curve[i.s3], curve[i.s4], curve[i.s5],
                                curve[i.s6], curve[i.s7]);
    const float8 high = (float8)(curve[i.s0 + 1], curve[i.s1 + 1], curve[i.s2 + 1], curve[i.s3 + 1],
                                 curve[i.s4 + 1], curve[i.s5 + 1], curve[i.s6 + 1], curve[i.s7 + 1]);
    return low + (high - low) * (x - convert_float8(i));
}

CompositorPixels compositorPrimaries(__constant const float *m, CompositorPixels c)
{
    CompositorPixels p = {m[0] * c.r + m[1] * c.g + m[2] * c.b, m[3] * c.r + m[4] * c.g + m[5] * c.b,
                          m[6] * c.r + m[7] * c.g + m[8] * c.b, c.a};
    return p;
}

CompositorPixels compositorClamp(CompositorPixels c)
{
    CompositorPixels p = {clamp(c.r, 0.0f, 1.0f), clamp(c.g, 0.0f, 1.0f), clamp(c.b, 0.0f, 1.0f),
                          clamp(c.a, 0.0f, 1.0f)};
    return p;
}

// Working-space colours to sRGB-encoded values within 0..1; values beyond 0..1 are clipped first,
// as the blend clips them anyway, and NaN reads as 0.
CompositorPixels compositorEncode(CompositorPixels c, int profile, __global const float *curves)
{
    if (profile == 1)
        c = compositorPrimaries(proPhotoToSrgbMatrix, c);
    c = compositorClamp(c);
    CompositorPixels p = {compositorCurve(curves, sqrt(c.r)), compositorCurve(curves, sqrt(c.g)),
                          compositorCurve(curves, sqrt(c.b)), c.a};
    return compositorClamp(p);
}

CompositorPixels compositorDecode(CompositorPixels c, int profile, __global const float *curves)
{
    c = compositorClamp(c);
    __global const float *decode = curves + 1025;
    CompositorPixels p = {compositorCurve(decode, c.r), compositorCurve(decode, c.g), compositorCurve(decode, c.b),
                          c.a};
    p = compositorClamp(p);
    if (profile == 1)
        p = compositorPrimaries(srgbToProPhotoMatrix, p);
    return p;
}

// A colour in the working space clipped to the sRGB gamut, as a trip through the encoded blend
// space leaves it: the transfer curves map 0..1 onto itself in order, so only the clip remains.
CompositorPixels compositorClip(CompositorPixels c, int profile)
{
    if (profile == 1)
        return compositorPrimaries(srgbToProPhotoMatrix, compositorClamp(compositorPrimaries(proPhotoToSrgbMatrix, c)));
    return compositorClamp(c);
}

CompositorPixels compositorSelect(CompositorPixels a, CompositorPixels b, int8 chooseB)
{
    CompositorPixels p = {select(a.r, b.r, chooseB), select(a.g, b.g, chooseB), select(a.b, b.b, chooseB),
                          select(a.a, b.a, chooseB)};
    return p;
}

// The mode's mix of encoded base and blend pixels, with the layer's coverage a over the base.
CompositorPixels compositorMix(int mode, CompositorPixels base, CompositorPixels blend, float opacity, float8 qx,
                               float8 qy)
{
    CompositorPixels mixed;
    if (blendModeIsSeparable(mode)) {
        const float8 coverage = blend.a * opacity;
        const float8 threshold = mode == 1 ? dissolveThreshold(qx, qy) : (float8)(0.0f);
        mixed.r = blendChannelMix(mode, base.r, blend.r, coverage, threshold);
        mixed.g = blendChannelMix(mode, base.g, blend.g, coverage, threshold);
        mixed.b = blendChannelMix(mode, base.b, blend.b, coverage, threshold);
    } else {
        // The hue, saturation, colour and luminosity modes mix the channels together: a pixel
        // at a time.
        const CompositorLanes baseLanes = compositorToLanes(base);
        const CompositorLanes blendLanes = compositorToLanes(blend);
        float xs[COMPOSITOR_LANES], ys[COMPOSITOR_LANES];
        vstore8(qx, 0, xs);
        vstore8(qy, 0, ys);
        CompositorLanes lanes;
        for (int lane = 0; lane < COMPOSITOR_LANES; ++lane) {
            const float3 m = blendMix(mode, compositorLane(&baseLanes, lane), compositorLane(&blendLanes, lane),
                                      opacity, (float2)(xs[lane], ys[lane]));
            compositorSetLane(&lanes, lane, (float4)(m, 0.0f));
        }
        mixed = compositorFromLanes(&lanes);
    }
    mixed.a = (float8)(0.0f);
    return mixed;
}

// The pixels where the result is one of the two colours, clipped: the base where the layer is
// transparent (nothing where the base is empty too), the layer where it covers an empty base or
// is an opaque Normal pixel.
CompositorPixels compositorUnmixed(CompositorPixels base, CompositorPixels blend, float8 baseAlpha,
                                   float8 layerAlpha, int8 layerOnly, int profile)
{
    CompositorPixels baseClipped = compositorClip(base, profile);
    baseClipped.a = baseAlpha;
    baseClipped = compositorSelect(compositorSplat((float4)(0.0f)), baseClipped, baseAlpha > 0.0f);
    CompositorPixels layerClipped = compositorClip(blend, profile);
    layerClipped.a = clamp(layerAlpha, 0.0f, 1.0f);
    return compositorSelect(baseClipped, layerClipped, layerOnly);
}

CompositorPixels compositorBlend(int mode, CompositorPixels base, CompositorPixels blend, float opacity, float8 qx,
                                 float8 qy, int profile, __global const float *curves)
{
    // Pixels that take one of the two colours, often most of a text or masked layer, skip the
    // transfer curves when all eight are such; where all eight mix, the plain colours are not made.
    const float8 baseAlpha = clamp(base.a, 0.0f, 1.0f);
    const float8 layerAlpha = clamp(blend.a, 0.0f, 1.0f) * opacity;
    const int8 layerTransparent = layerAlpha == 0.0f;
    const int8 opaqueNormal = mode == 0 ? layerAlpha >= 1.0f : (int8)(0);
    const int8 layerOnly = !layerTransparent & ((baseAlpha == 0.0f) | opaqueNormal);
    const int8 mixedPixels = !layerTransparent & !layerOnly;
    if (!any(mixedPixels))
        return compositorUnmixed(base, blend, baseAlpha, layerAlpha, layerOnly, profile);

    const CompositorPixels encodedBase = compositorEncode(base, profile, curves);
    const CompositorPixels encodedBlend = compositorEncode(blend, profile, curves);
    const CompositorPixels mixed = compositorMix(mode, encodedBase, encodedBlend, opacity, qx, qy);
    const float8 a = encodedBlend.a * opacity;
    CompositorPixels covered;
    covered.a = blendAlpha(a, encodedBase.a);
    covered.r = blendCoverage(encodedBase.r, encodedBlend.r, mixed.r, a, encodedBase.a, covered.a);
    covered.g = blendCoverage(encodedBase.g, encodedBlend.g, mixed.g, a, encodedBase.a, covered.a);
    covered.b = blendCoverage(encodedBase.b, encodedBlend.b, mixed.b, a, encodedBase.a, covered.a);
    const CompositorPixels decoded = compositorDecode(covered, profile, curves);
    if (all(mixedPixels))
        return decoded;
    return compositorSelect(compositorUnmixed(base, blend, baseAlpha, layerAlpha, layerOnly, profile), decoded,
                            mixedPixels);
}

CompositorPixels compositorMixWith(CompositorPixels p, float4 c, float amount)
{
    CompositorPixels q = {mix(p.r, (float8)(c.x), amount), mix(p.g, (float8)(c.y), amount),
                          mix(p.b, (float8)(c.z), amount), mix(p.a, (float8)(c.w), amount)};
    return q;
}

// The mask's coverage under each pixel centre (by the texel it falls in), 1 without a mask.
float8 compositorMaskCoverage(__global const ushort *mask, int2 lim, float8 qx, float8 qy)
{
    if (!mask)
        return (float8)(1.0f);
    float xs[COMPOSITOR_LANES], ys[COMPOSITOR_LANES], m[COMPOSITOR_LANES];
    vstore8(qx, 0, xs);
    vstore8(qy, 0, ys);
    for (int lane = 0; lane < COMPOSITOR_LANES; ++lane) {
        const float x = xs[lane], y = ys[lane];
        if (x < 0.0f || y < 0.0f || x >= (float)lim.x || y >= (float)lim.y)
            m[lane] = 0.0f;
        else
            m[lane] = mask[(int)floor(y) * lim.x + (int)floor(x)] / 65535.0f;
    }
    return vload8(0, m);
}

// The composite so far and the layer are rows of RGBA pixels (the CPU devices read buffers many
// times faster than images). Each work item reads its eight pixels of the composite and writes
// the results back.
__kernel void Composite(__global half *composite, __global const half *layer,
                        int layerFloat, int2 layerSize, int2 limit, int2 steps, float16 matrix, float opacity,
                        int blendMode, int tint, int profile, int maskMix, __global const ushort *mask,
                        float levelScale, int aligned, __global const float *curves, int plainBackdrop,
                        float4 background, int2 size)
{
    const int x = get_global_id(0) * COMPOSITOR_LANES;
    const int y = get_global_id(1);
    if (x >= size.x || y >= size.y)
        return;
    const int count = min(COMPOSITOR_LANES, size.x - x);
    const size_t first = (size_t)y * (size_t)size.x + (size_t)x;

    const int2 lim = min(layerSize, limit);
    // Under the first layer the backdrop is the background colour alone.
    const CompositorPixels b = plainBackdrop == 1 ? compositorSplat(background) : compositorLoad(composite, first, count);

    const float8 cx = (float8)((float)x) + (float8)(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f);
    const float cy = (float)y + 0.5f;
    const float8 qx = matrix.s0 * cx + matrix.s1 * cy + matrix.s3;
    const float8 qy = matrix.s4 * cx + matrix.s5 * cy + matrix.s7;

    // Anisotropic reduction: extra samples along the axis that is scaled further down than the
    // level the image is read from.
    const int n = max(max(steps.x, steps.y), 1);
    float2 d = (float2)(0.0f, 0.0f);
    if (steps.x > steps.y)
        d = (float2)(1.0f / levelScale, 0.0f);
    else if (steps.x < steps.y)
        d = (float2)(0.0f, 1.0f / levelScale);
    const CompositorPixels s = compositorSample(layer, layerFloat, layerSize, lim, qx, qy, count, aligned, n, d);

    CompositorPixels result;
    if (maskMix == 0) {
        result = compositorBlend(blendMode, b, s, opacity, qx, qy, profile, curves);
    } else {
        const float8 m = compositorMaskCoverage(mask, lim, qx, qy) * opacity;
        result.r = mix(b.r, s.r, m);
        result.g = mix(b.g, s.g, m);
        result.b = mix(b.b, s.b, m);
        result.a = mix(b.a, s.a, m);
    }

    if (tint == 1) {
        result = compositorMixWith(result, (float4)(1.0f, 0.0f, 0.0f, 1.0f), 0.25f);
    }
    compositorStore(result, composite, first, count);
}

// Flattens the composite over an opaque colour as Composite lays a layer at Normal and full opacity
// over an opaque backdrop, with the same mix: the composite is the layer, the colour the backdrop.
// Pixels already opaque are left as they are, to the bit.
__kernel void FlattenOver(__global half *composite, float4 backdrop, int profile, __global const float *curves,
                          int2 size)
{
    const int x = get_global_id(0) * COMPOSITOR_LANES;
    const int y = get_global_id(1);
    if (x >= size.x || y >= size.y)
        return;
    const int count = min(COMPOSITOR_LANES, size.x - x);
    const size_t first = (size_t)y * (size_t)size.x + (size_t)x;
    const CompositorPixels layer = compositorLoad(composite, first, count);
    // Lanes past the row's end read as transparent and are not stored.
    const int8 opaque = layer.a >= 1.0f;
    if (all(opaque))
        return;
    const float8 cx = (float8)((float)x) + (float8)(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f);
    const float8 cy = (float8)((float)y + 0.5f);
    const CompositorPixels flattened =
        compositorBlend(0, compositorSplat(backdrop), layer, 1.0f, cx, cy, profile, curves);
    compositorStore(compositorSelect(flattened, layer, opaque), composite, first, count);
}

// A layer image of another format, as float pixels for the composite.
__kernel void LayerToBuffer(__read_only image2d_t layer, __global float *pixels, int2 size)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= size.x || p.y >= size.y)
        return;
    vstore4(read_imagef(layer, p), (size_t)p.y * (size_t)size.x + (size_t)p.x, pixels);
}
