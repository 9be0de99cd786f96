// MapTrigger: a rectangle of a map that scripts hear about when something enters it. The map
// keeps these records by value in order of addition; each owns its name and an external
// reference to its script table, which the map gives back when it is torn down.
#pragma once

#include "engine/foundation/PuxPoint.h"
#include "sprig/vm/SprigValue.h"

#include <cstdint>

class PuxString;

struct MapTrigger {
    // Never 0 for a stored trigger.
    int32_t id;
    // Non-zero while the trigger is live.
    int32_t enabled;
    // "pos_ll" and "pos_ur" of the trigger's table, in tiles.
    PuxPoint corner1;
    PuxPoint corner2;
    // Owned reference.
    PuxString* name;
    // Holds an external reference.
    Sprig::Value table;
};
