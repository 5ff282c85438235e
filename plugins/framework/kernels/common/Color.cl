// The colour library of every OpenCL program: the host's render kernels include it as
// ":/kernels/Color.cl", the effect programs as ":/effects/common/Color.cl", so blending, the transfer
// curves, the primaries' matrices and the colour models are the same on both sides. Working-space
// codes: 0 linear sRGB primaries, 1 linear ProPhoto (ROMM) primaries. Blend-mode numbers are the layer
// blend modes of the whole program.
//
// The transfer curves raise positive values to a power through a log2 and an exp2 of their own:
// bit operations and short polynomials. The CPU device runs the work-items of image kernels one at
// a time, where pow() or the library's exp2 and log2 cost several times as much; the relative
// error stays about 1e-6.

// log2 of a positive normal value: the exponent from the bits, a polynomial of the mantissa folded
// into [sqrt(1/2), sqrt(2)).
float colorLog2(float x)
{
    const int bits = as_int(x);
    float m = as_float((bits & 0x007fffff) | 0x3f800000);
    int e = (bits >> 23) - 127;
    if (m > 1.41421356f) {
        m *= 0.5f;
        e += 1;
    }
    const float t = m - 1.0f;
    float p = -0.14275973f;
    p = p * t + 0.23265258f;
    p = p * t - 0.24927182f;
    p = p * t + 0.28728888f;
    p = p * t - 0.36022518f;
    p = p * t + 0.48091671f;
    p = p * t - 0.72135293f;
    p = p * t + 1.44269499f;
    return (float)e + t * p;
}

// 2^y: the integer part into the exponent bits, a polynomial for the rest in [-1/2, 1/2]; beyond
// the range of normal floats the result saturates.
float colorExp2(float y)
{
    y = clamp(y, -126.0f, 127.0f);
    const float n = rint(y);
    const float f = y - n;
    float p = 0.0013390863f;
    p = p * f + 0.0096760319f;
    p = p * f + 0.0555035711f;
    p = p * f + 0.2402210749f;
    p = p * f + 0.6931471880f;
    p = p * f + 1.0000000755f;
    return p * as_float(((int)n + 127) << 23);
}

// x^exponent for positive x.
float colorPower(float x, float exponent)
{
    return colorExp2(exponent * colorLog2(x));
}

// The same log2, exp2 and power on four values at once, lane for lane what the functions above
// give: a kernel with several curves or channels per pixel evaluates them in one vector.
float4 colorLog2x4(float4 x)
{
    const int4 bits = as_int4(x);
    float4 m = as_float4((bits & 0x007fffff) | 0x3f800000);
    int4 e = (bits >> 23) - 127;
    const int4 fold = m > 1.41421356f;
    m = select(m, m * 0.5f, fold);
    e = select(e, e + 1, fold);
    const float4 t = m - 1.0f;
    float4 p = (float4)(-0.14275973f);
    p = p * t + 0.23265258f;
    p = p * t - 0.24927182f;
    p = p * t + 0.28728888f;
    p = p * t - 0.36022518f;
    p = p * t + 0.48091671f;
    p = p * t - 0.72135293f;
    p = p * t + 1.44269499f;
    return convert_float4(e) + t * p;
}

float4 colorExp2x4(float4 y)
{
    y = clamp(y, -126.0f, 127.0f);
    const float4 n = rint(y);
    const float4 f = y - n;
    float4 p = (float4)(0.0013390863f);
    p = p * f + 0.0096760319f;
    p = p * f + 0.0555035711f;
    p = p * f + 0.2402210749f;
    p = p * f + 0.6931471880f;
    p = p * f + 1.0000000755f;
    return p * as_float4((convert_int4(n) + 127) << 23);
}

float4 colorPowerx4(float4 x, float4 exponent)
{
    return colorExp2x4(exponent * colorLog2x4(x));
}

float srgbDecode(float x)
{
    return x <= 0.04045f ? x / 12.92f : colorPower((x + 0.055f) / 1.055f, 2.4f);
}

