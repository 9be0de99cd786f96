// Helpers for tests of runtime objects: an owner that releases its reference at the end of the
// scope, so that tests leave no objects behind for the leak checker, and the count word's parts.
#pragma once

#include "runtime/KZObject.h"

#include <cstdint>
#include <memory>

struct KZReleaser {
    void operator()(void* object) const { KZRelease(object); }
};

// Holds one reference, taken over from a New, Alloc or Init result.
template <typename Object>
using KZOwned = std::unique_ptr<Object, KZReleaser>;

template <typename Object>
KZOwned<Object> own(void* object) {
    return KZOwned<Object>(static_cast<Object*>(object));
}

// An atomic read, as the runtime changes the word atomically once the object is shared.
inline uint32_t countWordOf(const void* object) {
    return __atomic_load_n(&static_cast<const KZObject*>(object)->countWord, __ATOMIC_RELAXED);
}

inline uint32_t poolIndexOf(const void* object) {
    return (countWordOf(object) & KZObjectPoolIndexMask) >> KZObjectPoolIndexShift;
}
