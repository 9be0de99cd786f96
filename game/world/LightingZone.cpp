// The lighting defaults of maps and file zones, the lighting zone's ownership of its name, and
// the choice of the scene lighting from the zone under the camera.

#include "game/world/LightingZone.h"

#include "engine/foundation/PuxGeometry.h"
#include "engine/foundation/PuxString.h"
#include "game/GameScene.h"
#include "game/world/Map.h"

#include <algorithm>
#include <utility>

// enabled starts at 0. updateLightingZone sets it to 1 on a zone when that zone is chosen.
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

// Each copy retains the name, so every copy holds one reference that its destructor releases.
LightingZone::LightingZone(const LightingZone& other)
    : id(other.id), name(PuxRetain(other.name)), polygon(other.polygon), bounds(other.bounds),
      lighting(other.lighting) {}

// The new zone takes over the source's reference and leaves the source with null, so that
// reference is released once.
LightingZone::LightingZone(LightingZone&& other) noexcept
    : id(other.id), name(std::exchange(other.name, nullptr)), polygon(std::move(other.polygon)),
      bounds(other.bounds), lighting(other.lighting) {}

// other arrives already copied or moved. The swap hands the old name to other, whose destructor
// releases it.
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

namespace {

// Bounds included, in either corner order.
bool lightingZoneBoundsHold(const PuxRect& bounds, PuxPoint point) {
    // Example: origin (5,2) and corner (1,8) give left 1, right 5, bottom 2 and top 8, so the
    // point (3,8) holds.
    const float left = std::min(bounds.origin.x, bounds.corner.x);
    const float right = std::max(bounds.origin.x, bounds.corner.x);
    const float bottom = std::min(bounds.origin.y, bounds.corner.y);
    const float top = std::max(bounds.origin.y, bounds.corner.y);
    return point.x >= left && point.x <= right && point.y >= bottom && point.y <= top;
}

void lightingZoneApply(const LightingSettings& settings, float time) {
    if (CurrentGameScene != nullptr) CurrentGameScene->applyLighting(settings, time);
}

} // namespace

void Map::updateLightingZone(PuxPoint point) {
    // Right after the map became current the lighting is taken at once, later changes blend.
    const float time = defaultLighting.changed ? 0.0f : 1.0f;
    // Cleared before the search, so whichever way this call ends, later calls blend over time 1.
    defaultLighting.changed = false;
    // The first zone in list order that holds the point wins. The cheap rectangle test guards the
    // polygon test.
    for (LightingZone& zone : lightingZones) {
        if (!lightingZoneBoundsHold(zone.bounds, point) || !PuxPointInPolygon(point, zone.polygon, true))
            continue;
        if (zone.id == currentLightingZone) return;
        zone.lighting.enabled = 1;
        lightingZoneApply(zone.lighting, time);
        currentLightingZone = zone.id;
        return;
    }
    // Outside every zone, the map default is applied only when leaving a zone, since 0 marks the
    // default.
    if (currentLightingZone != 0) {
        lightingZoneApply(defaultLighting.settings, time);
        currentLightingZone = 0;
    }
}
