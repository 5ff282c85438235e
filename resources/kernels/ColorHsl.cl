// Hue, saturation and lightness, each 0..1: the one conversion that compositing and colour masks
// share, so a colour mask selects exactly the hues the blend modes see.
float3 colorRgbToHsl(float3 c)
{
    const float maximum = fmax(c.x, fmax(c.y, c.z));
    const float minimum = fmin(c.x, fmin(c.y, c.z));
    const float lightness = (maximum + minimum) * 0.5f;
    const float delta = maximum - minimum;
    if (delta <= 0.001f)
        return (float3)(0.0f, 0.0f, lightness);

    float saturation = 0.0f;
    if (lightness < 0.5f) {
        if (maximum + minimum != 0.0f)
            saturation = delta / (maximum + minimum);
    } else if (2.0f - maximum - minimum != 0.0f) {
        saturation = delta / (2.0f - maximum - minimum);
    }

    const float deltaR = ((maximum - c.x) / 6.0f + delta / 2.0f) / delta;
    const float deltaG = ((maximum - c.y) / 6.0f + delta / 2.0f) / delta;
    const float deltaB = ((maximum - c.z) / 6.0f + delta / 2.0f) / delta;
    float hue;
    if (c.x == maximum)
        hue = deltaB - deltaG;
    else if (c.y == maximum)
        hue = 1.0f / 3.0f + deltaR - deltaB;
    else
        hue = 2.0f / 3.0f + deltaG - deltaR;
    return (float3)(hue - floor(hue), saturation, lightness);
}
