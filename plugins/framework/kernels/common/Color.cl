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

float4 proPhotoToSrgb(float4 c)
{
    return (float4)(2.0342f * c.x - 0.7274f * c.y - 0.3068f * c.z,
                    -0.2289f * c.x + 1.2318f * c.y - 0.0028f * c.z,
                    -0.0086f * c.x - 0.1533f * c.y + 1.1614f * c.z, c.w);
}

float4 srgbToProPhoto(float4 c)
{
    return (float4)(0.5294f * c.x + 0.3301f * c.y + 0.1406f * c.z,
                    0.0984f * c.x + 0.8735f * c.y + 0.0281f * c.z,
                    0.0169f * c.x + 0.1177f * c.y + 0.8658f * c.z, c.w);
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

float colorDodgeChannel(float base, float blend)
{
    // A white blend pixel would divide by zero: it saturates, except over black.
    if (blend >= 1.0f)
        return base <= 0.0f ? 0.0f : 1.0f;
    return fmin(1.0f, base / (1.0f - blend));
}

// Without the lower bound a nearly black blend pixel gives a large negative value that drags the
// mix below black wherever the layer is not fully opaque.
float colorBurnChannel(float base, float blend)
{
    if (blend <= 0.0f)
        return 0.0f;
    return clamp(1.0f - (1.0f - base) / blend, 0.0f, 1.0f);
}

float softLightChannel(float base, float blend)
{
    if (blend < 0.5f)
        return 2.0f * base * blend + base * base * (1.0f - 2.0f * blend);
    return sqrt(base) * (2.0f * blend - 1.0f) + 2.0f * base * (1.0f - blend);
}

float divideChannel(float base, float blend)
{
    if (blend > 0.0f)
        return fmin(1.0f, base / blend);
    return base <= 0.0f ? 0.0f : 1.0f;
}

float3 blendMix(int mode, float4 base, float4 blend, float opacity, float2 position)
{
    const float3 b = base.xyz;
    const float3 s = blend.xyz;
    const float3 one = (float3)(1.0f);
    switch (mode) {
    case 0: return s;
    case 1: {
        const float noise = sin(dot(position, (float2)(12.9898f, 78.233f))) * 43758.5453f;
        const float r = noise - floor(noise);
        return blend.w * opacity >= r ? s : b;
    }
    case 2: return fmax(b - s, (float3)(0.0f));
    case 3: return fmin(b, s);
    case 4: return b * s;
    case 5: return (float3)(colorBurnChannel(b.x, s.x), colorBurnChannel(b.y, s.y), colorBurnChannel(b.z, s.z));
    case 6: return b + s;
    case 7: return fmax(b, s);
    case 8: return one - (one - b) * (one - s);
    case 9: return (float3)(colorDodgeChannel(b.x, s.x), colorDodgeChannel(b.y, s.y), colorDodgeChannel(b.z, s.z));
    case 10: return select(one - 2.0f * (one - b) * (one - s), 2.0f * b * s, b < (float3)(0.5f));
    case 11: return (float3)(softLightChannel(b.x, s.x), softLightChannel(b.y, s.y), softLightChannel(b.z, s.z));
    case 12: return select(one - 2.0f * (one - b) * (one - s), 2.0f * b * s, s < (float3)(0.5f));
    case 13: return fabs(s - b);
    case 14: return b + s - 2.0f * b * s;
    case 15: return (b + s) * 0.5f;
    case 16: {
        const float4 hb = rgbToHsl(base), hs = rgbToHsl(blend);
        return hslToRgb((float4)(hs.x, hb.y, hb.z, 1.0f)).xyz;
    }
    case 17: {
        const float4 hb = rgbToHsl(base), hs = rgbToHsl(blend);
        return hslToRgb((float4)(hb.x, hs.y, hb.z, 1.0f)).xyz;
    }
    case 18: {
        const float4 hb = rgbToHsl(base), hs = rgbToHsl(blend);
        return hslToRgb((float4)(hs.x, hs.y, hb.z, 1.0f)).xyz;
    }
    case 19: {
        const float4 hb = rgbToHsl(base), hs = rgbToHsl(blend);
        return hslToRgb((float4)(hb.x, hb.y, hs.z, 1.0f)).xyz;
    }
    case 20: return (float3)(divideChannel(b.x, s.x), divideChannel(b.y, s.y), divideChannel(b.z, s.z));
    default: return (float3)(1.0f, 0.0f, 0.0f);
    }
}

// The blend of two straight-alpha colours already display-encoded and limited to 0..1: the layer
// alone where it covers nothing, the base alone where the layer is transparent, the mode's mix where
// both are; the result is straight alpha again, still encoded.
float4 blendEncoded(int mode, float4 base, float4 blend, float opacity, float2 position)
{
    const float a = blend.w * opacity;
    const float blendOnly = a - a * base.w;
    const float baseOnly = base.w - a * base.w;
    const float both = a * base.w;
    const float alpha = blendOnly + baseOnly + both;
    float3 color = blendOnly * blend.xyz + baseOnly * base.xyz;
    // Only where the two overlap: a mix that is not finite must not leak into uncovered pixels.
    if (both > 0.0f)
        color += both * blendMix(mode, base, blend, opacity, position);
    if (alpha != 0.0f)
        color /= alpha;
    return (float4)(color, alpha);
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
