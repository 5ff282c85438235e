//#include <:/tests/Gain.cl>
// Small kernels that exercise the host's wrappers; every one checks its bounds.

__constant sampler_t arithmeticSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

__kernel void ScaleImage(__read_only image2d_t source, __write_only image2d_t destination, float gain, float offset)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= get_image_width(destination) || p.y >= get_image_height(destination))
        return;
    write_imagef(destination, p, gainOffset(read_imagef(source, arithmeticSampler, p), gain, offset));
}

__kernel void BufferToImage(__global const float4 *source, __write_only image2d_t destination, int2 size)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= size.x || p.y >= size.y)
        return;
    write_imagef(destination, p, source[p.y * size.x + p.x]);
}

__kernel void ImageToBuffer(__read_only image2d_t source, __global float4 *destination, int2 size)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= size.x || p.y >= size.y)
        return;
    destination[p.y * size.x + p.x] = read_imagef(source, arithmeticSampler, p);
}

// One work item reports the launch geometry.
__kernel void Geometry(__global int *out)
{
    if (get_global_id(0) == 0 && get_global_id(1) == 0) {
        out[0] = (int)get_global_size(0);
        out[1] = (int)get_global_size(1);
        out[2] = (int)get_local_size(0);
        out[3] = (int)get_local_size(1);
    }
}

__kernel void Arguments(__global float *out, float16 matrix, float4 color, int2 pair, float2 sizeF, int flag)
{
    if (get_global_id(0) != 0 || get_global_id(1) != 0)
        return;
    for (int i = 0; i < 16; ++i)
        out[i] = ((float *)&matrix)[i];
    out[16] = color.x; out[17] = color.y; out[18] = color.z; out[19] = color.w;
    out[20] = (float)pair.x; out[21] = (float)pair.y;
    out[22] = sizeF.x; out[23] = sizeF.y;
    out[24] = (float)flag;
}

__constant sampler_t lutSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

__kernel void ReadLut(__read_only image3d_t lut, __global const int4 *points, __global float4 *out, int count)
{
    const int i = get_global_id(0);
    if (i >= count || get_global_id(1) != 0)
        return;
    out[i] = read_imagef(lut, lutSampler, points[i]);
}
