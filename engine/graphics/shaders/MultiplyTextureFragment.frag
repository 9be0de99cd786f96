// The "colorMap" texel times the interpolated colour, faded toward white (what a multiply blend
// leaves unchanged) as its alpha falls; black lifted to "blackLevel".
#version 450

layout(set = 1, binding = 0, std140) uniform FragmentConstants {
    vec4 blackLevel;
};
layout(set = 1, binding = 1) uniform texture2D colorMap;
layout(set = 1, binding = 2) uniform sampler colorMapSampler;

layout(location = 0) in vec2 varyingTexcoord;
layout(location = 1) in vec4 varyingColor;
layout(location = 0) out vec4 fragmentColor;

void main() {
    vec4 texel = texture(sampler2D(colorMap, colorMapSampler), varyingTexcoord);
    vec4 tinted = texel * varyingColor;
    vec3 lifted = blackLevel.rgb + tinted.rgb * (1.0 - blackLevel.rgb);
    fragmentColor = vec4(mix(vec3(1.0), lifted, tinted.a), tinted.a);
}
