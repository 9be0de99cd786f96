// Addresses are compared as unsigned integers, so the order is total across allocations.
#include "runtime/KZComparison.h"

#include "runtime/KZInterface.h"
#include "runtime/KZSelector.h"

namespace {

KZComparisonInterface* comparisonOf(const void* object) {
    return reinterpret_cast<KZComparisonInterface*>(
        KZGetInterface(const_cast<void*>(object), KZSelector_Comparison()));
}

} // namespace

// Identity only: no interface is looked up, so NULL equals only NULL.
bool KZPointerEqual(const void* a, const void* b) {
    return a == b;
}

// Both addresses are read as unsigned integers, so a NULL argument (address 0) sorts before every
// object.
int32_t KZPointerCompare(const void* a, const void* b) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a);
    const uintptr_t y = reinterpret_cast<uintptr_t>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Example: addresses 0x1000 and 0x1001 give 256 and 257; 0x1010 also gives 257, so hashes round up
// to the next 16-byte step.
uint64_t KZPointerHash(const void* a) {
    return (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a)) + 15) >> 4;
}

// Only a's Comparison interface is asked, so the result for (a, b) comes from a's class alone.
bool KZEqual(const void* a, const void* b) {
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    return comparisonOf(a)->equal(a, b);
}

// With exactly one NULL, the address order makes the NULL argument sort first.
int32_t KZCompare(const void* a, const void* b) {
    if (a == b) return 0;
    if (a != nullptr && b != nullptr) return comparisonOf(a)->compare(a, b);
    return KZPointerCompare(a, b);
}

int32_t KZReverseCompare(const void* a, const void* b) {
    return -KZCompare(a, b);
}

// The hash comes from the object's own Comparison interface, so equal objects hash alike only as
// far as that class keeps them so.
uint64_t KZHash(const void* a) {
    return a != nullptr ? comparisonOf(a)->hash(a) : 0;
}