float4 srgbDecode4(float4 c)
{
    return (float4)(srgbDecode(c.x), srgbDecode(c.y), srgbDecode(c.z), c.w);
}

float srgbEncode(float x)
{
    return x <= 0.0031308f ? 12.92f * x : 1.055f * colorPower(x, 0.41666f) - 0.055f;
}

float4 srgbEncode4(float4 c)
{
    return (float4)(srgbEncode(c.x), srgbEncode(c.y), srgbEncode(c.z), c.w);
}

float rommEncode(float x)
{
    return x <= 0.001953f ? 16.0f * x : colorPower(x, 0.55556f);
}

float4 rommEncode4(float4 c)
{
    return (float4)(rommEncode(c.x), rommEncode(c.y), rommEncode(c.z), c.w);
}

float rommDecode(float x)
{
    return x <= 0.031248f ? 0.0625f * x : colorPower(x, 1.8f);
}

float4 rommDecode4(float4 c)
{
    return (float4)(rommDecode(c.x), rommDecode(c.y), rommDecode(c.z), c.w);
}

float4 encodeWorkingSpace(float4 c, int workingSpace)
{
    if (workingSpace == 0)
        return srgbEncode4(c);
    if (workingSpace == 1)
        return rommEncode4(c);
    return c;
}

float4 decodeWorkingSpace(float4 c, int workingSpace)
{
    if (workingSpace == 0)
        return srgbDecode4(c);
    if (workingSpace == 1)
        return rommDecode4(c);
    return c;
}

// encodeWorkingSpace and decodeWorkingSpace with the curves of the three colour channels in one
// vector (the same values; alpha passes unchanged).
float4 encodeWorkingSpaceVector(float4 c, int workingSpace)
{
    float4 v = c;
    if (workingSpace == 0)
        v = select(1.055f * colorPowerx4(c, (float4)(0.41666f)) - 0.055f, 12.92f * c, c <= 0.0031308f);
    else if (workingSpace == 1)
        v = select(colorPowerx4(c, (float4)(0.55556f)), 16.0f * c, c <= 0.001953f);
    return (float4)(v.xyz, c.w);
}

float4 decodeWorkingSpaceVector(float4 c, int workingSpace)
{
    float4 v = c;
    if (workingSpace == 0)
        v = select(colorPowerx4((c + 0.055f) / 1.055f, (float4)(2.4f)), c / 12.92f, c <= 0.04045f);
    else if (workingSpace == 1)
        v = select(colorPowerx4(c, (float4)(1.8f)), 0.0625f * c, c <= 0.031248f);
    return (float4)(v.xyz, c.w);
}

// The primaries' matrices between linear ProPhoto and linear sRGB, rows first.
__constant float proPhotoToSrgbMatrix[9] = {2.0342f, -0.7274f, -0.3068f, -0.2289f, 1.2318f, -0.0028f,
                                            -0.0086f, -0.1533f, 1.1614f};
__constant float srgbToProPhotoMatrix[9] = {0.5294f, 0.3301f, 0.1406f, 0.0984f, 0.8735f, 0.0281f,
                                            0.0169f, 0.1177f, 0.8658f};

float4 colorMatrixTimes(__constant const float *m, float4 c)
{
    return (float4)(m[0] * c.x + m[1] * c.y + m[2] * c.z, m[3] * c.x + m[4] * c.y + m[5] * c.z,
                    m[6] * c.x + m[7] * c.y + m[8] * c.z, c.w);
}

float4 proPhotoToSrgb(float4 c)
{
    return colorMatrixTimes(proPhotoToSrgbMatrix, c);
}

float4 srgbToProPhoto(float4 c)
{
    return colorMatrixTimes(srgbToProPhotoMatrix, c);
}

