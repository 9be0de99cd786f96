// "colorMap" read at the texcoord moved by the "normalMap" (0.5 is flat, red and green bend x and
// y) times "distortionAmount" (texture units), kept between "minTexcoord" and "maxTexcoord" so
// that reads never leave the image's own rect; times the colour.
#version 450

layout(set = 1, binding = 0, std140) uniform FragmentConstants {
    vec2 distortionAmount;
    vec2 minTexcoord;
    vec2 maxTexcoord;
};
layout(set = 1, binding = 1) uniform texture2D colorMap;
layout(set = 1, binding = 2) uniform sampler colorMapSampler;
layout(set = 1, binding = 3) uniform texture2D normalMap;
layout(set = 1, binding = 4) uniform sampler normalMapSampler;

layout(location = 0) in vec2 varyingTexcoord;
layout(location = 1) in vec4 varyingColor;
layout(location = 2) in vec2 varyingNormalTexcoord;
layout(location = 0) out vec4 fragmentColor;

void main() {
    vec2 bend = texture(sampler2D(normalMap, normalMapSampler), varyingNormalTexcoord).rg * 2.0 - 1.0;
    vec2 place = clamp(varyingTexcoord + bend * distortionAmount, minTexcoord, maxTexcoord);
    fragmentColor = texture(sampler2D(colorMap, colorMapSampler), place) * varyingColor;
}
