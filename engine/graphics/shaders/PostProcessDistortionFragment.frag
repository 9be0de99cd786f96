// "colorMap" read at a place moved by the "normalMap" (0.498 is flat) times "distortionAmount"
// pixels and by a wave of "amplitude" pixels, "frequency" and phase "time" shifted by "offset";
// "screenPitch" is the size of one pixel in texture units.
#version 450

layout(set = 1, binding = 0, std140) uniform FragmentConstants {
    vec2 screenPitch;
    vec2 frequency;
    vec2 amplitude;
    vec2 time;
    vec2 offset;
    float distortionAmount;
};
layout(set = 1, binding = 1) uniform texture2D colorMap;
layout(set = 1, binding = 2) uniform sampler colorMapSampler;
layout(set = 1, binding = 3) uniform texture2D normalMap;
layout(set = 1, binding = 4) uniform sampler normalMapSampler;

layout(location = 0) in vec2 varyingTexcoord;
layout(location = 0) out vec4 fragmentColor;

void main() {
    vec2 normal = texture(sampler2D(normalMap, normalMapSampler), varyingTexcoord).rg;
    vec2 bend = (round(normal * 255.0) - 127.0) / 128.0;
    vec2 wave = sin((varyingTexcoord.yx + offset) * frequency + time) * amplitude;
    vec2 place = varyingTexcoord + (bend * distortionAmount + wave) * screenPitch;
    fragmentColor = texture(sampler2D(colorMap, colorMapSampler), place);
}
