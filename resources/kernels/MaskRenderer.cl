// Rasterises masks into one buffer of 16-bit coverage values, row 0 at the bottom. Every drawing
// kernel combines its own value with what the masks drawn before it left in the buffer.

//#include <:/kernels/Color.cl>

__constant sampler_t maskSourceSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_LINEAR;
__constant sampler_t maskNearestSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
__constant sampler_t maskNearestBorderSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_NEAREST;

#define MASK_BLUR_GROUP 64

// The built-in smoothstep is undefined for coinciding edges, which zero softness produces: then
// it is a hard step.
float maskSmoothstep(float edge0, float edge1, float x)
{
    if (edge1 <= edge0)
        return x <= edge0 ? 0.0f : 1.0f;
    const float t = clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Union 0, Subtract 1, Intersect 2.
void maskCombine(__global ushort *buffer, int index, float m, int mode)
{
    if (isnan(m))
        m = 0.0f;
    m = clamp(m, 0.0f, 1.0f);
    const float a = buffer[index] / 65535.0f;
    float result;
    if (mode == 1)
        result = a * (1.0f - m);
    else if (mode == 2)
        result = a * m;
    else
        result = a + m - a * m;
    buffer[index] = (ushort)(clamp(result, 0.0f, 1.0f) * 65535.0f);
}


float maskYuvHue(float3 c)
{
    const float u = -0.14713f * c.x - 0.28886f * c.y + 0.436f * c.z;
    const float v = 0.615f * c.x - 0.51499f * c.y - 0.10001f * c.z;
    return atan2pi(v, u);
}

float4 maskSourceSample(__read_only image2d_t source, int2 p, float2 delta, float2 ratio)
{
    return read_imagef(source, maskSourceSampler, (convert_float2(p) + 0.5f) * ratio - delta);
}

__kernel void DrawArea(__global ushort *buffer, int2 size, int inverted, float curvature, float softness, float2 centre,
                       float2 extent, float16 matrix, int mode, float opacity)
{
    const int2 pixel = (int2)(get_global_id(0), get_global_id(1));
    if (pixel.x >= size.x || pixel.y >= size.y)
        return;

    float m = 0.0f;
    // A shape without width or height covers nothing.
    if (extent.x > 0.0f && extent.y > 0.0f) {
        float2 p = convert_float2(pixel) - centre * 0.5f - convert_float2(size) * 0.5f;
        p = (float2)(matrix.s0 * p.x + matrix.s1 * p.y + matrix.s2 + matrix.s3,
                     matrix.s4 * p.x + matrix.s5 * p.y + matrix.s6 + matrix.s7);
        p = fabs(2.0f * p / (extent * (1.0f + softness)));
        const float inner = (1.0f - curvature) / (1.0f + softness);
        if (p.x < inner && p.y < inner) {
            m = 1.0f;
        } else {
            const float d = distance(p, fmin((float2)(inner), p));
            const float lo = 1.0f / (1.0f + softness) - inner;
            const float hi = 1.0f - 1.0f / (1.0f + softness) + lo;
            m = 1.0f - maskSmoothstep(lo, hi, d);
        }
    }
    if (inverted)
        m = 1.0f - m;
    maskCombine(buffer, pixel.y * size.x + pixel.x, m * opacity, mode);
}

// (1 - cos(pi v)) / 2 as (1 + sin(pi (v - 1/2))) / 2, the sine by its series to the 11th power
// (error below 1e-8 on the half turn), with both ends exact. cospi costs the CPU device twice the
// rest of the gradient pass.
float maskCosineEase(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v >= 1.0f)
        return 1.0f;
    const float x = M_PI_F * (v - 0.5f);
    const float x2 = x * x;
    float s = -2.5052108e-8f;
    s = s * x2 + 2.7557319e-6f;
    s = s * x2 - 1.9841270e-4f;
    s = s * x2 + 8.3333333e-3f;
    s = s * x2 - 1.6666667e-1f;
    s = s * x2 + 1.0f;
    return 0.5f + 0.5f * x * s;
}

__kernel void DrawLinearGradient(__global ushort *buffer, int2 size, int inverted, float2 start, float2 end,
                                 float2 ratio, int mode)
{
    const int2 pixel = (int2)(get_global_id(0), get_global_id(1));
    if (pixel.x >= size.x || pixel.y >= size.y)
        return;

    // The gradient's points count from the top.
    float2 u = convert_float2(pixel) / convert_float2(size);
    u.y = 1.0f - u.y;
    const float2 z = convert_float2(size) / ratio;
    const float2 d = (end - start) * z;
    const float2 p = (u - start) * z;
    const float v = clamp(dot(p, d) / dot(d, d), 0.0f, 1.0f);
    float m = maskCosineEase(v);
    if (inverted)
        m = 1.0f - m;
    maskCombine(buffer, pixel.y * size.x + pixel.x, m, mode);
}

