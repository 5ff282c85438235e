//#include <:/effects/common/Color.cl>

// Local Laplacian filtering of the luminance at half resolution: twenty reference levels, each
// remapped and decomposed into a Laplacian pyramid, and every output coefficient interpolated
// between the two levels that bracket the pixel's smoothed luminance.

__constant sampler_t clarityNearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
__constant sampler_t clarityLinear = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;

// The texel at a pixel position, positions past the image repeating its edge as the nearest
// clamping sampler gives them; read without a sampler, whose addressing costs several times the
// fetch on the CPU devices.
float4 clarityTexel(read_only image2d_t image, int2 p)
{
    return read_imagef(image, clamp(p, (int2)(0), (int2)(get_image_width(image) - 1, get_image_height(image) - 1)));
}

// Halving with a cross of five bilinear samples, each negative part dropped. The samples fall on
// pixel borders, so each is the mean of a 2 x 2 block, and clamping a sample into the valid area
// is clamping its pixel indices: twelve plain reads replace five filtered ones, which the device
// costs several times as much.
__kernel void GenerateDownsample(read_only image2d_t in, write_only image2d_t out, int2 inSize, int2 outSize)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= outSize.x || p.y >= outSize.y || p.x >= get_image_width(out) || p.y >= get_image_height(out))
        return;
    const int x0 = max(2 * p.x - 1, 0), x1 = min(2 * p.x, inSize.x - 1), x2 = min(2 * p.x + 1, inSize.x - 1),
              x3 = min(2 * p.x + 2, inSize.x - 1);
    const int y0 = max(2 * p.y - 1, 0), y1 = min(2 * p.y, inSize.y - 1), y2 = min(2 * p.y + 1, inSize.y - 1),
              y3 = min(2 * p.y + 2, inSize.y - 1);
    const float4 a11 = read_imagef(in, (int2)(x1, y1)), a21 = read_imagef(in, (int2)(x2, y1));
    const float4 a12 = read_imagef(in, (int2)(x1, y2)), a22 = read_imagef(in, (int2)(x2, y2));
    const float4 inner = a11 + a21 + a12 + a22;
    const float4 zero = (float4)(0.0f);
    const float4 centre = fmax(inner * 0.25f, zero);
    const float4 left = fmax((read_imagef(in, (int2)(x0, y1)) + read_imagef(in, (int2)(x0, y2)) + a11 + a12) * 0.25f,
                             zero);
    const float4 right = fmax((a21 + a22 + read_imagef(in, (int2)(x3, y1)) + read_imagef(in, (int2)(x3, y2))) * 0.25f,
                              zero);
    const float4 up = fmax((read_imagef(in, (int2)(x1, y0)) + read_imagef(in, (int2)(x2, y0)) + a11 + a21) * 0.25f,
                           zero);
    const float4 down = fmax((a12 + a22 + read_imagef(in, (int2)(x1, y3)) + read_imagef(in, (int2)(x2, y3))) * 0.25f,
                             zero);
    write_imagef(out, p, (centre + (left + right + up + down) * 0.25f) * 0.5f);
}

// The coarser level at a finer level's pixel.
float4 clarityUpsample(read_only image2d_t coarse, int2 p, float scale)
{
    const float2 size = (float2)(get_image_width(coarse), get_image_height(coarse));
    const float2 c = clamp((convert_float2(p) + 0.5f) / scale, (float2)(0.5f), size - 0.5f);
    return read_imagef(coarse, clarityLinear, c);
}

__kernel void UpsampleSubtract(read_only image2d_t coarse, read_only image2d_t fine, write_only image2d_t out,
                               int2 fineSize, int2 outSize, float scale)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= outSize.x || p.y >= outSize.y || p.x >= get_image_width(out) || p.y >= get_image_height(out))
        return;
    const float4 f = clarityTexel(fine, p);
    write_imagef(out, p, f - clarityUpsample(coarse, p, scale));
}

__kernel void UpsampleAdd(read_only image2d_t coarse, read_only image2d_t laplacian, write_only image2d_t out,
                          int2 size, int2 outSize, float scale)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= outSize.x || p.y >= outSize.y || p.x >= get_image_width(out) || p.y >= get_image_height(out))
        return;
    const float4 f = clarityTexel(laplacian, p);
    const float4 c = clarityUpsample(coarse, p, scale);
    write_imagef(out, p, (float4)(f.xyz + c.xyz, 1.0f));
}

// Display-encoded luminance; colours below 0 (outside the working space's gamut) count as 0.
__kernel void ConvertToLuminance(read_only image2d_t in, write_only image2d_t out, int wideGamut)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= get_image_width(out) || p.y >= get_image_height(out))
        return;
    const float4 c = encodeWorkingSpaceVector(fmax(clarityTexel(in, p), (float4)(0.0f)), wideGamut);
    const float y = fmax(dot(c.xyz, (float3)(0.299f, 0.587f, 0.114f)), 0.0f);
    write_imagef(out, p, (float4)(y, y, y, 1.0f));
}

