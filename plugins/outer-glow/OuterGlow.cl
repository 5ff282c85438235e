// The halo under the layer: the blurred copy's alpha, doubled and made denser by the spread,
// tinted with the glow colour and composited under the layer's own pixels.

__constant sampler_t outerGlowLinear = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;

bool outerGlowInside(float2 p, int2 size)
{
    return p.x >= 0.5f && p.y >= 0.5f && p.x <= size.x - 0.5f && p.y <= size.y - 0.5f;
}

// A filtered read; at a pixel centre that pixel, whose plain read costs the device a fraction.
float4 outerGlowRead(read_only image2d_t image, float2 position)
{
    const float2 corner = position - 0.5f;
    return all(corner == floor(corner)) ? read_imagef(image, convert_int2(corner))
                                        : read_imagef(image, outerGlowLinear, position);
}

// Writes the effect's output directly: pixels of the launch beyond the valid area (outPx) stay
// transparent.
__kernel void OuterGlow(read_only image2d_t blurred, read_only image2d_t input, write_only image2d_t output,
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
    if (outerGlowInside(g, (int2)(get_image_width(blurred), get_image_height(blurred))))
        glowAlpha = outerGlowRead(blurred, g).w;
    float a = clamp(2.0f * glowAlpha, 0.0f, 1.0f);
    a = clamp(a / max(1.0f - spread, 0.001f), 0.0f, 1.0f) * color.w;
    const float4 result = (float4)(src.xyz * src.w, src.w) + (float4)(color.xyz * a, a) * (1.0f - src.w);
    write_imagef(output, p, result.w > 0.0f ? (float4)(result.xyz / result.w, result.w) : result);
}
