#version 400 core

in vec2 inputVertexPos;
in vec2 inputTexturePos;

uniform mat4 projectionMatrix;
uniform mat4 transformMatrix;

out vec2 texturePos;

void main()
{
    texturePos = inputTexturePos;
    gl_Position = projectionMatrix * transformMatrix * vec4(inputVertexPos, 0.0, 1.0);
}
