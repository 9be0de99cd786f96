// The "colorMap" glyph in the interpolated colour, over an outline "strokeSize" texels wide in
// "strokeColor", over a shadow offset by "shadowDist" texels (down and right) in "shadowColor".
#version 450

layout(set = 1, binding = 0, std140) uniform FragmentConstants {
    vec4 strokeColor;
    vec4 shadowColor;
    vec2 strokeSize;
    vec2 shadowDist;
};
layout(set = 1, binding = 1) uniform texture2D colorMap;
layout(set = 1, binding = 2) uniform sampler colorMapSampler;

layout(location = 0) in vec2 varyingTexcoord;
layout(location = 1) in vec4 varyingColor;
layout(location = 0) out vec4 fragmentColor;

float coverage(vec2 place) {
    return texture(sampler2D(colorMap, colorMapSampler), place).a;
}

// a over b, both with straight alpha.
vec4 over(vec4 a, vec4 b) {
    float alpha = a.a + b.a * (1.0 - a.a);
    vec3 rgb = alpha > 0.0 ? (a.rgb * a.a + b.rgb * b.a * (1.0 - a.a)) / alpha : vec3(0.0);
    return vec4(rgb, alpha);
}

void main() {
    vec2 texel = 1.0 / vec2(textureSize(sampler2D(colorMap, colorMapSampler), 0));
    vec4 glyph = texture(sampler2D(colorMap, colorMapSampler), varyingTexcoord) * varyingColor;
    vec2 reach = strokeSize * texel;
    float stroke = 0.0;
    for (int i = 0; i < 8; i++) {
        float angle = float(i) * 0.78539816;
        stroke = max(stroke, coverage(varyingTexcoord + vec2(cos(angle), sin(angle)) * reach));
    }
    float shadow = coverage(varyingTexcoord - shadowDist * texel);
    vec4 outline = vec4(strokeColor.rgb, strokeColor.a * stroke);
    vec4 dropped = vec4(shadowColor.rgb, shadowColor.a * shadow);
    fragmentColor = over(glyph, over(outline, dropped));
}
