// Kernels of the layer renderer: a layer's own pixels (image file, solid colour, text coverage,
// the backdrop for adjustment layers), the reduction to the render scale, layer masks and the
// blend of an effect's output with its input by the effect's mask. Images are RGBA, linear in the
// working space, row 0 at the bottom.

__constant sampler_t layerNearestSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_NEAREST;
__constant sampler_t layerLinearSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_LINEAR;
__constant sampler_t layerTableSampler = CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

static bool layerOutside(int2 position, int2 size, __write_only image2d_t output)
{
    return position.x >= min(size.x, get_image_width(output)) || position.y >= min(size.y, get_image_height(output));
}

static float3 layerSrgbDecode(float3 value)
{
    const float3 low = value / 12.92f;
    const float3 high = pow(fmax((value + 0.055f) / 1.055f, 0.0f), 2.4f);
    return select(high, low, isless(value, (float3)(0.04045f)) | isequal(value, (float3)(0.04045f)));
}

static float3 layerProPhotoToSrgb(float3 c)
{
    return (float3)(2.0342f * c.x - 0.7274f * c.y - 0.3068f * c.z,
                    -0.2289f * c.x + 1.2318f * c.y - 0.0028f * c.z,
                    -0.0086f * c.x - 0.1533f * c.y + 1.1614f * c.z);
}

static float3 layerSrgbToProPhoto(float3 c)
{
    return (float3)(0.5294f * c.x + 0.3301f * c.y + 0.1406f * c.z,
                    0.0984f * c.x + 0.8735f * c.y + 0.0281f * c.z,
                    0.0169f * c.x + 0.1177f * c.y + 0.8658f * c.z);
}

static float layerComponent(__global const uchar *row, int index, int format)
{
    switch (format) {
    case 0: return (float)row[index] / 255.0f;
    case 1: return (float)((__global const ushort *)row)[index] / 65535.0f;
    case 2: return (float)((__global const uint *)row)[index] / 4294967295.0f;
    case 3: return fmax((float)((__global const char *)row)[index] / 127.0f, -1.0f);
    case 4: return fmax((float)((__global const short *)row)[index] / 32767.0f, -1.0f);
    case 5: return fmax((float)((__global const int *)row)[index] / 2147483647.0f, -1.0f);
    default: return ((__global const float *)row)[index];
    }
}

static float4 layerFetch(__global const uchar *pixels, int2 position, int2 sourceSize, int pitch, int channels,
                         int componentFormat, int packed16)
{
    if (pixels == 0 || position.x < 0 || position.y < 0 || position.x >= sourceSize.x || position.y >= sourceSize.y)
        return (float4)(0.0f);
    __global const uchar *row = pixels + (size_t)position.y * (size_t)pitch;
    if (packed16 != 0) {
        const uint word = ((__global const ushort *)row)[position.x];
        if (packed16 == 1)
            return (float4)((float)((word & 0x7c00) >> 10) / 31.0f, (float)((word & 0x03e0) >> 5) / 31.0f,
                            (float)(word & 0x001f) / 31.0f, 1.0f);
        return (float4)((float)((word & 0xf800) >> 11) / 31.0f, (float)((word & 0x07e0) >> 5) / 63.0f,
                        (float)(word & 0x001f) / 31.0f, 1.0f);
    }
    const int first = position.x * channels;
    switch (channels) {
    case 1: {
        const float grey = layerComponent(row, first, componentFormat);
        return (float4)(grey, grey, grey, 1.0f);
    }
    case 2: {
        const float grey = layerComponent(row, first, componentFormat);
        return (float4)(grey, grey, grey, layerComponent(row, first + 1, componentFormat));
    }
    case 3:
        return (float4)(layerComponent(row, first, componentFormat), layerComponent(row, first + 1, componentFormat),
                        layerComponent(row, first + 2, componentFormat), 1.0f);
    case 4:
        return (float4)(layerComponent(row, first, componentFormat), layerComponent(row, first + 1, componentFormat),
                        layerComponent(row, first + 2, componentFormat), layerComponent(row, first + 3, componentFormat));
    default:
        return (float4)(0.0f);
    }
}

