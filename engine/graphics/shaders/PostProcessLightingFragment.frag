// "colorMap" lit by "ambientFactor" plus "dynamicFactor" x "lightMap", tinted by "midtoneColor",
// pulled toward "shadowColor" in the dark (by its alpha) and brightened by "highlightColor" x
// "highlightIntensity" x luminance^"highlightPower" (by its alpha) in the light.
#version 450

layout(set = 1, binding = 0, std140) uniform FragmentConstants {
    vec4 ambientFactor;
    vec4 dynamicFactor;
    vec4 shadowColor;
    vec4 midtoneColor;
    vec4 highlightColor;
    float highlightIntensity;
    float highlightPower;
};
layout(set = 1, binding = 1) uniform texture2D colorMap;
layout(set = 1, binding = 2) uniform sampler colorMapSampler;
layout(set = 1, binding = 3) uniform texture2D lightMap;
layout(set = 1, binding = 4) uniform sampler lightMapSampler;

layout(location = 0) in vec2 varyingTexcoord;
layout(location = 0) out vec4 fragmentColor;

void main() {
    vec4 image = texture(sampler2D(colorMap, colorMapSampler), varyingTexcoord);
    vec3 light = texture(sampler2D(lightMap, lightMapSampler), varyingTexcoord).rgb;
    vec3 lit = image.rgb * (ambientFactor.rgb + dynamicFactor.rgb * light) * midtoneColor.rgb;
    float luminance = clamp(dot(lit, vec3(0.299, 0.587, 0.114)), 0.0, 1.0);
    lit = mix(lit, shadowColor.rgb, shadowColor.a * (1.0 - luminance));
    lit += highlightColor.rgb * highlightColor.a * highlightIntensity * pow(luminance, highlightPower);
    fragmentColor = vec4(lit, image.a);
}
