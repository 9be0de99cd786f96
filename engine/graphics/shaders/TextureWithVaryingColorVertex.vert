// Places the vertex with projectionMatrix x modelViewMatrix (snapped to the pixelPerfect grid when
// its first value is above 0), transforms its texture coordinates by "textureMatrix",
// and hands on "color" times the vertex colour "vtxcolor".
#version 450

layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 vtxcolor;

layout(set = 0, binding = 0, std140) uniform VertexConstants {
    mat4 modelViewMatrix;
    mat4 projectionMatrix;
    mat4 textureMatrix;
    vec4 color;
    vec2 pixelPerfect;
};

layout(location = 0) out vec2 varyingTexcoord;
layout(location = 1) out vec4 varyingColor;

void main() {
    vec4 placed = vec4(position, 0.0, 1.0) * modelViewMatrix;
    if (pixelPerfect.x > 0.0) placed.xy = floor(placed.xy * pixelPerfect.x + 0.5) * pixelPerfect.y;
    gl_Position = placed * projectionMatrix;
    varyingTexcoord = (vec4(texcoord, 0.0, 1.0) * textureMatrix).xy;
    varyingColor = color * vtxcolor;
}
