//#include <:/effects/common/Color.cl>
//#include <:/effects/GradingTransferArguments.h>

__constant sampler_t gradingSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

float3 gradingYuv(float3 c)
{
    return (float3)(dot(c, (float3)(0.299f, 0.587f, 0.114f)), dot(c, (float3)(-0.14713f, -0.28886f, 0.436f)),
                    dot(c, (float3)(0.615f, -0.51499f, -0.10001f)));
}

float3 gradingRgb(float3 q)
{
    return (float3)(q.x + 1.13983f * q.z, q.x - 0.39465f * q.y - 0.58060f * q.z, q.x + 2.03211f * q.y);
}

float gradingReciprocalSpan(float from, float to)
{
    const float span = to - from;
    return span != 0.0f ? 1.0f / span : 1.0f;
}

// How much an encoded colour belongs to a tone band (0 shadows, 1 midtones, 2 highlights) whose
// luma thresholds are t: overlapping ramps that meet at the thresholds, squared.
float gradingBandWeight(float3 c, float4 t, int band)
{
    const float y = dot(clamp(c, 0.0f, 1.0f), (float3)(0.3f, 0.59f, 0.11f));
    const float i02 = gradingReciprocalSpan(t.x, t.z);
    const float i01 = gradingReciprocalSpan(t.x, t.y);
    const float i12 = gradingReciprocalSpan(t.y, t.z);
    float w = 1.0f;
    if (band == 0)
        w = 1.0f - (y - t.x) * i02;
    else if (band == 1)
        w = y >= t.y ? 1.0f - (y - t.y) * i12 : 1.0f + (y - t.y) * i01;
    else if (band == 2)
        w = 1.0f + (y - t.z) * i02;
    w = clamp(w, 0.0f, 1.0f);
    return w * w;
}

// Work item (l, row) sums every g-th pixel of its row from l on, weighted by band weight and alpha:
// (Y, U, V, 1), divided by the row's length.
__kernel void CalcPerWorkItemMean(read_only image2d_t image, write_only image2d_t partial, int2 size, int band,
                                  float4 thresholds, int colorSpace)
{
    const int l = get_global_id(0);
    const int row = get_global_id(1);
    const int g = get_global_size(0);
    const int n = min(get_image_width(image), size.x);
    float4 sum = (float4)(0.0f);
    if (row < size.y && row < get_image_height(image)) {
        for (int x = l; x < n; x += g) {
            const float4 c = encodeWorkingSpace(read_imagef(image, gradingSampler, (int2)(x, row)), colorSpace);
            const float w = gradingBandWeight(c.xyz, thresholds, band) * c.w;
            sum += (float4)(gradingYuv(c.xyz), 1.0f) * w;
        }
    }
    if (n > 0)
        sum /= (float)n;
    if (row < get_image_height(partial))
        write_imagef(partial, (int2)(l, row), sum);
}

// As the mean, with the three rows of the weighted outer product of the deviation from mean, at
// (l, row), (l + g, row) and (l + 2g, row).
__kernel void CalcPerWorkItemCovMat(read_only image2d_t image, write_only image2d_t partial, int2 size, int band,
                                    float4 thresholds, float4 mean, int colorSpace)
{
    const int l = get_global_id(0);
    const int row = get_global_id(1);
    const int g = get_global_size(0);
    const int n = min(get_image_width(image), size.x);
    float4 sumY = (float4)(0.0f), sumU = (float4)(0.0f), sumV = (float4)(0.0f);
    if (row < size.y && row < get_image_height(image)) {
        for (int x = l; x < n; x += g) {
            const float4 c = encodeWorkingSpace(read_imagef(image, gradingSampler, (int2)(x, row)), colorSpace);
            const float w = gradingBandWeight(c.xyz, thresholds, band) * c.w;
            const float3 d = gradingYuv(c.xyz) - mean.xyz;
            sumY += (float4)(d.x * d, 1.0f) * w;
            sumU += (float4)(d.y * d, 1.0f) * w;
            sumV += (float4)(d.z * d, 1.0f) * w;
        }
    }
    if (n > 0) {
        sumY /= (float)n;
        sumU /= (float)n;
        sumV /= (float)n;
    }
    if (row < get_image_height(partial)) {
        write_imagef(partial, (int2)(l, row), sumY);
        write_imagef(partial, (int2)(l + g, row), sumU);
        write_imagef(partial, (int2)(l + 2 * g, row), sumV);
    }
}

