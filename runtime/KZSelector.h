// Selectors: the names of interfaces. A selector fixes its interfaces' method count and the cache
// line they use in every interface table; an interface for a selector also serves each of the
// selector's ancestors. The nine standard selectors are static records with fixed lines.
#pragma once

#include "runtime/KZObject.h"

#include <cstdint>

struct KZString;

struct KZSelector {
    KZObject header;
    KZString* name;     // NULL for the Locking selector and until names exist
    KZSelector* parent; // retained, or NULL
    uint32_t cacheLine; // 0-31
    uint32_t methodCount;
};

// A new selector (+1) for interfaces of interfaceStructSize bytes (24 + 8 per method), on the
// next of the cache lines 16-31 in turn.
KZSelector* KZAllocSelector(KZString* name, uint32_t interfaceStructSize, KZSelector* parent);
// For getters that put their selector on a fixed line (the collection selectors use 4 to 8, the
// platform graphics selectors 0); done before the selector is used.
void KZSelectorSetCacheLine(KZSelector* selector, uint32_t cacheLine);

// The standard selectors, static records (line, methods): Allocation (1, 2) in class tables;
// Comparison (2, 3), Copying (1, 3), Locking (3, 2), Description (31, 2), Buffer (9, 4),
// Stream (10, 7), Conversion (11, 6) and Egg (30, 2) in instance tables.
KZSelector* KZSelector_Allocation();
KZSelector* KZSelector_Comparison();
KZSelector* KZSelector_Copying();
KZSelector* KZSelector_Locking();
KZSelector* KZSelector_Description();
KZSelector* KZSelector_Buffer();
KZSelector* KZSelector_Stream();
KZSelector* KZSelector_Conversion();
KZSelector* KZSelector_Egg();

// What a selector getter makes on first use.
struct KZSelectorDefinition {
    const char* name; // interned through KZStringGetConstantString
    uint32_t interfaceStructSize;
    KZSelector* (*parent)(); // the parent's getter, or NULL
    int32_t cacheLine;       // a fixed line 0-31, or -1 for the next line of KZAllocSelector
};

// A selector getter's state, zero-initialised in static storage.
struct KZLazySelector {
    KZSelector* selector;
    uint32_t lock;
};

// The shape of every selector getter, like KZGetLazyClass: made once under the getter's flag.
KZSelector* KZGetLazySelector(KZLazySelector* lazy, const KZSelectorDefinition& definition);
