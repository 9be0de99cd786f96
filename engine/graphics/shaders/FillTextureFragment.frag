// The "colorMap" texel times the interpolated colour, its black lifted to "blackLevel" (black
// leaves the colour as it is).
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
    fragmentColor = vec4(blackLevel.rgb + tinted.rgb * (1.0 - blackLevel.rgb), tinted.a);
}
