// The "Property" interface: how objects that keep their values elsewhere than in fields (hash
// tables now, settings and shader instances later) answer reads and writes by property name.
#pragma once

#include "runtime/KZInterface.h"

struct KZString;

// Made on first request, with no parent, on the next free cache line.
KZSelector* KZSelector_Property();

struct KZPropertyInterface {
    KZInterface base;
    // The value under the name, or NULL.
    void* (*getProperty)(void* object, KZString* name);
    // True when the value was stored.
    bool (*setProperty)(void* object, KZString* name, void* value);
};
