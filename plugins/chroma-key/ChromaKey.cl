//#include <:/effects/common/Color.cl>

__constant sampler_t keyNearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
__constant sampler_t keyLinear = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;

#define KEY_PI 3.14159265f

bool keyOutside(int2 p, write_only image2d_t out)
{
    return p.x >= get_image_width(out) || p.y >= get_image_height(out);
}

float2 keyCentre(int2 p)
{
    return convert_float2(p) + 0.5f;
}

// ---- Matte ----

// The turn that makes the key hue (hueOffset = key hue - 2/3) blue with its chroma scaled by f.
float2 keyTurn(float hueOffset, float f)
{
    return f * (float2)(cos(2.0f * KEY_PI * hueOffset), sin(2.0f * KEY_PI * hueOffset));
}

// The colour turned by keyTurn; one minus the blue excess over the other channels.
float keyRawMatte(float3 x, float2 turn, float hueRange)
{
    const float u = turn.x;
    const float v = turn.y;
    const float r = (0.299f + 0.701f * u + 0.168f * v) * x.x + (0.587f - 0.587f * u + 0.330f * v) * x.y
                    + (0.114f - 0.114f * u - 0.497f * v) * x.z;
    const float g = (0.299f - 0.299f * u - 0.328f * v) * x.x + (0.587f + 0.413f * u + 0.035f * v) * x.y
                    + (0.114f - 0.114f * u + 0.292f * v) * x.z;
    const float b = (0.299f - 0.3f * u + 1.25f * v) * x.x + (0.587f - 0.588f * u - 1.05f * v) * x.y
                    + (0.114f + 0.886f * u - 0.203f * v) * x.z;
    return 1.0f - (b - mix(fmax(r, g), fmin(r, g), hueRange));
}

// The matte of an encoded pixel colour: white-balanced with the luminance kept, keyed, and
// stretched so that the key's own value (clip) and everything below it is removed.
float keyPixelMatte(float3 x, float2 turn, float4 white, float hueRange, float clip)
{
    const float3 weights = (float3)(0.33f, 0.56f, 0.11f);
    const float l0 = dot(x, weights);
    x = x / white.xyz;
    const float l1 = dot(x, weights);
    if (l1 != 0.0f)
        x = x * l0 / l1;
    const float t = keyRawMatte(x, turn, hueRange);
    // A key whose own value reaches 1 leaves no range to stretch over: a hard step.
    if (1.0f - clip <= 1e-6f)
        return t >= clip ? 1.0f : 0.0f;
    return clamp((t - clip) / (1.0f - clip), 0.0f, 1.0f);
}

// turn: keyTurn of the key for a key with saturation, made once by the host (the device would
// take a cosine and a sine per pixel); (0, 0) for a key without, which keys nothing.
float keyMatte(float4 pixel, float clip, float2 turn, float4 white, float hueRange, int colorSpace)
{
    float m = pixel.w > 0.0f ? 1.0f : 0.0f;
    if (turn.x != 0.0f || turn.y != 0.0f)
        m *= keyPixelMatte(encodeWorkingSpaceVector(pixel, colorSpace).xyz, turn, white, hueRange, clip);
    return m;
}

__kernel void GenerateMatte(read_only image2d_t in, write_only image2d_t out, float clip, float2 turn, float4 white,
                            float hueRange, int colorSpace)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (keyOutside(p, out))
        return;
    const float m = keyMatte(read_imagef(in, keyNearest, p), clip, turn, white, hueRange, colorSpace);
    write_imagef(out, p, (float4)(m, m, m, 1.0f));
}

// The matte stretched between the clip points and raised to 1 / gamma; the polynomial power leaves
// 0 and 1 to the ends, where it would be off by a rounding step.
float keyClipMatte(float m, float clipBackground, float clipForeground, float gamma)
{
    const float span = clipForeground - clipBackground;
    // Equal clip points leave no ramp between them: a hard step at the background clip.
    float v = span <= 1e-6f ? (m > clipBackground ? 1.0f : 0.0f) : clamp((m - clipBackground) / span, 0.0f, 1.0f);
    if (gamma != 1.0f && v > 0.0f && v < 1.0f)
        v = fmin(colorPower(v, 1.0f / gamma), 1.0f);
    return v;
}

