// The natives' reader of an entity argument: the script table bound to a live entity, found by
// the number under its "_id". It lives beside the entities because every native family reads it.
#pragma once

#include <cstdint>

class Entity;

namespace Sprig {
class Thread;
}

// The live entity whose id is the table's "_id" number (floats truncated), or null. With report
// set, a null argument is reported to the script as "Entity null on stack." and any other failure
// (not a table, no or zero id, no live entity) as "Entity not on stack."; the native goes on.
Entity* GameEntityFromStack(Sprig::Thread* thread, int32_t index, bool report);
