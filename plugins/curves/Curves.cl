//#include <:effects/common/Color.cl>

__constant sampler_t curvesInputSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
__constant sampler_t curvesTableSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;

float curvesTexel(read_only image2d_t lut, float x, int row, int channel)
{
    const float4 texel = read_imagef(lut, curvesTableSampler, (float2)(x, row + 0.5f));
    return channel == 0 ? texel.x : channel == 1 ? texel.y : channel == 2 ? texel.z : texel.w;
}

// Inside 0..1 the table is read with bilinear filtering; beyond it the curve continues along its
// end slope, so values of high dynamic range layers are not clipped.
float curvesLookup(read_only image2d_t lut, float v, int row, int channel)
{
    const float w = (float)get_image_width(lut);
    if (v > 1.0f) {
        const float last = curvesTexel(lut, w - 0.5f, row, channel);
        const float previous = curvesTexel(lut, w - 1.5f, row, channel);
        return last + (last - previous) * (v - 1.0f) * w;
    }
    if (v < 0.0f) {
        const float first = curvesTexel(lut, 0.5f, row, channel);
        const float second = curvesTexel(lut, 1.5f, row, channel);
        return first + (first - second) * (-v) * w;
    }
    return curvesTexel(lut, 0.5f + v * (w - 1.0f), row, channel);
}

__kernel void Curves(read_only image2d_t input, read_only image2d_t lut, write_only image2d_t output, int wideGamut)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= get_image_width(output) || p.y >= get_image_height(output))
        return;
    float4 c = read_imagef(input, curvesInputSampler, convert_float2(p) + 0.5f);
    if (wideGamut == 1)
        c = proPhotoToSrgb(c);
    c.x = curvesLookup(lut, curvesLookup(lut, c.x, 0, 3), 0, 0);
    c.y = curvesLookup(lut, curvesLookup(lut, c.y, 0, 3), 0, 1);
    c.z = curvesLookup(lut, curvesLookup(lut, c.z, 0, 3), 0, 2);
    c.w = curvesLookup(lut, c.w, 1, 3);
    if (wideGamut == 1)
        c = srgbToProPhoto(c);
    write_imagef(output, p, c);
}