// The clipped matte m shown as it is asked: view 0 status (black, 0.5 grey, white), 1 the matte, 2
// the keyed colour c with the key's share subtracted from partly transparent pixels.
float4 keyShown(float4 c, float m, int viewMode, float subtract, float4 key)
{
    if (viewMode == 0) {
        const float v = m <= 0.0f ? 0.0f : m >= 1.0f ? 1.0f : 0.5f;
        return (float4)(v, v, v, 1.0f);
    }
    if (viewMode == 1)
        return (float4)(m, m, m, 1.0f);
    if (subtract > 0.0f && m > 0.0f && m < 1.0f) {
        const float3 y = (c.xyz - key.xyz * (1.0f - m)) / m;
        c.xyz = fmax(mix(c.xyz, y, subtract), 0.0f);
    }
    c.w *= m;
    return c;
}

__kernel void ApplyMatte(read_only image2d_t colour, read_only image2d_t matte, write_only image2d_t out, int viewMode,
                         float subtract, float4 key, float clipBackground, float clipForeground, float gamma)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (keyOutside(p, out))
        return;
    const float m = keyClipMatte(read_imagef(matte, keyNearest, p).x, clipBackground, clipForeground, gamma);
    const float4 c = viewMode == 2 ? read_imagef(colour, keyNearest, p) : (float4)(0.0f);
    write_imagef(out, p, keyShown(c, m, viewMode, subtract, key));
}

// GenerateMatte and ApplyMatte in one pass, for a matte keyed from the layer's own colours: one read
// of the layer and one write per pixel instead of a matte image written and read back.
__kernel void KeyAndApplyMatte(read_only image2d_t in, write_only image2d_t out, float clip, float2 turn, float4 white,
                               float hueRange, int colorSpace, int viewMode, float subtract, float4 key,
                               float clipBackground, float clipForeground, float gamma)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (keyOutside(p, out))
        return;
    const float4 c = read_imagef(in, keyNearest, p);
    const float m = keyClipMatte(keyMatte(c, clip, turn, white, hueRange, colorSpace), clipBackground, clipForeground,
                                 gamma);
    write_imagef(out, p, keyShown(c, m, viewMode, subtract, key));
}

// ---- Shrink and grow ----

__constant float2 keyNeighbourOffsets[8] = {(float2)(-1.0f, 0.0f), (float2)(0.0f, -1.0f), (float2)(0.0f, 1.0f),
                                            (float2)(1.0f, 0.0f), (float2)(-0.70710678f, -0.70710678f),
                                            (float2)(-0.70710678f, 0.70710678f), (float2)(0.70710678f, -0.70710678f),
                                            (float2)(0.70710678f, 0.70710678f)};

// mode 1 grows (maximum of the neighbourhood), 0 shrinks (minimum).
__kernel void MatteShrinkGrow(read_only image2d_t in, write_only image2d_t out, float radius, int mode)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (keyOutside(p, out))
        return;
    const float2 q = keyCentre(p);
    const float4 centre = read_imagef(in, keyNearest, q);
    float v = centre.x;
    for (int i = 0; i < 8; ++i) {
        const float s = read_imagef(in, keyNearest, q + keyNeighbourOffsets[i] * radius).x;
        v = mode == 1 ? fmax(v, s) : fmin(v, s);
    }
    write_imagef(out, p, (float4)(v, v, centre.z, 1.0f));
}

// Shrinking erodes alpha; growing takes the most opaque sample, the one nearest the centre's
// colour among equals. The pattern turns per pixel so repeated passes leave no grid.
__kernel void TextureShrinkGrow(read_only image2d_t in, write_only image2d_t out, float radius, int mode)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (keyOutside(p, out))
        return;
    const float2 q = keyCentre(p);
    const float4 centre = read_imagef(in, keyNearest, q);
    const float noise = sin(dot(q * 0.001f, (float2)(12.9898f, 78.233f))) * 43758.5453f;
    const float phi = 2.0f * 3.1415f * (noise - floor(noise));
    const float cs = cos(phi), sn = sin(phi);
    float4 best = centre;
    float bestDistance = 0.0f;
    float minimumAlpha = centre.w;
    for (int i = 0; i < 8; ++i) {
        const float2 o = keyNeighbourOffsets[i] * radius;
        const float2 turned = (float2)(o.x * cs + o.y * sn, -o.x * sn + o.y * cs);
        const float4 s = read_imagef(in, keyLinear, q + turned);
        minimumAlpha = fmin(minimumAlpha, s.w);
        const float distance = length(s.xyz - centre.xyz);
        if (s.w > best.w || (s.w == best.w && distance < bestDistance)) {
            best = s;
            bestDistance = distance;
        }
    }
    if (mode == 1)
        write_imagef(out, p, best);
    else
        write_imagef(out, p, (float4)(centre.xyz, minimumAlpha));
}

