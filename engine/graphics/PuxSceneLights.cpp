// The scene-light table and its operations. The table is plain process-wide state: the lights'
// owner fills it, the scene graph refreshes the enabled flags while it draws.
#include "engine/graphics/PuxSceneLights.h"

#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/graphics/PuxPrimitives.h"

#include <cmath>
#include <cstring>
#include <utility>

// Scales both the reach of the light-shape triangles and the projection offsets. While it stays at
// 0, shapes collapse onto their lights and offsets add nothing.
float PuxSceneLightScale = 0;

namespace {

// Only the first count entries of lights are live. The layer fields and the flag keep their values
// across PuxClearSceneLights.
struct SceneLightState {
    PuxSceneLight lights[PuxSceneLightCapacity];
    int32_t count = 0;
    PuxColor ambient{1, 1, 1, 1};
    int32_t layerValue = 0;
    bool layerFilter = false;
    bool layerForced = false;
    bool flag = false;
};

// A function-local static, built on the first call, so the white ambient and the zero count are in
// place before any use.
SceneLightState& state() {
    static SceneLightState lights;
    return lights;
}

} // namespace

// Zeroes only the positions, the direction and the four reserved floats; every other field keeps
// whatever it held.
void PuxSceneLight::init() {
    position = PuxPoint(0, 0);
    screenPosition = PuxPoint(0, 0);
    std::memset(reserved1, 0, 4 * sizeof(float));
    direction = PuxPoint(0, 0);
}

// Only directional lights have a shape. out holds the three x values and then the three y values,
// with the light's screen position first.
bool PuxSceneLight::shapeTriangle(const PuxSceneLight& light, float* out) {
    if (!light.directional) return false;
    const PuxPoint p0 = light.screenPosition;
    const float c = light.cosHalfAngle;
    const float s = light.sinHalfAngle;
    const float vx = -light.direction.x;
    const float vy = -light.direction.y;
    // A light without a cone (zeroed) or a scale of 0 gives a triangle collapsed on the light.
    float k = PuxSceneLightScale * light.range / c;
    if (PuxSceneLightScale == 0 || !std::isfinite(k)) k = 0;
    // The reversed direction turned by plus and by minus the half angle.
    const PuxPoint pa(p0.x + k * (c * vx - s * vy), p0.y + k * (s * vx + c * vy));
    const PuxPoint pb(p0.x + k * (c * vx + s * vy), p0.y + k * (-s * vx + c * vy));
    PuxPoint p1 = pb;
    PuxPoint p2 = pa;
    const float cross = (p2.x - p0.x) * (p1.y - p0.y) - (p2.y - p0.y) * (p1.x - p0.x);
    // Swapping negates the cross product, so the written order never has a positive one. In the
    // example the cross is -200 and nothing is swapped.
    if (cross > 0) std::swap(p1, p2);
    out[0] = p0.x;
    out[1] = p1.x;
    out[2] = p2.x;
    out[3] = p0.y;
    out[4] = p1.y;
    out[5] = p2.y;
    return true;
}

void PuxAddSceneLight(const PuxSceneLight& light) {
    SceneLightState& lights = state();
    // Once capacity is reached, further lights are dropped with a warning. Otherwise the light is
    // copied into the next slot.
    if (lights.count >= PuxSceneLightCapacity) {
        PuxLogWarning("%s", "Too many lights in this scene");
        return;
    }
    lights.lights[lights.count++] = light;
}

void PuxClearSceneLights() {
    // Only the count is reset, so old entries stay in the array and later adds overwrite them slot
    // by slot.
    state().count = 0;
    state().ambient = PuxColor{1, 1, 1, 1};
}

int32_t PuxGetSceneLightCount() {
    return state().count;
}

int32_t PuxGetEnabledSceneLightCount() {
    int32_t enabled = 0;
    for (int32_t i = 0; i < state().count; i++)
        if (state().lights[i].enabled) enabled++;
    return enabled;
}

// The pointer is into the table itself, so writes through it change the stored light.
PuxSceneLight* PuxGetSceneLight(int32_t index) {
    if (index < 0 || index >= state().count) {
        PuxLogWarning("%s", "invalid index");
        return nullptr;
    }
    return &state().lights[index];
}

PuxColor PuxGetAmbientLightColor() {
    return state().ambient;
}

void PuxSetAmbientLightColor(PuxColor colour) {
    state().ambient = colour;
}

void PuxSetSceneLightLayer(int32_t layer, bool filter, bool forced) {
    SceneLightState& lights = state();
    lights.layerValue = layer;
    // Forced implies filtering. Turning the filter off leaves every enabled flag at its last
    // value, because nothing resets them.
    lights.layerFilter = filter || forced;
    lights.layerForced = forced;
    if (lights.layerFilter) PuxUpdateSceneLightsEnabled();
}

bool PuxGetSceneLightLayerFilter() {
    return state().layerFilter;
}

bool PuxGetSceneLightLayerForced() {
    return state().layerForced;
}

void PuxSetSceneLightsFlag(bool flag) {
    state().flag = flag;
}

bool PuxGetSceneLightsFlag() {
    return state().flag;
}

void PuxUpdateSceneLightsEnabled() {
    SceneLightState& lights = state();
    if (!lights.layerFilter) return;
    for (int32_t i = 0; i < lights.count; i++) {
        PuxSceneLight& light = lights.lights[i];
        // The bounds are inclusive. Example: a light with layerMin 2 and layerMax 5 is enabled at
        // layer 5 and disabled at layer 6.
        light.enabled = light.layerMin <= lights.layerValue && lights.layerValue <= light.layerMax;
    }
}

void PuxProjectSceneLights(PuxPoint offset) {
    const float* t = PuxMatrixStackTop();
    SceneLightState& lights = state();
    for (int32_t i = 0; i < lights.count; i++) {
        PuxSceneLight& light = lights.lights[i];
        const float x = light.position.x;
        const float y = light.position.y;
        // The column-major top matrix is applied to (x, y, 0, 1) and divided by w, and the offset
        // scaled by PuxSceneLightScale is added after the divide. Example: identity, position (3,
        // 4), offset (1, 1) and scale 2 give (5, 6).
        const float px = t[0] * x + t[4] * y + t[12];
        const float py = t[1] * x + t[5] * y + t[13];
        const float pw = t[3] * x + t[7] * y + t[15];
        light.screenPosition =
            PuxPoint(px / pw + offset.x * PuxSceneLightScale, py / pw + offset.y * PuxSceneLightScale);
    }
}

int32_t PuxDrawSceneLightShapes() {
    const PuxColor green{0, 1, 0, 1};
    SceneLightState& lights = state();
    for (int32_t i = 0; i < lights.count; i++) {
        const PuxSceneLight& light = lights.lights[i];
        float triangle[6];
        // Only lights with showShape set and a directional shape are outlined, each with three
        // one-pixel green lines.
        if (!light.showShape || !PuxSceneLight::shapeTriangle(light, triangle)) continue;
        const PuxPoint p0(triangle[0], triangle[3]);
        const PuxPoint p1(triangle[1], triangle[4]);
        const PuxPoint p2(triangle[2], triangle[5]);
        PuxDrawLine(p0, p1, green, 1);
        PuxDrawLine(p1, p2, green, 1);
        PuxDrawLine(p2, p0, green, 1);
    }
    // Returns the number of lights in the table, not the number of shapes drawn.
    return lights.count;
}
