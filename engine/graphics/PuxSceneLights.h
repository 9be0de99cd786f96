// The process-wide table of 2D scene lights for the lighting post-processes: up to 256 light
// records, an ambient colour, the layer filter that switches lights on and off by the layer being
// drawn (the scene graph refreshes it per drawn layer), projection to screen, the triangle of a
// directional light and a debug drawing of those triangles. Main thread only; nothing is locked.
#pragma once

#include "engine/foundation/PuxPoint.h"

#include <cstdint>

// A light record, copied whole. The padding words belong to the owner of the lights: they travel
// with the record and nothing here reads them.
struct PuxSceneLight {
    PuxPoint position;       // world units
    PuxPoint screenPosition; // written by PuxProjectSceneLights
    float reserved1[5];
    float range; // length of the light's shape
    float reserved2[2];
    PuxPoint direction;
    float cosHalfAngle;
    float sinHalfAngle;
    float reserved3;
    int32_t layerMin;
    int32_t layerMax;
    bool enabled; // maintained by the layer filter
    bool directional;
    bool showShape;

    // Clears position, screenPosition, the four words after them and the direction.
    void init();
    // The triangle of a directional light as {x0, x1, x2, y0, y1, y2}, always wound the same way;
    // false for a light that is not directional.
    static bool shapeTriangle(const PuxSceneLight& light, float* out);
};

inline constexpr int32_t PuxSceneLightCapacity = 256;

// Scales projection offsets and shape sizes; 0, and nothing in the program changes it.
extern float PuxSceneLightScale;

// Copies the record into the next slot; with the table full, the warning "Too many lights in this
// scene" and nothing else.
void PuxAddSceneLight(const PuxSceneLight& light);
// Count 0 and ambient colour (1, 1, 1, 1); the layer settings stay.
void PuxClearSceneLights();
int32_t PuxGetSceneLightCount();
int32_t PuxGetEnabledSceneLightCount();
// The record at 0 <= index < count; otherwise the warning "invalid index" and null.
PuxSceneLight* PuxGetSceneLight(int32_t index);
PuxColor PuxGetAmbientLightColor();
void PuxSetAmbientLightColor(PuxColor colour);
// Stores the layer and the two switches (forced turns the filter on), then refreshes the enabled
// flags when the filter is on.
void PuxSetSceneLightLayer(int32_t layer, bool filter, bool forced);
bool PuxGetSceneLightLayerFilter();
bool PuxGetSceneLightLayerForced();
// A flag kept for the lights' owner; nothing here reads it.
void PuxSetSceneLightsFlag(bool flag);
bool PuxGetSceneLightsFlag();
// With the filter on, each light is enabled exactly when layerMin <= layer <= layerMax; with the
// filter off nothing changes.
void PuxUpdateSceneLightsEnabled();
// screenPosition of every light: its position through the top of the matrix stack, divided by w,
// plus offset × PuxSceneLightScale.
void PuxProjectSceneLights(PuxPoint offset);
// Three green one-pixel lines around the triangle of every light that shows its shape; answers
// the number of lights.
int32_t PuxDrawSceneLightShapes();
