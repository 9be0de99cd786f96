// "baseLayer" under the overlay blend of "overlayLayer": mid grey (0.5) leaves the base as it is,
// lighter values lighten and darker values darken it; the base keeps its alpha.
#version 450

layout(set = 1, binding = 0) uniform texture2D baseLayer;
layout(set = 1, binding = 1) uniform sampler baseLayerSampler;
layout(set = 1, binding = 2) uniform texture2D overlayLayer;
layout(set = 1, binding = 3) uniform sampler overlayLayerSampler;

layout(location = 0) in vec2 varyingTexcoord;
layout(location = 0) out vec4 fragmentColor;

void main() {
    vec4 base = texture(sampler2D(baseLayer, baseLayerSampler), varyingTexcoord);
    vec3 layer = texture(sampler2D(overlayLayer, overlayLayerSampler), varyingTexcoord).rgb;
    vec3 darkened = 2.0 * base.rgb * layer;
    vec3 lightened = 1.0 - 2.0 * (1.0 - base.rgb) * (1.0 - layer);
    fragmentColor = vec4(mix(darkened, lightened, step(0.5, base.rgb)), base.a);
}