// One work-group per column: the mean of the column's first size.y rows, written to row 0.
__kernel void MergeMeanValues(read_only image2d_t partials, write_only image2d_t output, int2 size)
{
    __local float4 groupSums[64];
    const int l = get_local_id(0);
    const int g = get_local_size(0);
    const int column = get_global_id(1);
    const int rows = min(get_image_height(partials), size.y);
    float4 sum = (float4)(0.0f);
    if (column < size.x) {
        for (int y = l; y < rows; y += g)
            sum += read_imagef(partials, gradingSampler, (int2)(column, y));
    }
    if (rows > 0)
        sum /= (float)rows;
    groupSums[l] = sum;
    barrier(CLK_LOCAL_MEM_FENCE);
    if (l == 0) {
        float4 total = (float4)(0.0f);
        for (int i = 0; i < g; ++i)
            total += groupSums[i];
        if (column < get_image_width(output))
            write_imagef(output, (int2)(column, 0), total);
    }
}

float3 gradingBandMap(float3 q, float4 row0, float4 row1, float4 row2, float4 sourceMean, float4 targetMean,
                      float lumaStrength, float chromaStrength)
{
    const float3 d = q - sourceMean.xyz;
    const float3 y = (float3)(dot(row0.xyz, d), dot(row1.xyz, d), dot(row2.xyz, d)) + targetMean.xyz;
    return (float3)(mix(q.x, y.x, lumaStrength), mix(q.yz, y.yz, chromaStrength));
}

// Each band's colour map, mixed by band weight; the pixel keeps its alpha.
// The parameters in the order of GradingTransferArgument.
__kernel void ApplyYUVTransform(read_only image2d_t in, write_only image2d_t out, float4 thresholds,
                                float4 t0r0, float4 t0r1, float4 t0r2, float4 source0, float4 target0,
                                float4 t1r0, float4 t1r1, float4 t1r2, float4 source1, float4 target1,
                                float4 t2r0, float4 t2r1, float4 t2r2, float4 source2, float4 target2,
                                float4 lumaStrengths, float4 chromaStrengths, int colorSpace)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= get_image_width(out) || p.y >= get_image_height(out))
        return;
    const float4 pixel = read_imagef(in, gradingSampler, p);
    const float4 c = encodeWorkingSpace(pixel, colorSpace);
    const float3 q = gradingYuv(c.xyz);
    const float3 z0 = gradingBandMap(q, t0r0, t0r1, t0r2, source0, target0, lumaStrengths.x, chromaStrengths.x);
    const float3 z1 = gradingBandMap(q, t1r0, t1r1, t1r2, source1, target1, lumaStrengths.y, chromaStrengths.y);
    const float3 z2 = gradingBandMap(q, t2r0, t2r1, t2r2, source2, target2, lumaStrengths.z, chromaStrengths.z);
    const float w0 = gradingBandWeight(c.xyz, thresholds, 0);
    const float w1 = gradingBandWeight(c.xyz, thresholds, 1);
    const float w2 = gradingBandWeight(c.xyz, thresholds, 2);
    const float total = w0 + w1 + w2;
    const float3 mixed = (z0 * w0 + z1 * w1 + z2 * w2) * (total != 0.0f ? 1.0f / total : 1.0f);
    float4 result = decodeWorkingSpace((float4)(gradingRgb(mixed), 1.0f), colorSpace);
    result.w = pixel.w;
    write_imagef(out, p, result);
}
