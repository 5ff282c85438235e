#version 400 core

in vec2 texturePos;

uniform sampler2D renderedImage;

out vec4 fragmentColor;

//#include <displaylut.glsl>

void main()
{
    vec4 c = texture(renderedImage, texturePos);
    if (hasDisplayLUT == 1)
        c.rgb = applyDisplayLut(c.rgb);
    else
        c.rgb = pow(max(c.rgb, vec3(0.0)), vec3(1.0 / 2.2));
    fragmentColor = c;
}
