// The interpolated colour with its alpha scaled by the alpha of the "colorMap" texel alone, its
// black lifted to "blackLevel" (black leaves the colour as it is).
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
    fragmentColor = vec4(blackLevel.rgb + varyingColor.rgb * (1.0 - blackLevel.rgb), varyingColor.a * texel.a);
}
