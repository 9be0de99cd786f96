// Maps the unit-square position onto the box vertex_min..vertex_max, places it with
// modelViewProj and hands on the one colour "color".
#version 450

layout(location = 0) in vec2 position;

layout(set = 0, binding = 0, std140) uniform VertexConstants {
    mat4 modelViewProj;
    vec4 color;
    vec2 vertex_min;
    vec2 vertex_max;
};

layout(location = 0) out vec4 varyingColor;

void main() {
    gl_Position = vec4(mix(vertex_min, vertex_max, position), 0.0, 1.0) * modelViewProj;
    varyingColor = color;
}
