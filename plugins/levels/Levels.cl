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

// levelsLevel of four channels at once, each with its own points and gamma: one evaluation of the
// power for the whole pixel, with the results of four levelsLevel calls.
float4 levelsLevel4(float4 inBlack, float4 inWhite, float4 gamma, float4 v)
{
    float4 t = v - inBlack;
    const float4 range = inWhite - inBlack;
    t = select(select((float4)(0.0f), (float4)(1.0f), t > 0.0f), t / range, range != 0.0f);
    return select(t, colorPowerx4(t, 1.0f / gamma), (t > 0.0f) & (gamma != 1.0f));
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
    float4 c = read_imagef(input, levelsSampler, p);
    if (wideGamut == 1)
        c = proPhotoToSrgb(c);
    c.w = clamp(c.w, 0.0f, 1.0f);

    const float y = 0.299f * c.x + 0.587f * c.y + 0.114f * c.z;
    const float t = levelsLevel(allInBlack, allInWhite, allGamma, y) * (allOutWhite - allOutBlack);
    const float k = y != 0.0f ? t / y : 1.0f;
    c.xyz = c.xyz * k + allOutBlack;

    const float4 outBlack = (float4)(redOutBlack, greenOutBlack, blueOutBlack, alphaOutBlack);
    const float4 outWhite = (float4)(redOutWhite, greenOutWhite, blueOutWhite, alphaOutWhite);
    c = levelsLevel4((float4)(redInBlack, greenInBlack, blueInBlack, alphaInBlack),
                     (float4)(redInWhite, greenInWhite, blueInWhite, alphaInWhite),
                     (float4)(redGamma, greenGamma, blueGamma, alphaGamma), c)
            * (outWhite - outBlack)
        + outBlack;
    c.w = clamp(c.w, 0.0f, 1.0f);

    if (wideGamut == 1)
        c = srgbToProPhoto(c);
    write_imagef(output, p, c);
}
