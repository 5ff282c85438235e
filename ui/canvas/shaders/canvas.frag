#version 400 core

in vec2 texturePos;

uniform sampler2D renderedImage;
// The channel view as one matrix over (r, g, b, a): identity for all channels, rows picking one
// channel, alpha or the luminance otherwise; it costs the same for every view and never branches.
uniform mat4 channelMatrix;
uniform float highlightWarningsShown;
uniform float shadowWarningsShown;
uniform vec4 highlightWarningOverlayColor;
uniform vec4 shadowWarningOverlayColor;

out vec4 fragmentColor;

const vec3 lumaWeights = vec3(0.2126, 0.7152, 0.0722);

//#include <displaylut.glsl>

void main()
{
    vec4 c = texture(renderedImage, texturePos);
    vec4 fg = c;

    // Both tests read the luminance of the sampled colour; a transparent pixel is never marked.
    float luminance = dot(c.rgb, lumaWeights);
    float opaque = float(c.a > 0.0);
    float highlight = highlightWarningsShown * opaque * float(luminance > 1.0 - 3.0 / 256.0);
    float shadow = shadowWarningsShown * opaque * float(luminance < 1.0 / 256.0);
    fg = mix(fg, vec4(highlightWarningOverlayColor.rgb, 1.0), highlightWarningOverlayColor.a * highlight);
    fg = mix(fg, vec4(shadowWarningOverlayColor.rgb, 1.0), shadowWarningOverlayColor.a * shadow);

    // Fixed to the widget, so it stays put while the canvas pans and zooms.
    vec2 p = floor((gl_FragCoord.xy + vec2(1.0)) / 10.0);
    float odd = mod(p.x + p.y, 2.0);
    vec4 checkerboard = vec4(vec3(0.05 + 0.05 * odd), 1.0);

    fg = channelMatrix * fg;

    if (hasDisplayLUT == 1)
        fg.rgb = applyDisplayLut(fg.rgb);

    fragmentColor = mix(checkerboard, vec4(fg.rgb, 1.0), fg.a);
}