// The spread colour with the alpha of the keyed image.
__kernel void ResetMatte(read_only image2d_t alphaImage, read_only image2d_t colour, write_only image2d_t out)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (keyOutside(p, out))
        return;
    float4 c = read_imagef(colour, keyNearest, p);
    c.w = read_imagef(alphaImage, keyNearest, p).w;
    write_imagef(out, p, c);
}

// ---- Preview and search ----

// Fully saturated hues around the key hue (two thirds of the circle) against lightness, linear.
__kernel void GenerateColorRangeSelection(write_only image2d_t out, float hueCentre)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (keyOutside(p, out))
        return;
    const float u = (float)p.x / (float)get_image_width(out);
    const float v = (float)p.y / (float)get_image_height(out);
    const float hue = u * 2.0f / 3.0f + hueCentre - 1.0f / 3.0f;
    const float4 rgb = hslToRgb((float4)(hue - floor(hue), 1.0f, v, 1.0f));
    write_imagef(out, p, srgbDecode4(rgb));
}

__kernel void ConvertImageToHSL(read_only image2d_t in, write_only image2d_t out, float scale, int colorSpace)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (keyOutside(p, out))
        return;
    const float4 c = read_imagef(in, keyLinear, keyCentre(p) * scale);
    write_imagef(out, p, rgbToHsl(encodeWorkingSpace(c, colorSpace)));
}

// The whole layer's image, of which the output holds part: output pixel p lies at p * scale + offset of the
// whole's pixels (pixel edges), read with linear filtering.
__kernel void SampleWhole(read_only image2d_t whole, write_only image2d_t out, float2 scale, float2 offset)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (keyOutside(p, out))
        return;
    const float2 at = (convert_float2(p) + 0.5f) * scale + offset;
    write_imagef(out, p, read_imagef(whole, keyLinear, at));
}

__kernel void DownsampleImage(read_only image2d_t in, write_only image2d_t out, float scale)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (keyOutside(p, out))
        return;
    write_imagef(out, p, read_imagef(in, keyLinear, keyCentre(p) * scale));
}

// ---- Adaptive key colour ----

float keySobel(read_only image2d_t colour, int2 p)
{
    float3 gx = (float3)(0.0f), gy = (float3)(0.0f);
    for (int d = -1; d <= 1; ++d) {
        const float w = d == 0 ? 2.0f : 1.0f;
        gx += w * (read_imagef(colour, keyNearest, p + (int2)(1, d)).xyz
                   - read_imagef(colour, keyNearest, p + (int2)(-1, d)).xyz);
        gy += w * (read_imagef(colour, keyNearest, p + (int2)(d, 1)).xyz
                   - read_imagef(colour, keyNearest, p + (int2)(d, -1)).xyz);
    }
    const float3 magnitude = sqrt(gx * gx + gy * gy);
    return fmax(magnitude.x, fmax(magnitude.y, magnitude.z));
}

// Clean screen: keyed out and away from any edge of the picture.
__kernel void AdaptiveMatteRemoveEdges(read_only image2d_t colour, read_only image2d_t matte, write_only image2d_t out,
                                       float matteThreshold, float edgeThreshold)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (keyOutside(p, out))
        return;
    const float m = read_imagef(matte, keyNearest, p).x;
    const float mask = (m <= matteThreshold && keySobel(colour, p) <= edgeThreshold) ? 1.0f : 0.0f;
    write_imagef(out, p, (float4)(mask, mask, mask, 1.0f));
}

__kernel void ApplyAdaptiveMatteToTexture(read_only image2d_t colour, read_only image2d_t mask, write_only image2d_t out)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (keyOutside(p, out))
        return;
    float4 c = read_imagef(colour, keyNearest, p);
    c.w *= read_imagef(mask, keyNearest, p).x;
    write_imagef(out, p, c);
}

