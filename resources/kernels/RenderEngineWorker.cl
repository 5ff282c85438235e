// Kernels of the render worker: the histogram of a finished render. Each row is binned by one
// work item into its own 256 x 4 counts (red, green, blue, luminance), then the rows are summed
// per bin, so no atomics are needed.

__constant sampler_t histogramSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

// encoded holds the working space's curve at 16384 steps of the linear value: computed once on
// the host instead of a power per channel and pixel here.
static float histogramEncode(__global const float *encoded, float value)
{
    return encoded[(int)(clamp(value, 0.0f, 1.0f) * 16383.0f + 0.5f)];
}

static int histogramBin(float value)
{
    return clamp((int)(value * 255.0f + 0.5f), 0, 255);
}

// rows: height x 256 x 4 floats.
__kernel void HistogramRows(__read_only image2d_t image, __global float *rows, int2 size,
                            __global const float *encoded)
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
        const float r = histogramEncode(encoded, pixel.x);
        const float g = histogramEncode(encoded, pixel.y);
        const float b = histogramEncode(encoded, pixel.z);
        const float weight = clamp(pixel.w, 0.0f, 1.0f);
        counts[histogramBin(r) * 4 + 0] += weight;
        counts[histogramBin(g) * 4 + 1] += weight;
        counts[histogramBin(b) * 4 + 2] += weight;
        counts[histogramBin(0.299f * r + 0.587f * g + 0.114f * b) * 4 + 3] += weight;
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
