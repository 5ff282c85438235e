//#include <:/effects/common/Color.cl>

// Each work-item counts a band of rows into bins of its own, with plain increments: on the CPU
// device atomics and barriers in local memory cost more than the counting. A band's bins fit 32
// bits, as a row's weighted count stays within 16 bits for any width. The bands are then summed
// per bin.

__constant sampler_t histogramSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

// The working space's curve over 0..1 from a table of 4097 steps of the square root of the value
// (which straightens the curve's steep start), read with linear interpolation: a fraction of the
// cost of a power per channel. Values beyond 0..1, rare, take the curve itself.
float histogramEncodeChannel(float x, int wideGamut, __global const float *curve)
{
    if (!(x > 0.0f))
        return wideGamut == 1 ? 16.0f * x : 12.92f * x;
    if (x >= 1.0f)
        return wideGamut == 1 ? rommEncode(x) : srgbEncode(x);
    const float u = sqrt(x) * 4096.0f;
    const int i = min((int)u, 4095);
    const float low = curve[i];
    return low + (curve[i + 1] - low) * (u - (float)i);
}

float4 histogramPrepare(float4 c, int encode, int mode, int wideGamut, __global const float *curve)
{
    if (encode != 0 && curve && (wideGamut == 0 || wideGamut == 1))
        c = (float4)(histogramEncodeChannel(c.x, wideGamut, curve), histogramEncodeChannel(c.y, wideGamut, curve),
                     histogramEncodeChannel(c.z, wideGamut, curve), c.w);
    else if (encode != 0)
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

void histogramCount(float4 c, int mode, int scale, uint *r, uint *g, uint *b, uint *a)
{
    const uint w = (uint)(histogramBin(c.w) * scale / 256);
    if (w != 0) {
        r[histogramBin(c.x)] += w;
        g[histogramBin(c.y)] += w;
        b[histogramBin(c.z)] += w;
        if (mode == 2)
            a[clamp((int)(dot(c.xyz, (float3)(0.299f, 0.587f, 0.114f)) * 255.99f), 0, 255)] += w;
    }
    if (mode != 2)
        a[histogramBin(c.w)] += 1u;
}

void histogramClear(uint *r, uint *g, uint *b, uint *a)
{
    for (int k = 0; k < 256; ++k) {
        r[k] = 0;
        g[k] = 0;
        b[k] = 0;
        a[k] = 0;
    }
}

// The first and one-past-last row of this work-item's band; the bands split size.y rows evenly.
int2 histogramBand(int2 size)
{
    const int bands = get_global_size(0);
    const int band = get_global_id(0);
    const int rowsPerBand = (size.y + bands - 1) / bands;
    return (int2)(min(band * rowsPerBand, size.y), min((band + 1) * rowsPerBand, size.y));
}

void histogramWriteBand(write_only image2d_t rows, uint *r, uint *g, uint *b, uint *a)
{
    const int band = get_global_id(0);
    if (band >= get_image_height(rows))
        return;
    for (int k = 0; k < 256; ++k)
        write_imageui(rows, (int2)(k, band), (uint4)(r[k], g[k], b[k], a[k]));
}

// This work-item's band of rows counted and written; with masked, only the pixels whose channels
// are all at least minimum and whose colour, multiplied by weights, lies within maxDistance of
// reference multiplied by weights.
void histogramCountBand(read_only image2d_t image, write_only image2d_t rows, int2 size, int encode, int mode,
                        int scale, int wideGamut, __global const float *curve, bool masked, float4 minimum,
                        float4 reference, float maxDistance, float4 weights)
{
    uint r[256], g[256], b[256], a[256];
    histogramClear(r, g, b, a);
    const int2 band = histogramBand(size);
    const int end = min(get_image_width(image), size.x);
    for (int y = band.x; y < band.y; ++y) {
        for (int x = 0; x < end; ++x) {
            const float4 c = histogramPrepare(read_imagef(image, histogramSampler, (int2)(x, y)), encode, mode,
                                              wideGamut, curve);
            if (!masked || (all(c >= minimum) && distance(c * weights, reference * weights) <= maxDistance))
                histogramCount(c, mode, scale, r, g, b, a);
        }
    }
    histogramWriteBand(rows, r, g, b, a);
}

__kernel void GenerateRowHistograms(read_only image2d_t image, write_only image2d_t rows, int2 size, int encode,
                                    int mode, int scale, int wideGamut, __global const float *curve)
{
    histogramCountBand(image, rows, size, encode, mode, scale, wideGamut, curve, false, (float4)(0.0f),
                       (float4)(0.0f), 0.0f, (float4)(0.0f));
}

__kernel void GenerateMaskedRowHistograms(read_only image2d_t image, write_only image2d_t rows, int2 size,
                                          float4 minimum, float4 reference, float maxDistance, float4 weights,
                                          int encode, int mode, int scale, int wideGamut,
                                          __global const float *curve)
{
    histogramCountBand(image, rows, size, encode, mode, scale, wideGamut, curve, true, minimum, reference,
                       maxDistance, weights);
}

// One work-item per bin sums the bands' counts; size is (bins, bands).
__kernel void MergeRowHistograms(read_only image2d_t rows, write_only image2d_t result, int2 size)
{
    const int bin = get_global_id(0);
    if (bin >= size.x || bin >= get_image_width(result))
        return;
    uint4 sum = (uint4)(0);
    const int end = min(get_image_height(rows), size.y);
    for (int y = 0; y < end; ++y)
        sum += read_imageui(rows, histogramSampler, (int2)(bin, y));
    write_imageui(result, (int2)(bin, 0), sum);
}
