//#include <:/effects/common/Color.cl>
//#include <:/effects/LevelsKernelArguments.h>

__constant sampler_t levelsSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

// Equal black and white points make a hard threshold. Negative values (colours outside the sRGB
// gamut of a ProPhoto project) are scaled and offset without the gamma. The power comes from
// the shared colour library, which the CPU device runs several times faster than powr.
float levelsLevel(float inBlack, float inWhite, float gamma, float v)
{
    float t = v - inBlack;
    const float range = inWhite - inBlack;
    if (range != 0.0f)
        t = t / range;
    else
        t = t > 0.0f ? 1.0f : 0.0f;
    if (t > 0.0f && gamma != 1.0f)
        t = colorPower(t, 1.0f / gamma);
    return t;
}

// The parameters in the order of LevelsKernelArgument.
__kernel void Levels(read_only image2d_t input, write_only image2d_t output,
                     float allInBlack, float allInWhite, float allOutBlack, float allOutWhite, float allGamma,
                     float redInBlack, float redInWhite, float redOutBlack, float redOutWhite, float redGamma,
                     float greenInBlack, float greenInWhite, float greenOutBlack, float greenOutWhite, float greenGamma,
                     float blueInBlack, float blueInWhite, float blueOutBlack, float blueOutWhite, float blueGamma,
                     float alphaInBlack, float alphaInWhite, float alphaOutBlack, float alphaOutWhite, float alphaGamma,
                     int wideGamut)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= get_image_width(output) || p.y >= get_image_height(output))
        return;
    float4 c = read_imagef(input, levelsSampler, convert_float2(p) + 0.5f);
    if (wideGamut == 1)
        c = proPhotoToSrgb(c);
    c.w = clamp(c.w, 0.0f, 1.0f);

    const float y = 0.299f * c.x + 0.587f * c.y + 0.114f * c.z;
    const float t = levelsLevel(allInBlack, allInWhite, allGamma, y) * (allOutWhite - allOutBlack);
    const float k = y != 0.0f ? t / y : 1.0f;
    c.xyz = c.xyz * k + allOutBlack;

    c.x = levelsLevel(redInBlack, redInWhite, redGamma, c.x) * (redOutWhite - redOutBlack) + redOutBlack;
    c.y = levelsLevel(greenInBlack, greenInWhite, greenGamma, c.y) * (greenOutWhite - greenOutBlack) + greenOutBlack;
    c.z = levelsLevel(blueInBlack, blueInWhite, blueGamma, c.z) * (blueOutWhite - blueOutBlack) + blueOutBlack;
    c.w = clamp(levelsLevel(alphaInBlack, alphaInWhite, alphaGamma, c.w) * (alphaOutWhite - alphaOutBlack) + alphaOutBlack,
                0.0f, 1.0f);

    if (wideGamut == 1)
        c = srgbToProPhoto(c);
    write_imagef(output, p, c);
}
