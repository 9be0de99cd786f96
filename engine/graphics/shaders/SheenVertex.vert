// Places the image with "modelViewProj" and hands on its texcoords ("textureMatrix"), its colour
// "color", and the place in the sheen texture: the texcoord scaled and moved by "scaleOffset"
// (1 / scale, offset) plus the shared "parallaxOffset" times the drawable's "parallaxFactor".
#version 450

layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;

layout(set = 0, binding = 0, std140) uniform VertexConstants {
    mat4 modelViewProj;
    mat4 textureMatrix;
    vec4 color;
    vec4 scaleOffset;
    vec2 parallaxOffset;
    vec2 parallaxFactor;
};

layout(location = 0) out vec2 varyingTexcoord;
layout(location = 1) out vec4 varyingColor;
layout(location = 2) out vec2 varyingSheenTexcoord;

void main() {
    gl_Position = vec4(position, 0.0, 1.0) * modelViewProj;
    varyingTexcoord = (vec4(texcoord, 0.0, 1.0) * textureMatrix).xy;
    varyingColor = color;
    varyingSheenTexcoord = texcoord * scaleOffset.xy + scaleOffset.zw + parallaxOffset * parallaxFactor;
}