float4 keyDownsampleSample(read_only image2d_t source, float2 q, float2 sourceSize, int premultiply)
{
    q = clamp(q, (float2)(0.5f), sourceSize - 0.5f);
    float4 s = read_imagef(source, keyLinear, q);
    if (premultiply)
        s.xyz *= s.w;
    return s;
}

// One level of the clean-plate pyramid. mode 0 premultiplies the (straight alpha) source; mode 2,
// the coarsest level, fills what no clean screen reached with the key colour.
__kernel void GenerateDownsample(read_only image2d_t source, write_only image2d_t destination, int2 sourceOffset,
                                 int2 destinationOffset, int2 sourceSize, int2 destinationSize, float scale, int mode,
                                 float4 key, int colorSpace)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= destinationSize.x || p.y >= destinationSize.y)
        return;
    const float2 size = convert_float2(sourceSize);
    const float2 q = clamp(keyCentre(p) * scale + convert_float2(sourceOffset), (float2)(0.5f), size - 0.5f);
    const int premultiply = mode == 0;
    const float4 centre = keyDownsampleSample(source, q, size, premultiply);
    const float4 around = (keyDownsampleSample(source, q + (float2)(1.0f, 0.0f), size, premultiply)
                           + keyDownsampleSample(source, q + (float2)(-1.0f, 0.0f), size, premultiply)
                           + keyDownsampleSample(source, q + (float2)(0.0f, 1.0f), size, premultiply)
                           + keyDownsampleSample(source, q + (float2)(0.0f, -1.0f), size, premultiply))
                          * 0.25f;
    float4 v = (centre + around) * 0.5f;
    if (mode == 2)
        v += (1.0f - v.w) * decodeWorkingSpace((float4)(key.xyz, 1.0f), colorSpace);
    if (v.w != 0.0f)
        v /= fmax(v.w, 0.1f);
    const int2 target = p + destinationOffset;
    if (target.x < get_image_width(destination) && target.y < get_image_height(destination))
        write_imagef(destination, target, v);
}

// The fine level over the coarse one: holes of the fine level are filled from below.
__kernel void UpsampleFill(read_only image2d_t coarse, read_only image2d_t fine, write_only image2d_t out,
                           int2 coarseSize, int2 fineSize, float scale, int premultiply)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= fineSize.x || p.y >= fineSize.y || keyOutside(p, out))
        return;
    float4 f = read_imagef(fine, keyNearest, p);
    const float2 q = clamp(keyCentre(p) / scale, (float2)(0.5f), convert_float2(coarseSize) - 0.5f);
    const float4 c = read_imagef(coarse, keyLinear, q);
    if (premultiply)
        f.xyz *= f.w;
    write_imagef(out, p, f + (1.0f - f.w) * c);
}

// Each pixel keyed against its own clean-plate colour.
__kernel void GenerateAdaptiveMatte(read_only image2d_t colour, read_only image2d_t plate, write_only image2d_t out,
                                    float baseClip, float4 white, float hueRange, float shift, float sensitivity,
                                    int colorSpace)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (keyOutside(p, out))
        return;
    const float3 q = encodeWorkingSpace(read_imagef(plate, keyNearest, p), colorSpace).xyz;
    const float4 hsl = rgbToHsl((float4)(q, 1.0f));
    const float primary = hsl.x > 0.8333333f ? 1.0f : hsl.x < 1.0f / 6.0f ? 0.0f : hsl.x < 0.5f ? 1.0f / 3.0f : 2.0f / 3.0f;
    const float hue = hsl.x * (1.0f - shift) + primary * shift;
    float clip = hsl.y > 0.0f ? clamp(keyRawMatte(q, keyTurn(hue - 2.0f / 3.0f, 1.0f / hsl.y), hueRange), 0.0f, 1.0f)
                              : 0.0f;
    clip = baseClip + (1.0f - baseClip) * clip;

    const float4 pixel = read_imagef(colour, keyNearest, p);
    const float saturation = hsl.y / sensitivity;
    float m = pixel.w > 0.0f ? 1.0f : 0.0f;
    if (saturation > 0.0f)
        m *= keyPixelMatte(encodeWorkingSpace(pixel, colorSpace).xyz, keyTurn(hue - 2.0f / 3.0f, 1.0f / saturation),
                           white, hueRange, clip);
    write_imagef(out, p, (float4)(m, m, m, 1.0f));
}