float4 rgbToHsl(float4 c)
{
    const float maximum = fmax(c.x, fmax(c.y, c.z));
    const float minimum = fmin(c.x, fmin(c.y, c.z));
    const float l = (maximum + minimum) * 0.5f;
    const float delta = maximum - minimum;
    if (delta <= 0.001f)
        return (float4)(0.0f, 0.0f, l, c.w);
    float s = 0.0f;
    if (l < 0.5f) {
        if (maximum + minimum != 0.0f)
            s = delta / (maximum + minimum);
    } else if (2.0f - maximum - minimum != 0.0f) {
        s = delta / (2.0f - maximum - minimum);
    }
    const float dR = ((maximum - c.x) / 6.0f + delta / 2.0f) / delta;
    const float dG = ((maximum - c.y) / 6.0f + delta / 2.0f) / delta;
    const float dB = ((maximum - c.z) / 6.0f + delta / 2.0f) / delta;
    float h;
    if (c.x == maximum)
        h = dB - dG;
    else if (c.y == maximum)
        h = 1.0f / 3.0f + dR - dB;
    else
        h = 2.0f / 3.0f + dG - dR;
    h = h - floor(h);
    return (float4)(h, s, l, c.w);
}

float hslHueToChannel(float p, float q, float h)
{
    h = h - floor(h);
    if (h < 1.0f / 6.0f)
        return p + (q - p) * 6.0f * h;
    if (h < 0.5f)
        return q;
    if (h < 2.0f / 3.0f)
        return p + (q - p) * (2.0f / 3.0f - h) * 6.0f;
    return p;
}

float4 hslToRgb(float4 hsl)
{
    const float h = hsl.x, s = hsl.y, l = hsl.z;
    if (s == 0.0f)
        return (float4)(l, l, l, hsl.w);
    const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    return (float4)(hslHueToChannel(p, q, h + 1.0f / 3.0f), hslHueToChannel(p, q, h),
                    hslHueToChannel(p, q, h - 1.0f / 3.0f), hsl.w);
}

float4 rgbToHsv(float4 c)
{
    const float maximum = fmax(c.x, fmax(c.y, c.z));
    const float minimum = fmin(c.x, fmin(c.y, c.z));
    const float delta = maximum - minimum;
    if (fabs(maximum) <= 1e-6f || delta <= 1e-6f)
        return (float4)(0.0f, 0.0f, maximum, c.w);
    float h;
    if (c.x == maximum)
        h = (c.y - c.z) / delta;
    else if (c.y == maximum)
        h = 2.0f + (c.z - c.x) / delta;
    else
        h = 4.0f + (c.x - c.y) / delta;
    h /= 6.0f;
    h = h - floor(h);
    return (float4)(h, delta / maximum, maximum, c.w);
}

float4 hsvToRgb(float4 hsv)
{
    const float v = hsv.z;
    if (hsv.y <= 1e-6f)
        return (float4)(v, v, v, hsv.w);
    const float h6 = (hsv.x - floor(hsv.x)) * 6.0f;
    const float sector = floor(h6);
    const float f = h6 - sector;
    const float p = v * (1.0f - hsv.y);
    const float q = v * (1.0f - hsv.y * f);
    const float t = v * (1.0f - hsv.y * (1.0f - f));
    switch ((int)sector % 6) {
    case 0: return (float4)(v, t, p, hsv.w);
    case 1: return (float4)(q, v, p, hsv.w);
    case 2: return (float4)(p, v, t, hsv.w);
    case 3: return (float4)(p, q, v, hsv.w);
    case 4: return (float4)(t, p, v, hsv.w);
    default: return (float4)(v, p, q, hsv.w);
    }
}

float labForward(float t)
{
    return t > 0.008856f ? cbrt(t) : 7.787f * t + 16.0f / 116.0f;
}

float labBackward(float t)
{
    return t > 6.0f / 29.0f ? t * t * t : (116.0f * t - 16.0f) / (24389.0f / 27.0f);
}

// XYZ relative to the ICC D50 white.
float4 xyzToLab(float4 xyz)
{
    const float fx = labForward(xyz.x / 0.9642f);
    const float fy = labForward(xyz.y);
    const float fz = labForward(xyz.z / 0.8249f);
    return (float4)(116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz), xyz.w);
}

