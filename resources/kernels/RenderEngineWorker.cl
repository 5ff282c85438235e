// Kernels of the render worker: the histogram of a finished render. Each band of rows is binned
// by one work item into its own 256 x 4 counts (red, green, blue, luminance), then the bands are
// summed per bin, so no atomics are needed. Bands of several rows keep the sum short.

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

// bands: ceil(height / bandHeight) x 256 x 4 floats.
__kernel void HistogramRows(__read_only image2d_t image, __global float *bands, int2 size,
                            __global const float *encoded, int bandHeight)
{
    const int x0 = get_global_id(0);
    const int band = get_global_id(1);
    const int top = band * bandHeight;
    if (x0 != 0 || top >= size.y)
        return;
    __global float *counts = bands + (size_t)band * 1024;
    for (int i = 0; i < 1024; ++i)
        counts[i] = 0.0f;
    // Positions past the image repeat its edge; the texels are read without a sampler, whose
    // addressing costs several times the fetch on the CPU devices.
    const int2 last = (int2)(get_image_width(image) - 1, get_image_height(image) - 1);
    const int bottom = min(size.y, top + bandHeight);
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < size.x; ++x) {
            const float4 pixel = read_imagef(image, min((int2)(x, y), last));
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
}

__kernel void HistogramMerge(__global const float *bands, __global float *bins, int bandCount)
{
    const int bin = get_global_id(0);
    if (bin >= 1024 || get_global_id(1) != 0)
        return;
    float sum = 0.0f;
    for (int band = 0; band < bandCount; ++band)
        sum += bands[(size_t)band * 1024 + bin];
    bins[bin] = sum;
}
