// Lighting records of the game world: the scene's lighting settings, the lighting zones that a
// map reads from its file or that scripts add, and the defaults both start from. Only the data
// lives here; choosing and blending the lighting is the map's and the scene's drawing code.
#pragma once

#include "engine/foundation/PuxPoint.h"

#include <cstdint>
#include <vector>

class PuxString;

struct LightingSettings {
    uint8_t enabled;
    PuxColor ambientFactor;
    PuxColor dynamicFactor;
    PuxColor shadowColor;
    PuxColor midtoneColor;
    PuxColor highlightColor;
    float highlightIntensity;
    float highlightPower;
};

// The lighting a map's default and its file zones start with.
LightingSettings MapDefaultLightingSettings();

// A map's lighting outside every zone; while changed is set, the next change applies at once.
struct MapDefaultLighting {
    LightingSettings settings;
    bool changed;
};

struct LightingZone {
    LightingZone();
    LightingZone(const LightingZone& other);
    LightingZone(LightingZone&& other) noexcept;
    LightingZone& operator=(LightingZone other) noexcept;
    ~LightingZone();

    // Chunk number × 10000 + object id for zones from map files.
    int32_t id;
    // Retained.
    PuxString* name;
    // Tile coordinates, y up.
    std::vector<PuxPoint> polygon;
    PuxRect bounds;
    LightingSettings lighting;
};
