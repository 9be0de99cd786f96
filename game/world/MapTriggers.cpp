// The map's trigger rectangles: kept by value in order of addition, each with an id from the
// map's own counter, looked up by point, id or name, and switched on and off by name.

#include "game/world/Map.h"

#include "engine/foundation/PuxString.h"

#include <algorithm>
#include <cstring>

namespace {

bool sameName(PuxString* a, PuxString* b) {
    return std::strcmp(a != nullptr ? a->cString() : "", b != nullptr ? b->cString() : "") == 0;
}

bool rectangleHolds(const MapTrigger& trigger, PuxPoint point) {
    const float left = std::min(trigger.corner1.x, trigger.corner2.x);
    const float right = std::max(trigger.corner1.x, trigger.corner2.x);
    const float bottom = std::min(trigger.corner1.y, trigger.corner2.y);
    const float top = std::max(trigger.corner1.y, trigger.corner2.y);
    return point.x >= left && point.x <= right && point.y >= bottom && point.y <= top;
}

} // namespace

int32_t Map::addTrigger(MapTrigger record) {
    record.id = triggerIds.take();
    record.enabled = 1;
    triggers.push_back(record);
    return record.id;
}

MapTrigger* Map::triggerAt(PuxPoint point) {
    for (MapTrigger& trigger : triggers) {
        if (trigger.id != 0 && trigger.enabled != 0 && rectangleHolds(trigger, point)) return &trigger;
    }
    return nullptr;
}

MapTrigger* Map::triggerById(int32_t triggerId) {
    for (MapTrigger& trigger : triggers) {
        if (trigger.id == triggerId) return &trigger;
    }
    return nullptr;
}

MapTrigger* Map::triggerByName(PuxString* triggerName) {
    if (triggerName == nullptr) return nullptr;
    for (MapTrigger& trigger : triggers) {
        if (trigger.id != 0 && sameName(trigger.name, triggerName)) return &trigger;
    }
    return nullptr;
}

void Map::setTriggerEnabled(PuxString* triggerName, int32_t value) {
    if (triggerName == nullptr) return;
    for (MapTrigger& trigger : triggers) {
        if (trigger.id != 0 && sameName(trigger.name, triggerName)) trigger.enabled = value;
    }
}
