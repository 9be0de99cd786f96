// A scoped holder of one reference to an object-runtime object, for the temporary strings,
// numbers and dictionaries the engine graphics makes to hand to the platform layer: it releases
// what it holds when it goes out of scope, so every exit lets go of it.
#pragma once

#include "runtime/KZObject.h"

#include <utility>

template <class T>
class PuxRuntimeRef {
public:
    PuxRuntimeRef() = default;
    // Takes over a reference the caller owns (an init's +1 result); nothing is retained.
    explicit PuxRuntimeRef(T* owned) : object(owned) {}
    PuxRuntimeRef(const PuxRuntimeRef&) = delete;
    PuxRuntimeRef& operator=(const PuxRuntimeRef&) = delete;
    PuxRuntimeRef(PuxRuntimeRef&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    PuxRuntimeRef& operator=(PuxRuntimeRef&& other) noexcept {
        if (this != &other) {
            KZRelease(object);
            object = std::exchange(other.object, nullptr);
        }
        return *this;
    }
    ~PuxRuntimeRef() { KZRelease(object); }

    T* get() const { return object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

private:
    T* object = nullptr;
};