// range: hue, hue span, minimum and maximum saturation.
__kernel void DrawColorSelection(__global ushort *buffer, __read_only image2d_t source, int2 size, int inverted,
                                 float4 range, float softness, float protectSkintones, float protectGreys,
                                 float protectBlackWhite, int profile, int2 delta, float2 ratio, int mode)
{
    const int2 pixel = (int2)(get_global_id(0), get_global_id(1));
    if (pixel.x >= size.x || pixel.y >= size.y)
        return;

    const float4 c = maskSourceSample(source, pixel, convert_float2(delta), ratio);
    const float4 hsl = rgbToHsl(encodeWorkingSpace(c, profile == 1 ? 1 : 0));
    const float saturation = hsl.y;
    const float lightness = hsl.z;

    // The hue window is moved to the middle of the circle so it never wraps.
    const float shift = 0.5f - range.x;
    float h = hsl.x + shift;
    h = h - floor(h);
    const float lo = 0.5f - range.y / 2.0f;
    const float hi = 0.5f + range.y / 2.0f;
    const float hueWidth = (hi - lo) / 2.0f;
    const float minimum = range.z;
    const float maximum = range.w;
    const float saturationWidth = (maximum - minimum) / 2.0f;
    float m = maskSmoothstep(lo - hueWidth * softness, lo, h) *
              maskSmoothstep(minimum - saturationWidth * softness, minimum, saturation) *
              maskSmoothstep(1.0f - (hi + hueWidth * softness), 1.0f - hi, 1.0f - h) *
              maskSmoothstep(1.0f - (maximum + saturationWidth * softness), 1.0f - maximum, 1.0f - saturation);

    const float least = 1.0f / 256.0f;
    m *= maskSmoothstep(least, fmax(protectGreys, least), saturation);
    const float g = fmax(protectBlackWhite, least);
    m *= maskSmoothstep(least, g, lightness) * (1.0f - maskSmoothstep(1.0f - g, 1.0f - least, lightness));

    const float skin = maskYuvHue((float3)(1.0f, 0.6941176470588235f, 0.5254901960784314f));
    const float halfApart = fabs(maskYuvHue(c.xyz) - skin) / 2.0f;
    const float apart = 1.0f - fabs(2.0f * (halfApart - floor(halfApart)) - 1.0f);
    const float closeness = clamp(apart / (25.0f / 180.0f), 0.0f, 1.0f);
    const float k2 = 1.0f - mix(0.125f, 1.0f, closeness * closeness);
    m *= 1.0f - clamp(k2 * protectSkintones, 0.0f, 1.0f);

    if (inverted)
        m = 1.0f - m;
    maskCombine(buffer, pixel.y * size.x + pixel.x, m, mode);
}

__kernel void DrawLuminance(__global ushort *buffer, __read_only image2d_t source, int2 size, int inverted, float tone,
                            float range, float softness, int2 delta, float2 ratio, int mode)
{
    const int2 pixel = (int2)(get_global_id(0), get_global_id(1));
    if (pixel.x >= size.x || pixel.y >= size.y)
        return;

    const float4 c = maskSourceSample(source, pixel, convert_float2(delta), ratio);
    const float y = 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
    const float lo = clamp(tone - range, 0.0f, 1.0f);
    const float hi = clamp(tone + range, 0.0f, 1.0f);
    float v;
    if (y < tone)
        v = 1.0f - maskSmoothstep(lo, tone - (tone - lo) * (1.0f - softness), y);
    else
        v = maskSmoothstep(tone + (hi - tone) * (1.0f - softness), hi, y);
    float m = 1.0f - v;
    if (inverted)
        m = 1.0f - m;
    maskCombine(buffer, pixel.y * size.x + pixel.x, m, mode);
}

__kernel void DrawAlpha(__global ushort *buffer, __read_only image2d_t source, int2 size, int inverted, int profile,
                        int2 delta, float2 ratio, int mode)
{
    const int2 pixel = (int2)(get_global_id(0), get_global_id(1));
    if (pixel.x >= size.x || pixel.y >= size.y)
        return;

    float m = maskSourceSample(source, pixel, convert_float2(delta), ratio).w;
    if (inverted)
        m = 1.0f - m;
    maskCombine(buffer, pixel.y * size.x + pixel.x, m, mode);
}

// The rasterised outline arrives as 8-bit rows, top row first.
__kernel void VectorMask(__write_only image2d_t output, __global const uchar *coverage, int bytesPerLine,
                         int inverted, int2 coverageSize, float opacity)
{
    const int2 pixel = (int2)(get_global_id(0), get_global_id(1));
    if (pixel.x >= get_image_width(output) || pixel.y >= get_image_height(output))
        return;

    float m = 0.0f;
    if (pixel.x < coverageSize.x && pixel.y < coverageSize.y)
        m = coverage[(coverageSize.y - 1 - pixel.y) * bytesPerLine + pixel.x] / 255.0f;
    if (inverted)
        m = 1.0f - m;
    m *= opacity;
    write_imagef(output, pixel, (float4)(m));
}

__kernel void AddVectorMask(__read_only image2d_t vector, __global ushort *buffer, int2 size, int mode)
{
    const int2 pixel = (int2)(get_global_id(0), get_global_id(1));
    if (pixel.x >= size.x || pixel.y >= size.y)
        return;
    const float m = read_imagef(vector, maskNearestSampler, pixel).x;
    maskCombine(buffer, pixel.y * size.x + pixel.x, m, mode);
}

