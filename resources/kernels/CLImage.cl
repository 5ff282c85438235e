// Kernels of the image wrapper: the half-size chain and the read-back copy.

__constant sampler_t downsampleSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_NEAREST;

// Texels beyond the source read as transparent black, so on an odd size the last column or
// row averages the edge with nothing.
__kernel void DownsampleHalf(__write_only image2d_t destination, __read_only image2d_t source)
{
    const int2 position = (int2)(get_global_id(0), get_global_id(1));
    if (position.x >= get_image_width(destination) || position.y >= get_image_height(destination))
        return;
    const int2 origin = position * 2;
    const float4 sum = read_imagef(source, downsampleSampler, origin) +
                       read_imagef(source, downsampleSampler, origin + (int2)(1, 0)) +
                       read_imagef(source, downsampleSampler, origin + (int2)(0, 1)) +
                       read_imagef(source, downsampleSampler, origin + (int2)(1, 1));
    write_imagef(destination, position, sum * 0.25f);
}

// Positions past the source repeat its edge. The read without a sampler skips the sampler's
// addressing and filtering, which cost several times the texel fetch on the CPU devices.
__kernel void Copy(__read_only image2d_t source, __write_only image2d_t destination)
{
    const int2 position = (int2)(get_global_id(0), get_global_id(1));
    if (position.x >= get_image_width(destination) || position.y >= get_image_height(destination))
        return;
    const int2 last = (int2)(get_image_width(source) - 1, get_image_height(source) - 1);
    const float4 value = read_imagef(source, min(position, last));
    write_imagef(destination, position, value);
}