// ---- Backdrop mapping ----

// A layer pixel's position on the canvas, divided by the backdrop image's reduction factor.
float2 keyLayerToCanvas(float2 q, float2 inputSize, float2 canvasSize, float2 position, float2 scale, float rotation,
                        float factor)
{
    const float2 a = (q - inputSize * 0.5f) * scale;
    const float c = cos(rotation), s = sin(rotation);
    const float2 turned = (float2)(a.x * c + a.y * s, -a.x * s + a.y * c);
    return (turned + position + canvasSize * 0.5f) / factor;
}

float2 keyCanvasToLayer(float2 p, float2 inputSize, float2 canvasSize, float2 position, float2 scale, float rotation)
{
    const float2 a = p - canvasSize * 0.5f - position;
    const float c = cos(rotation), s = sin(rotation);
    const float2 turned = (float2)(a.x * c - a.y * s, a.x * s + a.y * c);
    // A layer scaled to nothing covers no canvas point.
    const float2 safeScale = (float2)(fabs(scale.x) < 1e-6f ? 1e-6f : scale.x, fabs(scale.y) < 1e-6f ? 1e-6f : scale.y);
    return turned / safeScale + inputSize * 0.5f;
}

// ---- Spill suppression ----

float3 keyYuv(float3 c)
{
    return (float3)(dot(c, (float3)(0.299f, 0.587f, 0.114f)), dot(c, (float3)(-0.14713f, -0.28886f, 0.436f)),
                    dot(c, (float3)(0.615f, -0.51499f, -0.10001f)));
}

float3 keyRgb(float3 q)
{
    const float u = clamp(q.y, -0.436f, 0.436f);
    const float v = clamp(q.z, -0.615f, 0.615f);
    return (float3)(q.x + 1.13983f * v, q.x - 0.39465f * u - 0.58060f * v, q.x + 2.03211f * u);
}

float2 keyDirection(float2 v)
{
    return dot(v, v) < 0.0001f ? v : normalize(v);
}

// Takes the chroma pointing towards the key out of a pixel and puts the replacement's chroma (and,
// by brightness, luminance) in its place; with show, a grey map of how much each pixel changes.
__kernel void Despill(read_only image2d_t layer, read_only image2d_t replacementImage, write_only image2d_t out,
                      float4 replacementColour, int useBackdrop, float4 key, float hueShift, float hueOffset,
                      float rho, float brightness, int show, float amount, float2 inputSize, float2 canvasSize,
                      float2 position, float2 scale, float rotation, float factor, int colorSpace)
{
    const int2 ip = (int2)(get_global_id(0), get_global_id(1));
    if (keyOutside(ip, out))
        return;
    const float4 pixel = read_imagef(layer, keyNearest, ip);
    float4 replacement = replacementColour;
    if (useBackdrop)
        replacement = read_imagef(replacementImage, keyNearest,
                                  keyLayerToCanvas(keyCentre(ip), inputSize, canvasSize, position, scale, rotation, factor));
    replacement.w = 1.0f;
    const float4 p = encodeWorkingSpace(pixel, colorSpace);
    const float3 r = encodeWorkingSpace(replacement, colorSpace).xyz;
    const float3 lw = (float3)(0.33f, 0.56f, 0.11f);

    const float3 c = clamp(p.xyz, 0.0f, 1.0f);
    const float l0 = dot(c, lw);
    float3 rq = keyYuv(r);
    float3 pq = keyYuv(c);
    float3 kq = keyYuv(key.xyz);

    const float alpha = hueShift * KEY_PI * 0.5f;
    kq.yz = (float2)(kq.y * cos(alpha) + kq.z * sin(alpha), -kq.y * sin(alpha) + kq.z * cos(alpha));
    const float2 d = kq.yz * (hueOffset * 0.95f);
    pq.yz += d;
    kq.yz += d;
    rq.yz += d;

    const float2 n = keyDirection(kq.yz);
    const float2 np = keyDirection(pq.yz);
    const float cosine = dot(n, np);
    float angle = clamp(acos(clamp(cosine, 0.0f, 1.0f)) * rho, -KEY_PI, KEY_PI);
    if (dot((float2)(n.y, -n.x), pq.yz) < 0.0f)
        angle = -angle;
    const float2 turned = (float2)(dot(n, (float2)(cos(angle), -sin(angle))), dot(n, (float2)(sin(angle), cos(angle))));

    const float s = clamp(dot(pq.yz, turned), 0.0f, 1.0f);
    const float3 original = pq;
    if (s > 0.0f && !(rho < 0.0f && cosine < 0.0f)) {
        pq.yz -= turned * s;
        float len = length(kq.yz);
        if (len == 0.0f)
            len = 1.0f;
        pq.yz += rq.yz * s / len;
        const float change = length(original.yz - pq.yz) / len;
        float weight = clamp(1.0f - (pq.x - 0.75f) * 4.0f, 0.0f, 1.0f);
        weight = (cos(weight * KEY_PI) * -0.5f + 0.5f) * brightness;
        pq.x -= (kq.x - rq.x) * change * weight;
    }
    pq.yz -= d;
    float3 result = keyRgb(pq);
    const float3 reference = keyRgb((float3)(original.x, pq.yz));
    const float lr = dot(reference, lw);
    if (lr != 0.0f)
        result = result * l0 / lr;

    float4 written;
    if (show) {
        // A pixel exactly on the key changes by its whole distance to it.
        const float distance = length(p.xyz - key.xyz);
        const float a = distance > 1e-6f ? length(p.xyz - result) / distance : 1.0f;
        written = (float4)(a, a, a, 1.0f);
    } else {
        written = (float4)(mix(p.xyz, result, amount), clamp(pixel.w, 0.0f, 1.0f));
    }
    write_imagef(out, ip, decodeWorkingSpace(written, colorSpace));
}

