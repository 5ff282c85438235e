// Places one layer image on the canvas and blends it over the composite so far. Blend formulas
// work on sRGB-encoded values whatever the working space, as users expect the modes to look.

//#include <:/kernels/Color.cl>

// The sRGB transfer curves come from a table the host computes once: 1025 steps of the encoded
// value over the square root of the linear value (which straightens the curve's steep start),
// then 1025 steps of the linear value over the encoded one, each read with linear interpolation.
// The work-items run one at a time on the CPU devices, where this costs a fraction of a log2 and
// an exp2 per channel; the error stays below 1e-5.
float compositorCurve(__global const float *curve, float v)
{
    const float x = v * 1024.0f;
    const int i = clamp((int)x, 0, 1023);
    const float low = curve[i];
    return low + (curve[i + 1] - low) * (x - (float)i);
}

// Values beyond 0..1 are clipped first, as the blend clips them anyway; NaN reads as 0.
float3 compositorSrgbEncode(float3 x, __global const float *curves)
{
    const float3 u = sqrt(clamp(x, 0.0f, 1.0f));
    return (float3)(compositorCurve(curves, u.x), compositorCurve(curves, u.y), compositorCurve(curves, u.z));
}

float3 compositorSrgbDecode(float3 x, __global const float *curves)
{
    const float3 v = clamp(x, 0.0f, 1.0f);
    __global const float *decode = curves + 1025;
    return (float3)(compositorCurve(decode, v.x), compositorCurve(decode, v.y), compositorCurve(decode, v.z));
}

float4 compositorEncode(float4 c, int profile, __global const float *curves)
{
    if (profile == 1)
        c = proPhotoToSrgb(c);
    c.xyz = compositorSrgbEncode(c.xyz, curves);
    return clamp(c, 0.0f, 1.0f);
}

// A colour in the working space clipped to the sRGB gamut, as a trip through the encoded blend
// space leaves it: the transfer curves map 0..1 onto itself in order, so only the clip remains.
float3 compositorClip(float3 c, int profile)
{
    if (profile == 1)
        return srgbToProPhoto(clamp(proPhotoToSrgb((float4)(c, 0.0f)), 0.0f, 1.0f)).xyz;
    return clamp(c, 0.0f, 1.0f);
}

float4 compositorBlend(int mode, float4 base, float4 blend, float opacity, float2 position, int profile,
                       __global const float *curves)
{
    // Where the layer pixel is transparent, where the base is empty, or where an opaque Normal
    // pixel covers the base, the result is one of the two colours: those pixels, often most of a
    // text or masked layer, skip the transfer curves.
    const float baseAlpha = clamp(base.w, 0.0f, 1.0f);
    const float layerAlpha = clamp(blend.w, 0.0f, 1.0f) * opacity;
    if (layerAlpha == 0.0f)
        return baseAlpha > 0.0f ? (float4)(compositorClip(base.xyz, profile), baseAlpha) : (float4)(0.0f);
    if (baseAlpha == 0.0f || (mode == 0 && layerAlpha >= 1.0f))
        return (float4)(compositorClip(blend.xyz, profile), clamp(layerAlpha, 0.0f, 1.0f));

    base = compositorEncode(base, profile, curves);
    blend = compositorEncode(blend, profile, curves);
    const float4 mixed = blendEncoded(mode, base, blend, opacity, position);
    float4 result = clamp((float4)(compositorSrgbDecode(mixed.xyz, curves), mixed.w), 0.0f, 1.0f);
    if (profile == 1)
        result = srgbToProPhoto(result);
    return result;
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

// The composite so far and the layer are rows of RGBA pixels read and written whole at a time
// (the CPU devices read buffers many times faster than images). Each work item reads its pixel
// of the composite and writes the result back, rounded to the nearest half as an image write
// rounds it.
__kernel void Composite(__global half *composite, __global const half *layer,
                        int layerFloat, int2 layerSize, int2 limit, int2 steps, float16 matrix, float opacity,
                        int blendMode, int tint, int profile, int maskMix, __global const ushort *mask,
                        float levelScale, int aligned, __global const float *curves, int plainBackdrop,
                        float4 background, int2 size)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= size.x || p.y >= size.y)
        return;
    const size_t index = (size_t)p.y * (size_t)size.x + (size_t)p.x;

    const int2 lim = min(layerSize, limit);
    const float2 centre = convert_float2(p) + 0.5f;
    // Under the first layer the backdrop is the background colour alone.
    const float4 b = plainBackdrop == 1 ? background : vload_half4(index, composite);

    const float2 q = (float2)(matrix.s0 * centre.x + matrix.s1 * centre.y + matrix.s3,
                              matrix.s4 * centre.x + matrix.s5 * centre.y + matrix.s7);

    // Anisotropic reduction: extra samples along the axis that is scaled further down than the
    // level the image is read from.
    const int n = max(max(steps.x, steps.y), 1);
    float2 d = (float2)(0.0f, 0.0f);
    if (steps.x > steps.y)
        d = (float2)(1.0f / levelScale, 0.0f);
    else if (steps.x < steps.y)
        d = (float2)(0.0f, 1.0f / levelScale);
    const float2 upper = convert_float2(lim) + 0.5f;
    float4 sum = (float4)(0.0f);
    if (aligned == 1) {
        // Pixel centres fall on texel centres, where filtering would return the texel itself.
        const int2 texel = convert_int2(floor(q));
        if (all(texel >= 0) && all(texel < lim))
            sum = compositorTexel(layer, layerFloat, layerSize, texel);
    } else {
        for (int i = 0; i < n; ++i) {
            const float2 position = q + d * (float)i;
            if (position.x >= 0.0f && position.y >= 0.0f && position.x < upper.x && position.y < upper.y)
                sum += compositorBilinear(layer, layerFloat, layerSize, position);
        }
    }
    const float4 s = sum / (float)n;

    float4 result;
    if (maskMix == 0) {
        result = compositorBlend(blendMode, b, s, opacity, q, profile, curves);
    } else {
        float m = 1.0f;
        if (mask) {
            if (q.x < 0.0f || q.y < 0.0f || q.x >= (float)lim.x || q.y >= (float)lim.y)
                m = 0.0f;
            else
                m = mask[(int)floor(q.y) * lim.x + (int)floor(q.x)] / 65535.0f;
        }
        result = mix(b, s, m * opacity);
    }

    if (tint == 1)
        result = mix(result, (float4)(1.0f, 0.0f, 0.0f, 1.0f), 0.25f);
    vstore_half4_rte(result, index, composite);
}

// A layer image of another format, as float pixels for the composite.
__kernel void LayerToBuffer(__read_only image2d_t layer, __global float *pixels, int2 size)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= size.x || p.y >= size.y)
        return;
    vstore4(read_imagef(layer, p), (size_t)p.y * (size_t)size.x + (size_t)p.x, pixels);
}
