// "overlayLayer" laid over "baseLayer" by its alpha: an overlay of alpha 0 leaves the base as it is.
#version 450

layout(set = 1, binding = 0) uniform texture2D baseLayer;
layout(set = 1, binding = 1) uniform sampler baseLayerSampler;
layout(set = 1, binding = 2) uniform texture2D overlayLayer;
layout(set = 1, binding = 3) uniform sampler overlayLayerSampler;

layout(location = 0) in vec2 varyingTexcoord;
layout(location = 0) out vec4 fragmentColor;

void main() {
    vec4 base = texture(sampler2D(baseLayer, baseLayerSampler), varyingTexcoord);
    vec4 overlay = texture(sampler2D(overlayLayer, overlayLayerSampler), varyingTexcoord);
    fragmentColor = vec4(mix(base.rgb, overlay.rgb, overlay.a), base.a);
}
