#version 400

in vec2 inputVertexPos;
uniform mat4 projectionMatrix;
out vec2 vertexPos;

void main()
{
    vertexPos = inputVertexPos;
    gl_Position = projectionMatrix * vec4(inputVertexPos, 0.0, 1.0);
}
