// The "colorMap" texel times the colour, with the "sheenTexture" texel times "sheenColor" added
// over it by the sheen's alpha, only where the image itself is (its alpha).
#version 450

layout(set = 1, binding = 0, std140) uniform FragmentConstants {
    vec4 sheenColor;
};
layout(set = 1, binding = 1) uniform texture2D colorMap;
layout(set = 1, binding = 2) uniform sampler colorMapSampler;
layout(set = 1, binding = 3) uniform texture2D sheenTexture;
layout(set = 1, binding = 4) uniform sampler sheenTextureSampler;

layout(location = 0) in vec2 varyingTexcoord;
layout(location = 1) in vec4 varyingColor;
layout(location = 2) in vec2 varyingSheenTexcoord;
layout(location = 0) out vec4 fragmentColor;

void main() {
    vec4 base = texture(sampler2D(colorMap, colorMapSampler), varyingTexcoord) * varyingColor;
    vec4 sheen = texture(sampler2D(sheenTexture, sheenTextureSampler), varyingSheenTexcoord) * sheenColor;
    fragmentColor = vec4(min(base.rgb + sheen.rgb * sheen.a * base.a, vec3(1.0)), base.a);
}
