// Handles of the sound stand-in. A handle is a token, not a pointer: a slot of the process-wide
// handle table, the kind of object it names and the slot's generation. Retiring a handle bumps
// its slot's generation, so an old handle, or one of another kind, is told apart and answers
// FMOD_ERR_INVALID_HANDLE instead of reaching freed memory. Used under the stand-in's lock.
#pragma once

#include <cstdint>
#include <mutex>

namespace FmodStandIn {

enum class HandleKind : uint8_t {
    StudioSystem = 1,
    CoreSystem,
    Bank,
    EventDescription,
    EventInstance,
    Bus,
    Vca,
    Sound,
    Channel,
};

// The one lock of the stand-in's state; every call of the interface holds it, callbacks never.
std::mutex& standInLock();

uintptr_t registerHandle(HandleKind kind, void* object);
void retireHandle(uintptr_t handle);
// The object a live handle of that kind names, or null.
void* lookupHandle(uintptr_t handle, HandleKind kind);

template <class Object>
Object* lookup(const void* handle, HandleKind kind) {
    return static_cast<Object*>(lookupHandle(reinterpret_cast<uintptr_t>(handle), kind));
}

template <class Handle>
Handle* asHandle(uintptr_t value) {
    return reinterpret_cast<Handle*>(value);
}

} // namespace FmodStandIn
