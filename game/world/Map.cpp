// The map's life: construction with its batchers and marker images, the registry of maps by id,
// the current map, creation of empty maps, teardown and the per-frame update.

#include "game/world/Map.h"

int32_t MapIdCounter::take() {
    int32_t value = next;
    next = static_cast<uint32_t>(next) < static_cast<uint32_t>(maximum) ? next + 1 : wrap;
    return value;
}
