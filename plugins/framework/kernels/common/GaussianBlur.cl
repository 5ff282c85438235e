// Box passes along one direction; two passes per direction approximate a Gaussian. Positions are
// pixel centres clamped to the area; a clamped position gives the edge pixel with clampEdges, else
// transparent black, and counts in the average either way.

__constant sampler_t blurNearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
__constant sampler_t blurLinear = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;

float4 blurSample(read_only image2d_t in, sampler_t sampler, float2 position, float2 areaSize, int clampEdges)
{
    const float2 clamped = clamp(position, (float2)(0.5f), areaSize - 0.5f);
    if (clampEdges == 0 && any(clamped != position))
        return (float4)(0.0f);
    return read_imagef(in, sampler, clamped);
}

__kernel void BruteForceBoxBlur(read_only image2d_t in, write_only image2d_t out, float boxRadius, int direction,
                                int2 size, int clampEdges)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= min(size.x, get_image_width(out)) || p.y >= min(size.y, get_image_height(out)))
        return;
    const float2 step = direction == 1 ? (float2)(0.0f, 1.0f) : (float2)(1.0f, 0.0f);
    const float2 centre = convert_float2(p) + 0.5f;
    const float2 areaSize = convert_float2(size);
    const int n = (int)floor(boxRadius);
    const float f = boxRadius - n;
    float4 sum = (float4)(0.0f);
    for (int k = -n; k <= n; ++k)
        sum += blurSample(in, blurNearest, centre + step * (float)k, areaSize, clampEdges);
    if (f > 0.0f) {
        sum += f * blurSample(in, blurLinear, centre - step * boxRadius, areaSize, clampEdges);
        sum += f * blurSample(in, blurLinear, centre + step * boxRadius, areaSize, clampEdges);
    }
    write_imagef(out, p, sum / (2.0f * n + 1.0f + 2.0f * f));
}

float4 blurLinePixel(read_only image2d_t in, int line, int position, int length, int direction, int clampEdges)
{
    if (position < 0 || position >= length) {
        if (clampEdges == 0)
            return (float4)(0.0f);
        position = clamp(position, 0, length - 1);
    }
    const int2 p = direction == 1 ? (int2)(line, position) : (int2)(position, line);
    return read_imagef(in, blurNearest, p);
}

// One work-group per row (horizontal) or column (vertical): a running sum slides along the line,
// so the cost per pixel does not grow with the radius. The group loads the entering and leaving
// pixels of the next group-size positions together; the first item advances the sum.
__kernel void FastBoxBlur(read_only image2d_t in, write_only image2d_t out, float boxRadius, int direction,
                          int2 size, int clampEdges)
{
    __local float4 entering[64];
    __local float4 leaving[64];
    __local float4 beyond[64];
    __local float4 results[64];
    const int line = get_global_id(1);
    const int lid = get_local_id(0);
    const int groupSize = min((int)get_local_size(0), 64);
    const int imageLength = direction == 1 ? get_image_height(in) : get_image_width(in);
    const int length = min(imageLength, direction == 1 ? size.y : size.x);
    const int lines = min(direction == 1 ? get_image_width(out) : get_image_height(out), direction == 1 ? size.x : size.y);
    if (line >= lines || lid >= groupSize)
        return;
    const int n = (int)floor(boxRadius);
    const float f = boxRadius - n;
    const float norm = 2.0f * (boxRadius + 0.5f);

    float4 sum = (float4)(0.0f);
    if (lid == 0) {
        // The window centred one position before the line's start.
        for (int k = -n - 1; k <= n - 1; ++k)
            sum += blurLinePixel(in, line, k, length, direction, clampEdges);
    }
    for (int base = 0; base < length; base += groupSize) {
        const int position = base + lid;
        entering[lid] = blurLinePixel(in, line, position + n, length, direction, clampEdges);
        leaving[lid] = blurLinePixel(in, line, position - n - 1, length, direction, clampEdges);
        beyond[lid] = blurLinePixel(in, line, position + n + 1, length, direction, clampEdges);
        barrier(CLK_LOCAL_MEM_FENCE);
        if (lid == 0) {
            for (int k = 0; k < groupSize; ++k) {
                sum += entering[k] - leaving[k];
                results[k] = (sum + f * (leaving[k] + beyond[k])) / norm;
            }
        }
        barrier(CLK_LOCAL_MEM_FENCE);
        if (position < length) {
            const int2 p = direction == 1 ? (int2)(line, position) : (int2)(position, line);
            write_imagef(out, p, results[lid]);
        }
        barrier(CLK_LOCAL_MEM_FENCE);
    }
}
