// The generic equality, ordering and hashing of any two objects through their Comparison
// interfaces, and comparison by identity: the runtime's default Comparison interface, and the
// functions that identity-keyed tables (interface tables, registries) hash and compare with.
#pragma once

#include <cstdint>

bool KZPointerEqual(const void* a, const void* b);
// -1, 0 or 1 by unsigned address order.
int32_t KZPointerCompare(const void* a, const void* b);
// (address + 15) >> 4: objects are at least 16 bytes apart, so the low bits carry nothing.
uint64_t KZPointerHash(const void* a);

// True for the same pointer (both NULL included); for two objects, the first one's equal.
bool KZEqual(const void* a, const void* b);
// 0 for the same pointer; for two objects, the first one's compare; else NULL sorts first.
int32_t KZCompare(const void* a, const void* b);
int32_t KZReverseCompare(const void* a, const void* b);
// The object's hash; 0 for NULL.
uint64_t KZHash(const void* a);
