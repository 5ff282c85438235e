#version 400 core

in vec2 texturePos;

uniform sampler2D renderedImage;

out vec4 fragmentColor;

// The window's own background, which shows through where the canvas is transparent.
const vec3 previewBackground = vec3(0.0);

//#include <displaylut.glsl>

void main()
{
    vec4 c = texture(renderedImage, texturePos);
    if (hasDisplayLUT == 1)
        c.rgb = applyDisplayLut(c.rgb);
    else
        c.rgb = pow(max(c.rgb, vec3(0.0)), vec3(1.0 / 2.2));
    // Laid over the background as the canvas view lays it over its checkerboard: the window's alpha
    // is not what the screen shows.
    fragmentColor = vec4(mix(previewBackground, c.rgb, c.a), 1.0);
}
