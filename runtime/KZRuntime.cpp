// The runtime's started state. It is written once by KZRuntimeInit on the main thread and read
// from any thread afterwards, so an atomic flag keeps the reads well defined.
#include "runtime/KZRuntime.h"

#include <atomic>

namespace {

std::atomic<bool> runtimeInitialized{false};

} // namespace

void KZRuntimeInit(uint32_t flags) {
    if (runtimeInitialized.load(std::memory_order_acquire)) return;
    runtimeInitialized.store(true, std::memory_order_release);
}

bool KZRuntimeIsInitialized() {
    return runtimeInitialized.load(std::memory_order_acquire);
}
