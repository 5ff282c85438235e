#version 400

// Draws 256 bins as anti-aliased curves over a faint area. x is in bin units (0..256), y in value
// units (1.0 two pixels below the top edge). The output is premultiplied.

in vec2 vertexPos;
uniform sampler2D histogramData;
uniform int mode;
out vec4 fragColor;

vec4 splineWeights(float f)
{
    float f2 = f * f;
    float f3 = f2 * f;
    return vec4(-f3 + 3.0 * f2 - 3.0 * f + 1.0,
                3.0 * f3 - 6.0 * f2 + 4.0,
                -3.0 * f3 + 3.0 * f2 + 3.0 * f + 1.0,
                f3) / 6.0;
}

// Cubic B-spline filtering made of four bilinear reads.
vec4 sampleCubic(vec2 coordinate)
{
    vec2 size = vec2(textureSize(histogramData, 0));
    vec2 t = coordinate * size - 0.5;
    vec2 f = fract(t);
    t -= f;
    vec4 wx = splineWeights(f.x);
    vec4 wy = splineWeights(f.y);
    vec2 s0 = vec2(wx.x + wx.y, wy.x + wy.y);
    vec2 s1 = vec2(wx.z + wx.w, wy.z + wy.w);
    vec2 lower = (t - 0.5 + vec2(wx.y, wy.y) / s0) / size;
    vec2 upper = (t + 1.5 + vec2(wx.w, wy.w) / s1) / size;
    vec2 g = s0 / (s0 + s1);
    vec4 lowRow = mix(texture(histogramData, vec2(upper.x, lower.y)), texture(histogramData, lower), g.x);
    vec4 highRow = mix(texture(histogramData, upper), texture(histogramData, vec2(lower.x, upper.y)), g.x);
    return mix(highRow, lowRow, g.y);
}

vec4 binValue(float u)
{
    return sampleCubic(vec2(u / 256.0, 0.5));
}

float segmentDistance(vec2 a, vec2 b)
{
    vec2 ab = b - a;
    float len2 = dot(ab, ab);
    float h = len2 > 0.0 ? clamp(dot(-a, ab) / len2, 0.0, 1.0) : 0.0;
    return length(a + ab * h);
}

void main()
{
    float x = vertexPos.x;
    float y = vertexPos.y;
    float dx = dFdx(x);
    float dy = abs(dFdy(y));
    if (dx == 0.0 || dy == 0.0)
        discard;

    vec4 samples[5];
    for (int i = 0; i < 5; ++i)
        samples[i] = binValue(x + float(i - 2) * dx);
    float b = floor(x + 0.5) - 0.5;
    vec4 binA = binValue(clamp(b, 0.5, 255.5));
    vec4 binB = binValue(clamp(b + 1.0, 0.5, 255.5));
    float binAx = (b - x) / dx;
    float binBx = (b + 1.0 - x) / dx;

    vec4 distance;
    vec4 area;
    for (int c = 0; c < 4; ++c) {
        float d = segmentDistance(vec2(binAx, (binA[c] - y) / dy), vec2(binBx, (binB[c] - y) / dy));
        for (int i = 0; i < 4; ++i) {
            vec2 p0 = vec2(float(i - 2), (samples[i][c] - y) / dy);
            vec2 p1 = vec2(float(i - 1), (samples[i + 1][c] - y) / dy);
            d = min(d, segmentDistance(p0, p1));
        }
        distance[c] = d;
        area[c] = clamp((samples[2][c] - y) / dy, 0.0, 1.0);
    }
    vec4 strength = clamp(1.5 - distance, 0.0, 1.0);

    vec4 lineColor;
    vec4 areaColor;
    if (mode == 0) {
        lineColor = vec4(max(strength.rgb, vec3(0.3 * strength.a)),
                         max(max(strength.r, strength.g), max(strength.b, strength.a)));
        areaColor = vec4(area.a, area.a, area.a, 1.0) * 0.1;
    } else if (mode >= 1 && mode <= 3) {
        vec3 channel = vec3(mode == 1 ? 1.0 : 0.0, mode == 2 ? 1.0 : 0.0, mode == 3 ? 1.0 : 0.0);
        lineColor = vec4(channel, 1.0) * strength[mode - 1];
        areaColor = vec4(channel * area[mode - 1], 1.0) * 0.1;
    } else if (mode == 4) {
        lineColor = vec4(1.0) * strength.a;
        areaColor = vec4(area.a, area.a, area.a, 1.0) * 0.1;
    } else {
        fragColor = samples[2];
        return;
    }
    fragColor = lineColor + areaColor * (1.0 - lineColor.a);
}