float4 labToXyz(float4 lab)
{
    const float fy = (lab.x + 16.0f) / 116.0f;
    const float fx = fy + lab.y / 500.0f;
    const float fz = fy - lab.z / 200.0f;
    return (float4)(0.9642f * labBackward(fx), labBackward(fy), 0.8249f * labBackward(fz), lab.w);
}

// Hue as a fraction of a turn.
float4 labToLch(float4 lab)
{
    float h = atan2(lab.z, lab.y) / (2.0f * M_PI_F);
    if (h < 0.0f)
        h += 1.0f;
    return (float4)(lab.x, sqrt(lab.y * lab.y + lab.z * lab.z), h, lab.w);
}

float4 lchToLab(float4 lch)
{
    const float angle = lch.z * 2.0f * M_PI_F;
    return (float4)(lch.x, lch.y * cos(angle), lch.y * sin(angle), lch.w);
}

float4 xyzToLinearSrgb(float4 c)
{
    return (float4)(3.1338561f * c.x - 1.6168667f * c.y - 0.4906146f * c.z,
                    -0.9787684f * c.x + 1.9161415f * c.y + 0.0334540f * c.z,
                    0.0719453f * c.x - 0.2289914f * c.y + 1.4052427f * c.z, c.w);
}

float4 linearSrgbToXyz(float4 c)
{
    return (float4)(0.4360747f * c.x + 0.3850649f * c.y + 0.1430804f * c.z,
                    0.2225045f * c.x + 0.7168786f * c.y + 0.0606169f * c.z,
                    0.0139322f * c.x + 0.0971045f * c.y + 0.7141733f * c.z, c.w);
}

// The mixes of the modes that treat each channel alone, and the blend's coverage, written once for
// the three channels of one pixel (float3) and for one channel of eight pixels (float8, as the
// compositor works); branches are selects so both forms compute alike. b is the base, s the blend,
// both display-encoded and limited to 0..1.
//
// Color dodge: a white blend pixel would divide by zero; it saturates, except over black.
// Color burn: without the lower bound a nearly black blend pixel gives a large negative value that
// drags the mix below black wherever the layer is not fully opaque.
// Dissolve: the layer's colour where its coverage reaches the pixel's threshold.
#define COLOR_DEFINE_CHANNEL_BLENDS(T)                                                                     \
    __attribute__((overloadable)) T blendChannelMix(int mode, T b, T s, T coverage, T threshold)          \
    {                                                                                                      \
        const T one = (T)(1.0f);                                                                           \
        const T zero = (T)(0.0f);                                                                          \
        switch (mode) {                                                                                    \
        case 1: return select(b, s, coverage >= threshold);                                               \
        case 2: return fmax(b - s, zero);                                                                  \
        case 3: return fmin(b, s);                                                                         \
        case 4: return b * s;                                                                              \
        case 5: return select(clamp(one - (one - b) / s, 0.0f, 1.0f), zero, s <= 0.0f);                    \
        case 6: return b + s;                                                                              \
        case 7: return fmax(b, s);                                                                         \
        case 8: return one - (one - b) * (one - s);                                                        \
        case 9: return select(fmin(one, b / (one - s)), select(one, zero, b <= 0.0f), s >= 1.0f);          \
        case 10: return select(one - 2.0f * (one - b) * (one - s), 2.0f * b * s, b < 0.5f);                \
        case 11:                                                                                           \
            return select(sqrt(b) * (2.0f * s - 1.0f) + 2.0f * b * (one - s),                              \
                          2.0f * b * s + b * b * (one - 2.0f * s), s < 0.5f);                              \
        case 12: return select(one - 2.0f * (one - b) * (one - s), 2.0f * b * s, s < 0.5f);                \
        case 13: return fabs(s - b);                                                                       \
        case 14: return b + s - 2.0f * b * s;                                                              \
        case 15: return (b + s) * 0.5f;                                                                    \
        case 20: return select(select(one, zero, b <= 0.0f), fmin(one, b / s), s > 0.0f);                  \
        case 0:                                                                                            \
        default: return s;                                                                                 \
        }                                                                                                  \
    }                                                                                                      \
                                                                                                           \
    __attribute__((overloadable)) T dissolveThreshold(T x, T y)                                            \
    {                                                                                                      \
        const T noise = sin(x * 12.9898f + y * 78.233f) * 43758.5453f;                                    \
        return noise - floor(noise);                                                                       \
    }                                                                                                      \
                                                                                                           \
    /* The alpha where a layer of coverage a lies over a base of alpha baseAlpha. */                     \
    __attribute__((overloadable)) T blendAlpha(T a, T baseAlpha)                                           \
    {                                                                                                      \
        const T both = a * baseAlpha;                                                                      \
        return (a - both) + (baseAlpha - both) + both;                                                     \
    }                                                                                                      \
                                                                                                           \
    /* The straight-alpha colour where a layer of coverage a lies over a base of alpha baseAlpha: the */  \
    /* layer alone where it covers nothing, the base alone where the layer is transparent, the mix   */  \
    /* where both are. A mix that is not finite must not leak into pixels it does not reach.          */  \
    __attribute__((overloadable)) T blendCoverage(T b, T s, T mixed, T a, T baseAlpha, T alpha)          \
    {                                                                                                      \
        const T both = a * baseAlpha;                                                                      \
        T color = (a - both) * s + (baseAlpha - both) * b;                                                 \
        color = select(color, color + both * mixed, both > 0.0f);                                          \
        return select(color, color / alpha, alpha != 0.0f);                                                \
    }