static float3 layerTableLookup(__read_only image3d_t table, float3 rgb)
{
    const float n = (float)get_image_width(table);
    const float steps = fmax(n - 1.0f, 1.0f);
    const float3 v = pow(clamp(rgb, 0.0f, 1.0f), 1.0f / 2.2f);
    const float3 corner = fmin(floor(v * steps), steps - 1.0f) / steps;
    const float3 f = clamp((v - corner) * steps, 0.0f, 1.0f);
    const float d = 1.0f / steps;
    // Normalised coordinates address texel centres, so each corner is moved half a texel in.
    const float3 scale = steps / n;
    const float3 base = corner * scale + 0.5f / n;
    const float3 step = d * scale;
    float4 c000 = read_imagef(table, layerTableSampler, (float4)(base.x, base.y, base.z, 0.0f));
    float4 c100 = read_imagef(table, layerTableSampler, (float4)(base.x + step.x, base.y, base.z, 0.0f));
    float4 c010 = read_imagef(table, layerTableSampler, (float4)(base.x, base.y + step.y, base.z, 0.0f));
    float4 c110 = read_imagef(table, layerTableSampler, (float4)(base.x + step.x, base.y + step.y, base.z, 0.0f));
    float4 c001 = read_imagef(table, layerTableSampler, (float4)(base.x, base.y, base.z + step.z, 0.0f));
    float4 c101 = read_imagef(table, layerTableSampler, (float4)(base.x + step.x, base.y, base.z + step.z, 0.0f));
    float4 c011 = read_imagef(table, layerTableSampler, (float4)(base.x, base.y + step.y, base.z + step.z, 0.0f));
    float4 c111 = read_imagef(table, layerTableSampler,
                              (float4)(base.x + step.x, base.y + step.y, base.z + step.z, 0.0f));
    const float4 x00 = mix(c000, c100, f.x);
    const float4 x10 = mix(c010, c110, f.x);
    const float4 x01 = mix(c001, c101, f.x);
    const float4 x11 = mix(c011, c111, f.x);
    const float4 y0 = mix(x00, x10, f.y);
    const float4 y1 = mix(x01, x11, f.y);
    return mix(y0, y1, f.z).xyz;
}

__kernel void RenderSolid(__write_only image2d_t output, int2 size, float4 colour)
{
    const int2 position = (int2)(get_global_id(0), get_global_id(1));
    if (layerOutside(position, size, output))
        return;
    write_imagef(output, position, colour);
}

__kernel void RenderImage(__write_only image2d_t output, int2 size, __global const uchar *pixels,
                          __read_only image3d_t table, int useTable, int workingProfile, int encoding, int upright,
                          int2 sourceSize, int pitch, int channels, int componentFormat, int swapRedBlue,
                          int packed16, int invert)
{
    const int2 position = (int2)(get_global_id(0), get_global_id(1));
    if (layerOutside(position, size, output))
        return;
    float4 colour = layerFetch(pixels, position, sourceSize, pitch, channels, componentFormat, packed16);
    if (swapRedBlue == 1)
        colour = colour.zyxw;
    if (invert == 1)
        colour.xyz = 1.0f - colour.xyz;
    if (useTable == 1) {
        colour.xyz = layerTableLookup(table, colour.xyz);
    } else if (workingProfile == 0) {
        if (encoding == 2)
            colour.xyz = layerSrgbDecode(colour.xyz);
        else if (encoding == 1)
            colour.xyz = layerProPhotoToSrgb(colour.xyz);
    } else {
        if (encoding == 2)
            colour.xyz = layerSrgbToProPhoto(layerSrgbDecode(colour.xyz));
        else if (encoding == 0)
            colour.xyz = layerSrgbToProPhoto(colour.xyz);
    }
    const int2 target = upright == 0 ? (int2)(position.x, size.y - 1 - position.y) : position;
    write_imagef(output, target, colour);
}

__kernel void RenderText(__write_only image2d_t output, int2 size, __global const uchar *coverage, int pitch,
                         float4 colour)
{
    const int2 position = (int2)(get_global_id(0), get_global_id(1));
    if (layerOutside(position, size, output))
        return;
    const float a = (float)coverage[(size_t)position.y * (size_t)pitch + (size_t)position.x] / 255.0f;
    write_imagef(output, (int2)(position.x, size.y - 1 - position.y), (float4)(colour.xyz, a * colour.w));
}