// The remap curves around four references g at once (one per lane): differences below sigma
// follow t^alpha (blended towards the identity for tiny differences when alpha < 1, so noise is not
// amplified), larger ones are offset linearly with slope beta.
float4 clarityRemap(float4 y, float4 g, float4 sigma, float4 alpha, float4 beta)
{
    const float4 delta = y - g;
    const float4 d = fabs(delta);
    const float4 t = d / sigma;
    const float4 outside = beta * (d - sigma) + sigma;
    // Twenty passes of four curves over every pixel: the power through the polynomial log2 and
    // exp2, the four curves in one vector (0 where t is 0, whose sign makes it vanish).
    float4 f = select((float4)(0.0f), colorPowerx4(t, alpha), t > 0.0f);
    const float4 s = smoothstep(0.03f, 0.06f, d);
    f = select(f, s * f + (1.0f - s) * t, alpha < 1.0f);
    const float4 inside = sigma * f;
    const float4 value = select(0.5f * (inside + outside), inside, d < sigma);
    return g + sign(delta) * select(value, outside, d > sigma);
}

__kernel void rTransform4(read_only image2d_t lum, write_only image2d_t out, float4 reference, float4 sigma,
                          float4 alpha, float4 beta)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= get_image_width(out) || p.y >= get_image_height(out))
        return;
    const float y = clarityTexel(lum, p).x;
    write_imagef(out, p, clarityRemap((float4)(y), reference, sigma, alpha, beta));
}

// A remapped pyramid's coefficients at a pixel: its fine Gaussian level less the coarser one
// upsampled.
float4 clarityCoefficients(read_only image2d_t coarse, read_only image2d_t fine, int2 p)
{
    return clarityTexel(fine, p) - clarityUpsample(coarse, p, 2.0f);
}

// The base Laplacian level's share of the two reference intervals around the current pyramid's
// lower reference: the one below it, from the previous pyramid's upper reference (when
// hasBelow), and its own, up to its upper reference (when hasOwn). references: the previous
// pyramid's upper, the current pyramid's lower and upper reference. The remapped coefficients are
// formed only where the base's smoothed luminance falls inside an interval, so no remapped
// Laplacian is stored; on the border between the two intervals the own one counts, as it would
// when written after the other. ends: 1 when the own interval is the first, which also takes
// luminance below 0, 2 when the interval below is the last, which also takes luminance above 1.
__kernel void InterpolateLocalLaplacian(read_only image2d_t previousCoarse, read_only image2d_t previousFine,
                                        read_only image2d_t currentCoarse, read_only image2d_t currentFine,
                                        read_only image2d_t baseGaussian, write_only image2d_t baseLaplacian,
                                        float4 references, int hasBelow, int hasOwn, float weight, int ends, int2 size)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= size.x || p.y >= size.y || p.x >= get_image_width(baseLaplacian) ||
        p.y >= get_image_height(baseLaplacian))
        return;
    const float y = clarityTexel(baseGaussian, p).x;
    float t = (y - references.y) / (references.z - references.y);
    if ((ends & 1) != 0)
        t = fmax(t, 0.0f);
    float2 low, high;
    if (hasOwn != 0 && t >= 0.0f && t <= 1.0f) {
        // Amount and structure of the lower reference in x and y, of the upper in z and w.
        const float4 c = clarityCoefficients(currentCoarse, currentFine, p);
        low = c.xy;
        high = c.zw;
    } else {
        t = (y - references.x) / (references.y - references.x);
        if ((ends & 2) != 0)
            t = fmin(t, 1.0f);
        if (hasBelow == 0 || !(t >= 0.0f && t <= 1.0f))
            return;
        low = clarityCoefficients(previousCoarse, previousFine, p).zw;
        high = clarityCoefficients(currentCoarse, currentFine, p).xy;
    }
    const float2 pair = mix((float2)(low.y, high.y), (float2)(low.x, high.x), weight);
    const float v = mix(pair.x, pair.y, t);
    write_imagef(baseLaplacian, p, (float4)(v, v, v, 1.0f));
}

__kernel void ConvertFromLuminance(read_only image2d_t input, read_only image2d_t lum, read_only image2d_t newLum,
                                   write_only image2d_t output, float scale, int wideGamut, int2 outSize)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= outSize.x || p.y >= outSize.y || p.x >= get_image_width(output) || p.y >= get_image_height(output))
        return;
    const float2 centre = convert_float2(p) + 0.5f;
    float4 c = encodeWorkingSpaceVector(fmax(read_imagef(input, clarityNearest, centre), (float4)(0.0f)), wideGamut);
    const float y0 = fmax(read_imagef(lum, clarityNearest, centre * scale).x, 0.0f);
    const float y1 = fmax(read_imagef(newLum, clarityNearest, centre * scale).x, 0.0f);
    if (y0 != 0.0f)
        c.xyz *= y1 / y0;
    write_imagef(output, p, decodeWorkingSpaceVector(fmax(c, (float4)(0.0f)), wideGamut));
}
