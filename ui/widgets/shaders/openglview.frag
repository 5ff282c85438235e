#version 400

// The plug-in's linear picture, sRGB-encoded for the screen, over a dark checkerboard.
in vec2 texturePos;
uniform sampler2D image;
uniform bool readFromImage;
out vec4 fragColor;

float encode(float v)
{
    return v <= 0.0031308 ? 12.92 * v : 1.055 * pow(v, 0.41666) - 0.055;
}

void main()
{
    vec4 fg = vec4(0.0);
    if (readFromImage) {
        vec4 linear = texture(image, texturePos);
        fg = vec4(encode(linear.r), encode(linear.g), encode(linear.b), linear.a);
    }
    vec2 cell = floor(gl_FragCoord.xy / 10.0);
    float shade = mod(cell.x + cell.y, 2.0) < 0.5 ? 0.05 : 0.1;
    fragColor = mix(vec4(shade, shade, shade, 1.0), fg, fg.a);
}
