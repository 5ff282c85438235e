#version 400 core

in vec2 texturePos;

uniform sampler2D renderedImage;
// The channel view as one matrix over (r, g, b, a): rows picking one channel, alpha or the
// luminance; the view of all channels is built without it.
uniform mat4 channelMatrix;
uniform float highlightWarningsShown;
uniform float shadowWarningsShown;
uniform vec4 highlightWarningOverlayColor;
uniform vec4 shadowWarningOverlayColor;

out vec4 fragmentColor;

const vec3 lumaWeights = vec3(0.2126, 0.7152, 0.0722);

//#include <displaylut.glsl>

// Built in variants (see Viewer): DISPLAY_LUT, WARNINGS and CHANNEL_MATRIX each add their stage, so
// a paint runs only the stages it shows; branches here would cost every fragment on a software
// rasteriser even when the uniform they test is off.
void main()
{
    vec4 c = texture(renderedImage, texturePos);
    vec4 fg = c;

#ifdef WARNINGS
    // Both tests read the luminance of the sampled colour; a transparent pixel is never marked.
    float luminance = dot(c.rgb, lumaWeights);
    float opaque = float(c.a > 0.0);
    float highlight = highlightWarningsShown * opaque * float(luminance > 1.0 - 3.0 / 256.0);
    float shadow = shadowWarningsShown * opaque * float(luminance < 1.0 / 256.0);
    fg = mix(fg, vec4(highlightWarningOverlayColor.rgb, 1.0), highlightWarningOverlayColor.a * highlight);
    fg = mix(fg, vec4(shadowWarningOverlayColor.rgb, 1.0), shadowWarningOverlayColor.a * shadow);
#endif

    // Fixed to the widget, so it stays put while the canvas pans and zooms.
    vec2 p = floor((gl_FragCoord.xy + vec2(1.0)) / 10.0);
    float odd = mod(p.x + p.y, 2.0);
    vec4 checkerboard = vec4(vec3(0.05 + 0.05 * odd), 1.0);

#ifdef CHANNEL_MATRIX
    fg = channelMatrix * fg;
#endif

#ifdef DISPLAY_LUT
    fg.rgb = applyDisplayLut(fg.rgb);
#endif

    fragmentColor = mix(checkerboard, vec4(fg.rgb, 1.0), fg.a);
}
