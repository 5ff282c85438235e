// Corner pin. Every output pixel is supersampled with 16 stratified points (plus the centre, which
// only decides whether anything lands there); each point is traced back through the inverse of the
// bilinear quad P(u, v) = BL + v a + u ((1 - v) b + v c), optionally remapped for perspective, and
// reads the nearest input pixel. Samples are averaged premultiplied, so partly covered border
// pixels keep the picture's colour instead of darkening towards the transparent outside.

__constant sampler_t quadWarpSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

// Sub-sample positions in 1/32 of a pixel: the centre, then each odd column and row of a 16 x 16
// grid once.
__constant int2 quadWarpOffsets[17] = {
    (int2)(16, 16), (int2)(19, 19), (int2)(15, 11), (int2)(11, 21), (int2)(25, 15), (int2)(7, 13),
    (int2)(21, 27), (int2)(27, 23), (int2)(23, 7),  (int2)(13, 29), (int2)(17, 3),  (int2)(9, 5),
    (int2)(5, 25),  (int2)(1, 17),  (int2)(31, 9),  (int2)(29, 31), (int2)(3, 1)};

float2 quadWarpSamplePosition(int2 pixel, int k, float2 posScale, int2 origin, int2 layerPx)
{
    const float2 layer = convert_float2(max(layerPx, (int2)(1)));
    const float2 p = (convert_float2(pixel) * posScale - convert_float2(origin) + 0.5f) / layer;
    return p + (convert_float2(quadWarpOffsets[k]) / 32.0f - 0.5f) / layer;
}

// The horizontal parameter on the line of constant v; the larger denominator of the two axes.
float quadWarpU(float2 q, float v, float4 cb, float4 abl)
{
    const float dx = v * cb.x + (1.0f - v) * cb.z;
    if (fabs(dx) > 0.0001f)
        return (q.x - abl.y - v * abl.x) / dx;
    const float dy = v * cb.y + (1.0f - v) * cb.w;
    return (q.y - abl.w - v * abl.z) / dy;
}

// The premultiplied input colour at the bilinear parameters (u, v); transparent when the point
// falls outside the input or has no finite solution (comparisons with NaN fail).
float4 quadWarpRead(read_only image2d_t input, float u, float v, float2 k, int2 layerPx, float2 offsetPx,
                    int2 inputPx, int *valid)
{
    const float uu = u / (k.x + u - k.x * u);
    const float vv = v / (k.y + v - k.y * v);
    const float2 s = (float2)(uu, vv) * convert_float2(layerPx) + offsetPx;
    if (!(s.x >= 0.0f && s.y >= 0.0f && s.x <= (float)inputPx.x && s.y <= (float)inputPx.y))
        return (float4)(0.0f);
    *valid = 1;
    float4 c = read_imagef(input, quadWarpSampler, s);
    c.w = clamp(c.w, 0.0f, 1.0f);
    return (float4)(c.xyz * c.w, c.w);
}

void quadWarpWrite(write_only image2d_t output, int2 pixel, float4 sum, float opacity)
{
    float4 result = (float4)(0.0f);
    if (sum.w > 0.0f)
        result = (float4)(sum.xyz / sum.w, min(sum.w, 1.0f) * opacity);
    write_imagef(output, pixel, result);
}

__kernel void QuadWarpLinear(read_only image2d_t input, write_only image2d_t output, int2 origin, int2 layerPx,
                             float2 offsetPx, int2 inputPx, float3 coefficients, float4 cb, float4 abl, float2 k,
                             float opacity, float2 posScale)
{
    const int2 pixel = (int2)(get_global_id(0), get_global_id(1));
    if (pixel.x >= get_image_width(output) || pixel.y >= get_image_height(output))
        return;
    const float2 e = cb.xy - cb.zw;
    int valid = 0;
    float4 sum = (float4)(0.0f);
    for (int i = 0; i < 17; ++i) {
        const float2 q = quadWarpSamplePosition(pixel, i, posScale, origin, layerPx);
        const float b = coefficients.y + q.x * e.y - q.y * e.x;
        const float c = coefficients.z + q.x * cb.w - q.y * cb.z;
        const float v = -c / b;
        const float u = quadWarpU(q, v, cb, abl);
        const float4 sample = quadWarpRead(input, u, v, k, layerPx, offsetPx, inputPx, &valid);
        if (i > 0)
            sum += sample / 16.0f;
    }
    if (valid == 0)
        sum = (float4)(0.0f);
    quadWarpWrite(output, pixel, sum, opacity);
}

__kernel void QuadWarpQuadratic(read_only image2d_t input, write_only image2d_t output, int2 origin, int2 layerPx,
                                float2 offsetPx, int2 inputPx, float3 coefficients, float4 cb, float4 abl, float2 k,
                                float opacity, float2 posScale, float rootSign)
{
    const int2 pixel = (int2)(get_global_id(0), get_global_id(1));
    if (pixel.x >= get_image_width(output) || pixel.y >= get_image_height(output))
        return;
    const float2 e = cb.xy - cb.zw;
    const float twoA = coefficients.x;
    int valid = 0;
    float4 sum = (float4)(0.0f);
    for (int i = 0; i < 17; ++i) {
        const float2 q = quadWarpSamplePosition(pixel, i, posScale, origin, layerPx);
        const float b = coefficients.y + q.x * e.y - q.y * e.x;
        const float c = coefficients.z + q.x * cb.w - q.y * cb.z;
        const float disc = b * b - 2.0f * twoA * c;
        float4 first = (float4)(0.0f);
        float4 second = (float4)(0.0f);
        if (disc >= 0.0f) {
            const float root = sqrt(disc) / twoA;
            const float v1 = -b / twoA + rootSign * root;
            const float v2 = -b / twoA - rootSign * root;
            first = quadWarpRead(input, quadWarpU(q, v1, cb, abl), v1, k, layerPx, offsetPx, inputPx, &valid);
            second = quadWarpRead(input, quadWarpU(q, v2, cb, abl), v2, k, layerPx, offsetPx, inputPx, &valid);
        }
        // Where the quad folds over itself both roots land in the picture: the first lies on top.
        if (i > 0)
            sum += (first + second * (1.0f - first.w)) / 16.0f;
    }
    if (valid == 0)
        sum = (float4)(0.0f);
    quadWarpWrite(output, pixel, sum, opacity);
}