COLOR_DEFINE_CHANNEL_BLENDS(float3)
COLOR_DEFINE_CHANNEL_BLENDS(float8)

bool blendModeIsSeparable(int mode)
{
    return (mode >= 0 && mode <= 15) || mode == 20;
}

bool blendModeIsHsl(int mode)
{
    return mode >= 16 && mode <= 19;
}

float3 blendMix(int mode, float4 base, float4 blend, float opacity, float2 position)
{
    if (blendModeIsSeparable(mode)) {
        return blendChannelMix(mode, base.xyz, blend.xyz, (float3)(blend.w * opacity),
                               dissolveThreshold((float3)(position.x), (float3)(position.y)));
    }
    if (!blendModeIsHsl(mode))
        return (float3)(1.0f, 0.0f, 0.0f);
    const float4 hb = rgbToHsl(base), hs = rgbToHsl(blend);
    switch (mode) {
    case 16: return hslToRgb((float4)(hs.x, hb.y, hb.z, 1.0f)).xyz;
    case 17: return hslToRgb((float4)(hb.x, hs.y, hb.z, 1.0f)).xyz;
    case 18: return hslToRgb((float4)(hs.x, hs.y, hb.z, 1.0f)).xyz;
    default: return hslToRgb((float4)(hb.x, hb.y, hs.z, 1.0f)).xyz;
    }
}

// The blend of two straight-alpha colours already display-encoded and limited to 0..1; the result is
// straight alpha again, still encoded.
float4 blendEncoded(int mode, float4 base, float4 blend, float opacity, float2 position)
{
    const float a = blend.w * opacity;
    const float alpha = blendAlpha((float3)(a), (float3)(base.w)).x;
    const float3 mixed = blendMix(mode, base, blend, opacity, position);
    return (float4)(blendCoverage(base.xyz, blend.xyz, mixed, (float3)(a), (float3)(base.w), (float3)(alpha)), alpha);
}

// The layer blend: base and blend are straight-alpha colours in the working space; the mix is
// computed on display-encoded values, as the user sees them.
float4 blendColors(int mode, float4 base, float4 blend, float opacity, float2 position, int workingSpace)
{
    if (workingSpace == 1) {
        base = proPhotoToSrgb(base);
        blend = proPhotoToSrgb(blend);
    }
    base = clamp(srgbEncode4(base), 0.0f, 1.0f);
    blend = clamp(srgbEncode4(blend), 0.0f, 1.0f);
    float4 result = clamp(srgbDecode4(blendEncoded(mode, base, blend, opacity, position)), 0.0f, 1.0f);
    if (workingSpace == 1)
        result = srgbToProPhoto(result);
    return result;
}
