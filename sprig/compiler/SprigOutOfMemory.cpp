// The out-of-memory failure of the compiler and the machine, and the scope that routes the
// engine containers' failures to it.
#include "sprig/compiler/SprigOutOfMemory.h"

#include "engine/foundation/PuxArray.h"

#include <new>

namespace Sprig {

void outOfMemory() {
    throw std::bad_alloc();
}

ThrowingContainers::ThrowingContainers() : previous(PuxSetContainerOutOfMemoryHandler(outOfMemory)) {}

ThrowingContainers::~ThrowingContainers() {
    PuxSetContainerOutOfMemoryHandler(previous);
}

} // namespace Sprig