float maskLinePixel(__read_only image2d_t input, int line, int position, int length, int direction, int clampEdges)
{
    if (position < 0 || position >= length) {
        if (!clampEdges)
            return 0.0f;
        position = clamp(position, 0, length - 1);
    }
    const int2 pixel = direction == 1 ? (int2)(line, position) : (int2)(position, line);
    return read_imagef(input, maskNearestBorderSampler, pixel).x;
}

// Linear interpolation between the two pixels about a position along the line.
float maskLineSample(__read_only image2d_t input, int line, float position, int length, int direction, int clampEdges)
{
    const float index = position - 0.5f;
    const float below = floor(index);
    const float t = index - below;
    const int first = (int)below;
    return (1.0f - t) * maskLinePixel(input, line, first, length, direction, clampEdges) +
           t * maskLinePixel(input, line, first + 1, length, direction, clampEdges);
}

// One work item per pixel: 2n + 3 reads along the line.
__kernel void BruteForceBoxBlur(__read_only image2d_t input, __write_only image2d_t output, float radius,
                                int direction, int2 size, int clampEdges)
{
    const int2 pixel = (int2)(get_global_id(0), get_global_id(1));
    if (pixel.x >= size.x || pixel.y >= size.y || pixel.x >= get_image_width(output) ||
        pixel.y >= get_image_height(output))
        return;

    const int n = (int)radius;
    const float f = radius - (float)n;
    const int line = direction == 1 ? pixel.x : pixel.y;
    const int position = direction == 1 ? pixel.y : pixel.x;
    const int length = direction == 1 ? min(size.y, get_image_height(input)) : min(size.x, get_image_width(input));
    float sum = 0.0f;
    for (int k = -n; k <= n; ++k)
        sum += maskLinePixel(input, line, position + k, length, direction, clampEdges);
    const float centre = (float)position + 0.5f;
    sum += f * (maskLineSample(input, line, centre - radius, length, direction, clampEdges) +
                maskLineSample(input, line, centre + radius, length, direction, clampEdges));
    const float value = sum / (2.0f * (float)n + 1.0f + 2.0f * f);
    write_imagef(output, pixel, (float4)(value));
}


// One work-group per line (a column for direction 1, a row otherwise). The window sum slides
// along the line a group's width at a time: each item takes the change its pixel brings (the
// entering minus the leaving pixel), and a prefix sum over the group turns those changes into
// window sums. The cost per pixel does not grow with the radius.
__kernel void FastBoxBlur(__read_only image2d_t input, __write_only image2d_t output, float radius, int direction,
                          int2 size, int clampEdges)
{
    __local float scan[MASK_BLUR_GROUP];
    __local float partial[MASK_BLUR_GROUP];

    const int item = get_local_id(0);
    const int groupSize = get_local_size(0);
    const int line = get_global_id(1);
    const int length = direction == 1 ? min(size.y, get_image_height(output)) : min(size.x, get_image_width(output));
    const int lines = direction == 1 ? min(size.x, get_image_width(output)) : min(size.y, get_image_height(output));
    // Every item of a group reaches every barrier; a group past the last line only writes nothing.
    const bool active = line < lines;

    const int n = (int)radius;
    const float f = radius - (float)n;
    const float denominator = 2.0f * (radius + 0.5f);

    // The window of the pixel before the first: offsets -n - 1 .. n - 1.
    float own = 0.0f;
    for (int k = -n - 1 + item; active && k <= n - 1; k += groupSize)
        own += maskLinePixel(input, line, k, length, direction, clampEdges);
    partial[item] = own;
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int stride = groupSize / 2; stride > 0; stride /= 2) {
        if (item < stride)
            partial[item] += partial[item + stride];
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    float window = partial[0];
    barrier(CLK_LOCAL_MEM_FENCE);

    for (int start = 0; start < length; start += groupSize) {
        const int position = start + item;
        const float leaving = active ? maskLinePixel(input, line, position - n - 1, length, direction, clampEdges) : 0.0f;
        const float entering = active ? maskLinePixel(input, line, position + n, length, direction, clampEdges) : 0.0f;
        scan[item] = entering - leaving;
        barrier(CLK_LOCAL_MEM_FENCE);
        for (int offset = 1; offset < groupSize; offset *= 2) {
            const float add = item >= offset ? scan[item - offset] : 0.0f;
            barrier(CLK_LOCAL_MEM_FENCE);
            scan[item] += add;
            barrier(CLK_LOCAL_MEM_FENCE);
        }
        const float sum = window + scan[item];
        if (active && position < length) {
            const float ends = leaving + maskLinePixel(input, line, position + n + 1, length, direction, clampEdges);
            const float value = (sum + f * ends) / denominator;
            const int2 pixel = direction == 1 ? (int2)(line, position) : (int2)(position, line);
            write_imagef(output, pixel, (float4)(value));
        }
        window += scan[groupSize - 1];
        barrier(CLK_LOCAL_MEM_FENCE);
    }
}
