uniform sampler3D displayLUT;
uniform int hasDisplayLUT;

// The table's entry (i, j, k) answers the encoded colour (i, j, k) / 63, so the linear colour is
// encoded with the table's gamma first. The texture unit's linear filter blends the eight entries
// around it (the table is sampled at texel centres, so the weights are exactly the trilinear ones);
// components above 1 read the last entries, so they behave as 1. Entries beyond the monitor's gamut
// hold values outside 0..1, so only the blended colour is clipped to it.
vec3 applyDisplayLut(vec3 linear)
{
    vec3 s = clamp(pow(max(linear, vec3(0.0)), vec3(1.0 / 2.2)), 0.0, 1.0);
    return clamp(texture(displayLUT, (s * 63.0 + 0.5) / 64.0).rgb, 0.0, 1.0);
}
