// Start-up of the object runtime. KZRuntimeInit runs once on the main thread before any other
// thread uses the runtime; what must be fixed before it (the allocator hooks) asks
// KZRuntimeIsInitialized.
#pragma once

#include <cstdint>

// Starts the runtime with the given option flags; a second call does nothing.
void KZRuntimeInit(uint32_t flags);
bool KZRuntimeIsInitialized();
