// Warps a grid in waves: "warpTransform" maps the vertex to radians about the quad's centre (2π
// across its width and height); each axis moves by "amplitude" pixels along a sine of
// "frequency" waves, advancing with the clocks of "time" at "speed" from the drawable's
// "timeOffset", and swelling a quarter with the noise in time.z. Placed by "modelViewProj".
#version 450

layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;

layout(set = 0, binding = 0, std140) uniform VertexConstants {
    mat4 modelViewProj;
    mat4 textureMatrix;
    vec4 color;
    vec4 time;
    vec4 timeOffset;
    vec4 warpTransform;
    vec2 speed;
    vec2 frequency;
    vec2 amplitude;
};

layout(location = 0) out vec2 varyingTexcoord;
layout(location = 1) out vec4 varyingColor;

void main() {
    vec2 local = (position - warpTransform.xy) * warpTransform.zw;
    vec2 phase = time.xy * speed + timeOffset.xy;
    float swell = 0.75 + 0.25 * time.z;
    vec2 warp = vec2(sin(local.x * frequency.x + local.y + phase.x),
                     sin(local.y * frequency.y + local.x + phase.y));
    vec2 placed = position + warp * amplitude * swell;
    gl_Position = vec4(placed, 0.0, 1.0) * modelViewProj;
    varyingTexcoord = (vec4(texcoord, 0.0, 1.0) * textureMatrix).xy;
    varyingColor = color;
}
