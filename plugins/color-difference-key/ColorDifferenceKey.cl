//#include <:/effects/common/Color.cl>

__constant sampler_t cdkSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

// Key index 0 red, 1 green, 2 blue: the key channel and the two others, in the order the spill
// removal treats them.
void cdkChannels(float4 c, int key, float *k, float *o1, float *o2)
{
    if (key == 0) {
        *k = c.x; *o1 = c.z; *o2 = c.y;
    } else if (key == 2) {
        *k = c.z; *o1 = c.x; *o2 = c.y;
    } else {
        *k = c.y; *o1 = c.x; *o2 = c.z;
    }
}

float4 cdkCompose(float4 c, int key, float k, float o1, float o2)
{
    if (key == 0)
        return (float4)(k, o2, o1, c.w);
    if (key == 2)
        return (float4)(o1, o2, k, c.w);
    return (float4)(o1, k, o2, c.w);
}

// The key channel's excess over the larger other channel; the pixel shows the key colour where it is
// not negative.
float cdkDifference(float4 c, int key)
{
    float k, o1, o2;
    cdkChannels(c, key, &k, &o1, &o2);
    return k - fmax(o1, o2);
}

// The colour with the key channel pulled down to the others' average: a few operations, cheaper
// than storing the result for the pass that applies the matte.
float4 cdkSuppressSpill(float4 c, int key, float spill)
{
    float k, o1, o2;
    cdkChannels(c, key, &k, &o1, &o2);
    const float average = (o1 + o2) * 0.5f;
    float sk = k, so1 = o1;
    if (k >= average) {
        sk = average;
        if (o2 >= o1)
            so1 = average;
    }
    const float4 suppressed = cdkCompose(c, key, sk, so1, o2);
    float4 result = c + spill * (suppressed - c);
    result.w = c.w;
    return result;
}

// One work item per row: minimum, maximum, sum and count of the differences of the pixels that show
// the key colour. The differences are taken from the layer here and again where the matte is
// applied: two passes that read the layer cost less than writing them into an image and reading it
// twice.
__kernel void Reduction(read_only image2d_t in, write_only image2d_t column, int key, int2 size)
{
    const int row = get_global_id(1);
    if (row >= size.y || row >= get_image_height(column))
        return;
    float minimum = 2.0f, maximum = -2.0f, sum = 0.0f, count = 0.0f;
    for (int x = 0; x < size.x; ++x) {
        const float d = cdkDifference(read_imagef(in, cdkSampler, (int2)(x, row)), key);
        if (d >= 0.0f) {
            minimum = fmin(minimum, d);
            maximum = fmax(maximum, d);
            sum += d;
            count += 1.0f;
        }
    }
    write_imagef(column, (int2)(0, row), (float4)(minimum, maximum, sum, count));
}

__kernel void ApplyMatte(read_only image2d_t in, write_only image2d_t out, int key, float spill, float low, float high,
                         float crush, float sr, float ramp, float r, int showMatte)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= get_image_width(out) || p.y >= get_image_height(out))
        return;
    const float4 c = read_imagef(in, cdkSampler, p);
    float d = cdkDifference(c, key);
    const float chroma = fmax(c.x, fmax(c.y, c.z)) - fmin(c.x, fmin(c.y, c.z));
    if (chroma < r)
        d = chroma < sr ? 0.0f : d * (1.0f - fabs((chroma - sr) * ramp - 1.0f));

    if (high - low <= 1e-6f) {
        // No range to rescale over: everything from the lowest difference on is removed.
        d = d >= low ? 1.0f : 0.0f;
    } else {
        const bool atLeastLow = d >= low;
        if (!atLeastLow)
            d = 0.0f;
        if (d >= high)
            d = 1.0f;
        else if (atLeastLow)
            d = (d - low) / (high - low);
    }
    // The polynomial power leaves 0 and 1 to the ends, where it would be off by a rounding step.
    d = clamp(d, 0.0f, 1.0f);
    if (crush != 1.0f && d > 0.0f && d < 1.0f)
        d = fmin(colorPower(d, 1.0f / crush), 1.0f);
    const float m = 1.0f - d;

    if (showMatte) {
        write_imagef(out, p, (float4)(m, m, m, 1.0f));
        return;
    }
    float4 result = cdkSuppressSpill(c, key, spill);
    result.w *= m;
    write_imagef(out, p, result);
}
