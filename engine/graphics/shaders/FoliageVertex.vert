// Sways a grid about the anchor in fx1.xy: the angle is the three clock phases of "time" at the
// drawable's "speed" and "offset", mixed by "weight" with the noise in time.w, times "sway"
// radians; "shear" pixels push sideways by the same mix. Both grow with the bend factor in fx1.w
// (0 at the anchor's height). Placed by "modelViewProj"; texcoords by "textureMatrix".
#version 450

layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 fx1;

layout(set = 0, binding = 0, std140) uniform VertexConstants {
    mat4 modelViewProj;
    mat4 textureMatrix;
    vec4 color;
    vec4 time;
    vec4 speed;
    vec4 weight;
    vec4 offset;
    float sway;
    float shear;
};

layout(location = 0) out vec2 varyingTexcoord;
layout(location = 1) out vec4 varyingColor;

void main() {
    float cycle = dot(sin(time.xyz * speed.xyz + offset.xyz), weight.xyz) + time.w * speed.w * weight.w;
    float bend = fx1.w;
    float angle = cycle * sway * bend;
    vec2 arm = position - fx1.xy;
    mat2 turn = mat2(cos(angle), sin(angle), -sin(angle), cos(angle));
    vec2 swayed = fx1.xy + turn * arm;
    swayed.x += cycle * shear * bend;
    gl_Position = vec4(swayed, 0.0, 1.0) * modelViewProj;
    varyingTexcoord = (vec4(texcoord, 0.0, 1.0) * textureMatrix).xy;
    varyingColor = color;
}
