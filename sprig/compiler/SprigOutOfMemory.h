// Running out of memory in the script compiler and machine. A failed allocation throws
// std::bad_alloc, as the standard containers do; a compile, a thread's run and a native call
// catch it at their entry and end with an error that begins "Out of memory", so the work in hand
// stops, the engine goes on and nothing half-made is used.
#pragma once

namespace Sprig {

// Throws std::bad_alloc.
[[noreturn]] void outOfMemory();

// The object, or the out-of-memory failure for null: an engine object's creation gives null when
// memory is exhausted.
template <class T>
T* required(T* object) {
    if (object == nullptr) outOfMemory();
    return object;
}

// While one exists, the engine's containers that cannot grow throw std::bad_alloc instead of
// ending the program. Open one around work that catches the failure.
class ThrowingContainers {
public:
    ThrowingContainers();
    ~ThrowingContainers();
    ThrowingContainers(const ThrowingContainers&) = delete;
    ThrowingContainers& operator=(const ThrowingContainers&) = delete;

private:
    void (*previous)();
};

} // namespace Sprig