__kernel void RenderAdjustment(__write_only image2d_t output, int2 size, __read_only image2d_t backdrop)
{
    const int2 position = (int2)(get_global_id(0), get_global_id(1));
    if (layerOutside(position, size, output))
        return;
    write_imagef(output, position, read_imagef(backdrop, layerNearestSampler, convert_float2(position) + 0.5f));
}

__kernel void MaskApply(__write_only image2d_t output, __read_only image2d_t input, __global const ushort *mask,
                        int mode, int2 size)
{
    const int2 position = (int2)(get_global_id(0), get_global_id(1));
    if (position.x >= get_image_width(output) || position.y >= get_image_height(output))
        return;
    const bool inside = position.x < size.x && position.y < size.y;
    const float m = inside ? (float)mask[(size_t)position.y * (size_t)size.x + (size_t)position.x] / 65535.0f : 0.0f;
    const float4 colour = read_imagef(input, layerNearestSampler, position);
    float4 result;
    switch (mode) {
    case 1: result = (float4)(m, m, m, 1.0f); break;
    case 2: result = mix(colour, (float4)(1.0f, 0.0f, 0.0f, 1.0f), 0.8f * m); break;
    case 3: result = colour; break;
    case 4: result = (float4)(colour.xyz, m); break;
    default: result = (float4)(colour.xyz, colour.w * m); break;
    }
    write_imagef(output, position, result);
}

__kernel void EffectMask(__read_only image2d_t input, __read_only image2d_t output, __global const ushort *mask,
                         __write_only image2d_t result, int2 offset, int2 inputSize, int2 maskSize, float2 ratio,
                         int mode)
{
    const int2 q = (int2)(get_global_id(0), get_global_id(1));
    if (q.x >= get_image_width(result) || q.y >= get_image_height(result))
        return;
    const float2 p = (convert_float2(q) + 0.5f) * ratio - convert_float2(offset);
    const float2 limit = convert_float2(inputSize) + 0.5f * ratio;
    float4 before = (p.x < limit.x && p.y < limit.y) ? read_imagef(input, layerLinearSampler, p) : (float4)(0.0f);
    float4 after = read_imagef(output, layerNearestSampler, q);
    const bool inside = q.x < maskSize.x && q.y < maskSize.y;
    const float m = inside ? (float)mask[(size_t)q.y * (size_t)maskSize.x + (size_t)q.x] / 65535.0f : 0.0f;
    before.xyz *= before.w;
    after.xyz *= after.w;
    float4 mixed;
    switch (mode) {
    case 1: mixed = (float4)(m, m, m, 1.0f); break;
    case 2: mixed = mix(before, (float4)(1.0f, 0.0f, 0.0f, 1.0f), 0.8f * m); break;
    case 3: mixed = before; break;
    default: mixed = mix(before, after, m); break;
    }
    if (mixed.w != 0.0f)
        mixed.xyz /= mixed.w;
    write_imagef(result, q, mixed);
}

__kernel void CopyDownsampledAnistropic(__read_only image2d_t input, __write_only image2d_t output, int2 steps,
                                        float2 factor)
{
    const int2 q = (int2)(get_global_id(0), get_global_id(1));
    const int2 outputSize = (int2)(get_image_width(output), get_image_height(output));
    if (q.x >= outputSize.x || q.y >= outputSize.y)
        return;
    const int n = max(steps.x, steps.y);
    const int2 direction = steps.x > steps.y ? (int2)(1, 0) : (steps.x < steps.y ? (int2)(0, 1) : (int2)(0, 0));
    float4 sum = (float4)(0.0f);
    for (int i = 0; i < n; ++i) {
        const int2 at = q + direction * i;
        if (at.x < outputSize.x && at.y < outputSize.y)
            sum += read_imagef(input, layerLinearSampler, (convert_float2(at) + 0.5f) / factor);
    }
    write_imagef(output, q, sum / (float)max(n, 1));
}
