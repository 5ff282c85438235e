uniform sampler3D displayLUT;
uniform int hasDisplayLUT;

// The table's entry (i, j, k) answers the encoded colour (i, j, k) / 63, so the linear colour is
// encoded with the table's gamma first; the eight neighbours are read exactly and blended here.
// Components above 1 read the last entries, so they behave as 1.
vec3 applyDisplayLut(vec3 linear)
{
    vec3 s = clamp(pow(max(linear, vec3(0.0)), vec3(1.0 / 2.2)), 0.0, 1.0) * 63.0;
    ivec3 o = ivec3(floor(s));
    vec3 d = s - vec3(o);
    ivec3 p = min(o + ivec3(1), ivec3(63));
    vec3 c000 = texelFetch(displayLUT, ivec3(o.x, o.y, o.z), 0).rgb;
    vec3 c100 = texelFetch(displayLUT, ivec3(p.x, o.y, o.z), 0).rgb;
    vec3 c010 = texelFetch(displayLUT, ivec3(o.x, p.y, o.z), 0).rgb;
    vec3 c110 = texelFetch(displayLUT, ivec3(p.x, p.y, o.z), 0).rgb;
    vec3 c001 = texelFetch(displayLUT, ivec3(o.x, o.y, p.z), 0).rgb;
    vec3 c101 = texelFetch(displayLUT, ivec3(p.x, o.y, p.z), 0).rgb;
    vec3 c011 = texelFetch(displayLUT, ivec3(o.x, p.y, p.z), 0).rgb;
    vec3 c111 = texelFetch(displayLUT, ivec3(p.x, p.y, p.z), 0).rgb;
    vec3 c00 = mix(c000, c100, d.x);
    vec3 c10 = mix(c010, c110, d.x);
    vec3 c01 = mix(c001, c101, d.x);
    vec3 c11 = mix(c011, c111, d.x);
    return mix(mix(c00, c10, d.y), mix(c01, c11, d.y), d.z);
}
