// Scratchpads: temporary memory owned by an autoreleased object, so that it lives until the
// calling thread's current autorelease pool drains and needs no matching free.
#pragma once

#include <cstddef>

struct KZClass;

// The class "QYScratchpad" (no subclasses): a byte count followed by the bytes.
KZClass* QYScratchpadClass();
// count × elementSize zeroed bytes, valid until the current autorelease pool drains; NULL when the
// size does not fit in memory's address range or cannot be had.
void* QYScratchpadAlloc(size_t count, size_t elementSize);
