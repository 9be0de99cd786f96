// The interpolated colour, its black lifted to "blackLevel" (black leaves the colour as it is).
#version 450

layout(set = 1, binding = 0, std140) uniform FragmentConstants {
    vec4 blackLevel;
};

layout(location = 0) in vec4 varyingColor;
layout(location = 0) out vec4 fragmentColor;

void main() {
    fragmentColor = vec4(blackLevel.rgb + varyingColor.rgb * (1.0 - blackLevel.rgb), varyingColor.a);
}
