//#include <:/effects/common/Color.cl>

// Per-row histograms in local memory: each 32-bit counter holds two 16-bit bins (even bins in the
// low half), which halves the local memory and keeps a row within 16 bits per bin for any width.

__constant sampler_t histogramSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

float4 histogramPrepare(float4 c, int encode, int mode, int wideGamut)
{
    if (encode != 0)
        c = encodeWorkingSpace(c, wideGamut);
    if (mode == 1) {
        const float3 rgb = c.xyz;
        c = (float4)(dot(rgb, (float3)(0.299f, 0.587f, 0.114f)), dot(rgb, (float3)(-0.14713f, -0.28886f, 0.436f)),
                     dot(rgb, (float3)(0.615f, -0.51499f, -0.10001f)), c.w);
    }
    return c;
}

int histogramBin(float value)
{
    return clamp((int)(value * 256.0f), 0, 255);
}

void histogramCount(float4 c, int mode, int scale, __local uint *r, __local uint *g, __local uint *b,
                    __local uint *a)
{
    const uint w = (uint)(histogramBin(c.w) * scale / 256);
    if (w != 0) {
        const int rb = histogramBin(c.x), gb = histogramBin(c.y), bb = histogramBin(c.z);
        atomic_add(&r[rb >> 1], w << ((rb & 1) * 16));
        atomic_add(&g[gb >> 1], w << ((gb & 1) * 16));
        atomic_add(&b[bb >> 1], w << ((bb & 1) * 16));
        if (mode == 2) {
            const int lb = clamp((int)(dot(c.xyz, (float3)(0.299f, 0.587f, 0.114f)) * 255.99f), 0, 255);
            atomic_add(&a[lb >> 1], w << ((lb & 1) * 16));
        }
    }
    if (mode != 2) {
        const int ab = histogramBin(c.w);
        atomic_add(&a[ab >> 1], 1u << ((ab & 1) * 16));
    }
}

void histogramWriteRow(write_only image2d_t rows, int row, __local uint *r, __local uint *g, __local uint *b,
                       __local uint *a)
{
    if (row >= get_image_height(rows))
        return;
    for (int k = get_local_id(0); k < 128; k += get_local_size(0)) {
        const uint4 low = (uint4)(r[k] & 0xffffu, g[k] & 0xffffu, b[k] & 0xffffu, a[k] & 0xffffu);
        const uint4 high = (uint4)(r[k] >> 16, g[k] >> 16, b[k] >> 16, a[k] >> 16);
        if (2 * k < get_image_width(rows))
            write_imageui(rows, (int2)(2 * k, row), low);
        if (2 * k + 1 < get_image_width(rows))
            write_imageui(rows, (int2)(2 * k + 1, row), high);
    }
}

void histogramClear(__local uint *r, __local uint *g, __local uint *b, __local uint *a)
{
    for (int k = get_local_id(0); k < 128; k += get_local_size(0)) {
        r[k] = 0;
        g[k] = 0;
        b[k] = 0;
        a[k] = 0;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
}

__kernel void GenerateRowHistograms(read_only image2d_t image, write_only image2d_t rows, int2 size, int encode,
                                    int mode, int scale, int wideGamut)
{
    __local uint r[128], g[128], b[128], a[128];
    const int row = get_global_id(1);
    histogramClear(r, g, b, a);
    const int end = min(get_image_width(image), size.x);
    if (row < size.y) {
        for (int x = get_local_id(0); x < end; x += get_local_size(0)) {
            const float4 c = read_imagef(image, histogramSampler, (float2)(x + 0.5f, row + 0.5f));
            histogramCount(histogramPrepare(c, encode, mode, wideGamut), mode, scale, r, g, b, a);
        }
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (row < size.y)
        histogramWriteRow(rows, row, r, g, b, a);
}

__kernel void GenerateMaskedRowHistograms(read_only image2d_t image, write_only image2d_t rows, int2 size,
                                          float4 minimum, float4 reference, float maxDistance, float4 weights,
                                          int encode, int mode, int scale, int wideGamut)
{
    __local uint r[128], g[128], b[128], a[128];
    const int row = get_global_id(1);
    histogramClear(r, g, b, a);
    const int end = min(get_image_width(image), size.x);
    if (row < size.y) {
        for (int x = get_local_id(0); x < end; x += get_local_size(0)) {
            const float4 c = histogramPrepare(read_imagef(image, histogramSampler, (float2)(x + 0.5f, row + 0.5f)),
                                              encode, mode, wideGamut);
            if (all(c >= minimum) && distance(c * weights, reference * weights) <= maxDistance)
                histogramCount(c, mode, scale, r, g, b, a);
        }
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (row < size.y)
        histogramWriteRow(rows, row, r, g, b, a);
}

__kernel void MergeRowHistograms(read_only image2d_t rows, write_only image2d_t result, int2 size)
{
    __local uint sums[4];
    const int bin = get_global_id(1);
    if (get_local_id(0) == 0) {
        sums[0] = 0;
        sums[1] = 0;
        sums[2] = 0;
        sums[3] = 0;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    uint4 partial = (uint4)(0);
    const int end = min(get_image_height(rows), size.y);
    if (bin < size.x) {
        for (int y = get_local_id(0); y < end; y += get_local_size(0))
            partial += read_imageui(rows, histogramSampler, (int2)(bin, y));
    }
    atomic_add(&sums[0], partial.x);
    atomic_add(&sums[1], partial.y);
    atomic_add(&sums[2], partial.z);
    atomic_add(&sums[3], partial.w);
    barrier(CLK_LOCAL_MEM_FENCE);
    if (get_local_id(0) == 0 && bin < get_image_width(result))
        write_imageui(result, (int2)(bin, 0), (uint4)(sums[0], sums[1], sums[2], sums[3]));
}
