#version 400 core

in vec2 texturePos;

uniform sampler2D renderedImage;
uniform int viewMode;
uniform bool highlightWarningsShown;
uniform bool shadowWarningsShown;
uniform vec4 highlightWarningOverlayColor;
uniform vec4 shadowWarningOverlayColor;

out vec4 fragmentColor;

const vec3 lumaWeights = vec3(0.2126, 0.7152, 0.0722);

//#include <displaylut.glsl>

void main()
{
    vec4 c = texture(renderedImage, texturePos);
    vec4 fg = c;

    if ((highlightWarningsShown || shadowWarningsShown) && c.a > 0.0) {
        float luminance = dot(c.rgb, lumaWeights);
        if (highlightWarningsShown && luminance > 1.0 - 3.0 / 256.0)
            fg = mix(fg, vec4(highlightWarningOverlayColor.rgb, 1.0), highlightWarningOverlayColor.a);
        if (shadowWarningsShown && luminance < 1.0 / 256.0)
            fg = mix(fg, vec4(shadowWarningOverlayColor.rgb, 1.0), shadowWarningOverlayColor.a);
    }

    // Fixed to the widget, so it stays put while the canvas pans and zooms.
    vec2 p = gl_FragCoord.xy + vec2(1.0);
    float parity = mod(floor(p.x / 10.0) + floor(p.y / 10.0), 2.0);
    vec4 checkerboard = parity < 0.5 ? vec4(0.05, 0.05, 0.05, 1.0) : vec4(0.1, 0.1, 0.1, 1.0);

    if (viewMode == 1)
        fg = vec4(fg.rrr, fg.a);
    else if (viewMode == 2)
        fg = vec4(fg.ggg, fg.a);
    else if (viewMode == 3)
        fg = vec4(fg.bbb, fg.a);
    else if (viewMode == 4)
        fg = vec4(fg.aaa, fg.a);
    else if (viewMode == 5)
        fg = vec4(vec3(dot(fg.rgb, lumaWeights)), fg.a);

    if (hasDisplayLUT == 1)
        fg.rgb = applyDisplayLut(fg.rgb);

    fragmentColor = mix(checkerboard, vec4(fg.rgb, 1.0), fg.a);
}
