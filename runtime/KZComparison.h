// Comparison by identity: the runtime's default Comparison interface, and the functions that
// identity-keyed tables (interface tables, registries) hash and compare with.
#pragma once

#include <cstdint>

bool KZPointerEqual(const void* a, const void* b);
// -1, 0 or 1 by unsigned address order.
int32_t KZPointerCompare(const void* a, const void* b);
// (address + 15) >> 4: objects are at least 16 bytes apart, so the low bits carry nothing.
uint64_t KZPointerHash(const void* a);
