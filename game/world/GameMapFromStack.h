// The natives' reader of a map argument: null for the current map, a map's name, or the table
// bound to a map. It lives beside the map because every native family that touches maps uses it.
#pragma once

#include <cstdint>

class Map;

namespace Sprig {
class Thread;
}

// The map the argument at the stack index names, or null; with report set, a map that cannot be
// found is reported to the script ("Map not found on stack.") and the native goes on.
Map* GameMapFromStack(Sprig::Thread* thread, int32_t index, bool report);
