// The full-screen quad of the lighting pass: positions placed by "modelViewProj" (the identity for
// a quad already in clip space), texture coordinates into the image and the light map unchanged.
#version 450

layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;

layout(set = 0, binding = 0, std140) uniform VertexConstants {
    mat4 modelViewProj;
};

layout(location = 0) out vec2 varyingTexcoord;

void main() {
    gl_Position = vec4(position, 0.0, 1.0) * modelViewProj;
    varyingTexcoord = texcoord;
}
