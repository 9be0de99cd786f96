// The lighting defaults of maps and file zones, and the lighting zone's ownership of its name.

#include "game/world/LightingZone.h"

#include "engine/foundation/PuxString.h"

#include <utility>

LightingSettings MapDefaultLightingSettings() {
    LightingSettings settings{};
    settings.enabled = 0;
    settings.ambientFactor = PuxColor{0.3f, 0.3f, 0.3f, 0.5f};
    settings.dynamicFactor = PuxColor{0.7f, 0.7f, 0.7f, 1.0f};
    settings.shadowColor = PuxColor{0.0f, 0.0f, 0.0f, 0.5f};
    settings.midtoneColor = PuxColor{1.0f, 1.0f, 1.0f, 1.0f};
    settings.highlightColor = PuxColor{1.0f, 1.0f, 1.0f, 0.0f};
    settings.highlightIntensity = 0.0f;
    settings.highlightPower = 4.0f;
    return settings;
}

LightingZone::LightingZone() : id(0), name(nullptr), bounds{}, lighting(MapDefaultLightingSettings()) {}

LightingZone::LightingZone(const LightingZone& other)
    : id(other.id), name(PuxRetain(other.name)), polygon(other.polygon), bounds(other.bounds),
      lighting(other.lighting) {}

LightingZone::LightingZone(LightingZone&& other) noexcept
    : id(other.id), name(std::exchange(other.name, nullptr)), polygon(std::move(other.polygon)),
      bounds(other.bounds), lighting(other.lighting) {}

LightingZone& LightingZone::operator=(LightingZone other) noexcept {
    id = other.id;
    std::swap(name, other.name);
    polygon.swap(other.polygon);
    bounds = other.bounds;
    lighting = other.lighting;
    return *this;
}

LightingZone::~LightingZone() {
    PuxRelease(name);
}
