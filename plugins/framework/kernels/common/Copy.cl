__constant sampler_t copySampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

__kernel void Copy(read_only image2d_t in, write_only image2d_t out)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= get_image_width(out) || p.y >= get_image_height(out))
        return;
    write_imagef(out, p, read_imagef(in, copySampler, p));
}

float4 copyFromArea(read_only image2d_t in, float2 q, int2 size)
{
    if (q.x < 0.5f || q.y < 0.5f || q.x > size.x - 0.5f || q.y > size.y - 0.5f)
        return (float4)(0.0f);
    return read_imagef(in, copySampler, q);
}

__kernel void CopyOffset(read_only image2d_t in, write_only image2d_t out, int2 offset, int2 size)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= get_image_width(out) || p.y >= get_image_height(out))
        return;
    write_imagef(out, p, copyFromArea(in, convert_float2(p) + 0.5f - convert_float2(offset), size));
}

__kernel void CopyOffsetScaled(read_only image2d_t in, write_only image2d_t out, int2 offset, int2 size, float2 scale)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= get_image_width(out) || p.y >= get_image_height(out))
        return;
    write_imagef(out, p, copyFromArea(in, (convert_float2(p) + 0.5f) * scale - convert_float2(offset), size));
}

__kernel void CopyBufferToImage(write_only image2d_t out, __global const uchar *buffer, int2 size, int rowPitch)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= get_image_width(out) || p.y >= get_image_height(out))
        return;
    float4 c = (float4)(0.0f);
    if (p.x < size.x && p.y < size.y)
        c = convert_float4(vload4(0, buffer + p.y * rowPitch + 4 * p.x)) / 255.0f;
    write_imagef(out, p, c);
}
