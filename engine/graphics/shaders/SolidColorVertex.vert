// Places the vertex with projectionMatrix x modelViewMatrix (snapped to the pixelPerfect grid when
// its first value is above 0) and hands on the one colour "color".
#version 450

layout(location = 0) in vec2 position;

layout(set = 0, binding = 0, std140) uniform VertexConstants {
    mat4 modelViewMatrix;
    mat4 projectionMatrix;
    vec4 color;
    vec2 pixelPerfect;
};

layout(location = 0) out vec4 varyingColor;

void main() {
    vec4 placed = vec4(position, 0.0, 1.0) * modelViewMatrix;
    if (pixelPerfect.x > 0.0) placed.xy = floor(placed.xy * pixelPerfect.x + 0.5) * pixelPerfect.y;
    gl_Position = placed * projectionMatrix;
    varyingColor = color;
}
