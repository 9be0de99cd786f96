// Start-up of the object runtime. KZRuntimeInit runs once on the main thread before any other
// thread uses the runtime: it sets up the small-object pools, the static root classes and their
// interfaces, then makes the standard classes.
#pragma once

#include <cstdint>

// Flag bit 0 turns the small-object pools on, bit 1 zombie mode. A second call does nothing.
void KZRuntimeInit(uint32_t flags);
bool KZRuntimeIsInitialized();
// The second stage of KZRuntimeInit: every standard class and selector is made by its getter, so
// that their names are registered before any other thread runs.
void KZRuntimeInitStandardClasses();
