// Addresses are compared as unsigned integers, so the order is total across allocations.
#include "runtime/KZComparison.h"

bool KZPointerEqual(const void* a, const void* b) {
    return a == b;
}

int32_t KZPointerCompare(const void* a, const void* b) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a);
    const uintptr_t y = reinterpret_cast<uintptr_t>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

uint64_t KZPointerHash(const void* a) {
    return (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a)) + 15) >> 4;
}
