//#include <:effects/common/Color.cl>

__constant sampler_t curvesInputSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

// The table is a buffer of 2 x width float4 entries (row 0 red, green, blue and master; row 1 alpha
// in w). Reading it with a linear interpolation in code costs a fraction of filtered image reads
// on the CPU device, with the same values.
// Four values looked up at once, lane k of v in the table column that starts at float offset
// columns.k (4 * row * w + channel), one vector of arithmetic for the four. Inside 0..1 the table is
// interpolated linearly; beyond it the curve continues along its end slope, so values of high
// dynamic range layers are not clipped.
float4 curvesLookup4(__global const float4 *lut, int w, float4 v, int4 columns)
{
    __global const float *table = (__global const float *)lut;
    const float4 x = v * (float)(w - 1);
    // Clamped both ways: a NaN or out-of-range lane must not index outside the table.
    const int4 i = clamp(convert_int4(x), 0, w - 2);
    const int4 at = i * 4 + columns;
    const float4 low = (float4)(table[at.x], table[at.y], table[at.z], table[at.w]);
    const float4 high = (float4)(table[at.x + 4], table[at.y + 4], table[at.z + 4], table[at.w + 4]);
    const float4 inside = low + (high - low) * (x - convert_float4(i));
    const int4 end = (w - 1) * 4 + columns;
    const float4 last = (float4)(table[end.x], table[end.y], table[end.z], table[end.w]);
    const float4 previous = (float4)(table[end.x - 4], table[end.y - 4], table[end.z - 4], table[end.w - 4]);
    const float4 first = (float4)(table[columns.x], table[columns.y], table[columns.z], table[columns.w]);
    const float4 second = (float4)(table[columns.x + 4], table[columns.y + 4], table[columns.z + 4], table[columns.w + 4]);
    const float4 above = last + (last - previous) * (v - 1.0f) * (float)w;
    const float4 below = first + (first - second) * (-v) * (float)w;
    return select(select(inside, below, v < 0.0f), above, v > 1.0f);
}

__kernel void Curves(read_only image2d_t input, __global const float4 *lut, int lutWidth, write_only image2d_t output,
                     int wideGamut)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= get_image_width(output) || p.y >= get_image_height(output))
        return;
    float4 c = read_imagef(input, curvesInputSampler, p);
    if (wideGamut == 1)
        c = proPhotoToSrgb(c);
    // The colours through the master curve and alpha through its own (row 1); then each colour
    // through its channel's curve.
    const float4 master = curvesLookup4(lut, lutWidth, c, (int4)(3, 3, 3, 4 * lutWidth + 3));
    const float4 rgb = curvesLookup4(lut, lutWidth, master, (int4)(0, 1, 2, 3));
    c = (float4)(rgb.xyz, master.w);
    if (wideGamut == 1)
        c = srgbToProPhoto(c);
    write_imagef(output, p, c);
}
