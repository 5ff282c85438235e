// Kernels of the render worker: the histogram of a finished render. Each row is binned by one
// work item into its own 256 x 4 counts (red, green, blue, luminance), then the rows are summed
// per bin, so no atomics are needed.

__constant sampler_t histogramSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

static float histogramEncode(float value, int encoding)
{
    value = clamp(value, 0.0f, 1.0f);
    if (encoding == 1)
        return value < 0.001953f ? 16.0f * value : pow(value, 1.0f / 1.8f);
    return value <= 0.0031308f ? 12.92f * value : 1.055f * pow(value, 1.0f / 2.4f) - 0.055f;
}

static int histogramBin(float value)
{
    return clamp((int)(value * 255.0f + 0.5f), 0, 255);
}

// rows: height x 256 x 4 floats. encoding 0 the sRGB curve, 1 the ProPhoto (ROMM) curve.
__kernel void HistogramRows(__read_only image2d_t image, __global float *rows, int2 size, int encoding)
{
    const int x0 = get_global_id(0);
    const int y = get_global_id(1);
    if (x0 != 0 || y >= size.y)
        return;
    __global float *counts = rows + (size_t)y * 1024;
    for (int i = 0; i < 1024; ++i)
        counts[i] = 0.0f;
    for (int x = 0; x < size.x; ++x) {
        const float4 pixel = read_imagef(image, histogramSampler, (int2)(x, y));
        const float r = histogramEncode(pixel.x, encoding);
        const float g = histogramEncode(pixel.y, encoding);
        const float b = histogramEncode(pixel.z, encoding);
        const float weight = clamp(pixel.w, 0.0f, 1.0f);
        const float luminance = 0.299f * r + 0.587f * g + 0.114f * b;
        counts[histogramBin(r) * 4 + 0] += weight;
        counts[histogramBin(g) * 4 + 1] += weight;
        counts[histogramBin(b) * 4 + 2] += weight;
        counts[histogramBin(luminance) * 4 + 3] += weight;
    }
}

__kernel void HistogramMerge(__global const float *rows, __global float *bins, int height)
{
    const int bin = get_global_id(0);
    if (bin >= 1024 || get_global_id(1) != 0)
        return;
    float sum = 0.0f;
    for (int y = 0; y < height; ++y)
        sum += rows[(size_t)y * 1024 + bin];
    bins[bin] = sum;
}
