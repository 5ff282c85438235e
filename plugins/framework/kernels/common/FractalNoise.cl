__constant sampler_t noiseLinear = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;

float noiseHash(float2 cell, int seed, float shift)
{
    const float v = sin(dot((float3)(cell.x, cell.y, (float)seed), (float3)(0.0129898f, 0.078233f, 0.133465f)) + shift)
                    * 43758.5453f;
    return v - floor(v);
}

__kernel void GenerateNoise(write_only image2d_t out, int seed, float2 offset)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= get_image_width(out) || p.y >= get_image_height(out))
        return;
    const float2 cell = floor(convert_float2(p) + offset) + 0.5f;
    write_imagef(out, p, (float4)(noiseHash(cell, seed, 0.0f), noiseHash(cell, seed, 0.071375f),
                                  noiseHash(cell, seed, 0.1375f), noiseHash(cell, seed, 0.1735f)));
}

__kernel void ClearTexture(write_only image2d_t out)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= get_image_width(out) || p.y >= get_image_height(out))
        return;
    write_imagef(out, p, (float4)(0.0f));
}

// Cubic B-spline filtering from four bilinear reads.
float4 noiseBicubic(read_only image2d_t image, float2 position)
{
    const float2 texel = position - 0.5f;
    const float2 index = floor(texel);
    const float2 t = texel - index;
    const float2 t2 = t * t, t3 = t2 * t;
    const float2 w0 = (-t3 + 3.0f * t2 - 3.0f * t + 1.0f) / 6.0f;
    const float2 w1 = (3.0f * t3 - 6.0f * t2 + 4.0f) / 6.0f;
    const float2 w2 = (-3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f) / 6.0f;
    const float2 w3 = t3 / 6.0f;
    const float2 g0 = w0 + w1, g1 = w2 + w3;
    const float2 h0 = index - 1.0f + w1 / g0 + 0.5f;
    const float2 h1 = index + 1.0f + w3 / g1 + 0.5f;
    return g0.y * (g0.x * read_imagef(image, noiseLinear, (float2)(h0.x, h0.y)) +
                   g1.x * read_imagef(image, noiseLinear, (float2)(h1.x, h0.y))) +
           g1.y * (g0.x * read_imagef(image, noiseLinear, (float2)(h0.x, h1.y)) +
                   g1.x * read_imagef(image, noiseLinear, (float2)(h1.x, h1.y)));
}

__kernel void UpsampleBlend(read_only image2d_t in, read_only image2d_t noise, write_only image2d_t out, float scale,
                            float weight, float2 offset)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= get_image_width(out) || p.y >= get_image_height(out))
        return;
    const float2 centre = convert_float2(p) + 0.5f;
    write_imagef(out, p, read_imagef(in, noiseLinear, centre) + noiseBicubic(noise, centre / scale + offset) * weight);
}

__kernel void Finalize(read_only image2d_t in, write_only image2d_t out, float factor)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= get_image_width(out) || p.y >= get_image_height(out))
        return;
    write_imagef(out, p, read_imagef(in, noiseLinear, convert_float2(p) + 0.5f) * factor);
}
