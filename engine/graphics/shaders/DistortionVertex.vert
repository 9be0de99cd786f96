// Places the quad with "modelViewProj", hands on its texcoords ("textureMatrix") and colour
// "color", and the place in the normal map: the vertex's corner in fx1.xy (-1 to 1) taken to
// 0..1, times "scale", moved by "offset" and by "speed" x "time" (whole turns every 600 s).
#version 450

layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 fx1;

layout(set = 0, binding = 0, std140) uniform VertexConstants {
    mat4 modelViewProj;
    mat4 textureMatrix;
    vec4 color;
    vec2 offset;
    vec2 scale;
    vec2 speed;
    float time;
};

layout(location = 0) out vec2 varyingTexcoord;
layout(location = 1) out vec4 varyingColor;
layout(location = 2) out vec2 varyingNormalTexcoord;

void main() {
    gl_Position = vec4(position, 0.0, 1.0) * modelViewProj;
    varyingTexcoord = (vec4(texcoord, 0.0, 1.0) * textureMatrix).xy;
    varyingColor = color;
    varyingNormalTexcoord = (fx1.xy * 0.5 + 0.5) * scale + offset + speed * time;
}