// ---- Light wrap ----

// The half-size backdrop with the layer's silhouette cut out.
__kernel void LightWrapCut(read_only image2d_t backdrop, read_only image2d_t layer, write_only image2d_t out,
                           float2 inputSize, float2 canvasSize, float2 position, float2 scale, float rotation,
                           float factor)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (keyOutside(p, out))
        return;
    const float2 q = keyCanvasToLayer(keyCentre(p) * factor, inputSize, canvasSize, position, scale, rotation);
    const float a = read_imagef(layer, keyNearest, q).w;
    write_imagef(out, p, read_imagef(backdrop, keyNearest, p) * (1.0f - a));
}

float keySoftLight(float c, float w)
{
    const float b = fmax(w, 0.0f);
    if (c <= 0.0f || c >= 1.0f)
        return c;
    return b < 0.5f ? 2.0f * c * b + c * c * (1.0f - 2.0f * b) : sqrt(c) * (2.0f * b - 1.0f) + 2.0f * c * (1.0f - b);
}

__kernel void LightWrap(read_only image2d_t layer, read_only image2d_t wrap, write_only image2d_t out, int blend,
                        float opacity, float2 inputSize, float2 canvasSize, float2 position, float2 scale,
                        float rotation, float factor)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (keyOutside(p, out))
        return;
    const float4 c = read_imagef(layer, keyNearest, p);
    float4 w = read_imagef(wrap, keyLinear,
                           keyLayerToCanvas(keyCentre(p), inputSize, canvasSize, position, scale, rotation, factor));
    w.w = w.w * c.w * opacity;
    float3 colour = c.xyz;
    switch (blend) {
    case 1: colour = c.xyz + w.xyz * w.w; break;
    case 2: colour = mix(c.xyz, fmax(c.xyz, w.xyz), w.w); break;
    case 3: colour = mix(c.xyz, w.xyz, w.w); break;
    case 4: colour = mix(c.xyz, fmin(c.xyz, w.xyz), w.w); break;
    case 5: colour = mix(c.xyz, c.xyz * w.xyz, w.w); break;
    case 6: colour = mix(c.xyz, 1.0f - (1.0f - c.xyz) * (1.0f - clamp(w.xyz, 0.0f, 1.0f)), w.w); break;
    case 7:
        colour = mix(c.xyz, (float3)(keySoftLight(c.x, w.x), keySoftLight(c.y, w.y), keySoftLight(c.z, w.z)), w.w);
        break;
    default: break;
    }
    write_imagef(out, p, (float4)(colour, c.w));
}
