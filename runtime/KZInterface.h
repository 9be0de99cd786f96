// Interfaces: tables of functions in slot order for one selector, installed on classes and found
// on objects. Every call of the system goes through KZGetInterface, so its cache hit (one cache
// slot, the cached interface's selector and that selector's ancestors) is inline here; misses go
// to the table's rows under its spin flag and then up the superclasses' tables.
#pragma once

#include "runtime/KZClass.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// A slot as stored; each interface's callers read it through their interface's own record.
typedef void (*KZMethod)();

// The methods follow the record, one pointer each: an interface of n methods is 24 + 8 n bytes.
struct KZInterface {
    KZObject header;
    KZSelector* sel; // retained
};
static_assert(sizeof(KZInterface) == 24, "methods start at byte 24");

inline KZMethod* KZInterfaceGetMethods(KZInterface* interface) {
    return reinterpret_cast<KZMethod*>(reinterpret_cast<char*>(interface) + sizeof(KZInterface));
}

// The records of the standard interfaces that have defaults, in slot order.
struct KZAllocationInterface {
    KZInterface base;
    void* (*alloc)(KZClass* cls, size_t extraBytes);
    void (*dealloc)(void* object);
};
struct KZComparisonInterface {
    KZInterface base;
    bool (*equal)(const void* a, const void* b);
    int32_t (*compare)(const void* a, const void* b);
    uint64_t (*hash)(const void* a);
};
struct KZCopyingInterface {
    KZInterface base;
    void* (*copy)(void* object);
    void* (*mutableCopy)(void* object);
    void* (*copyWithOptions)(void* object, uint32_t options);
};
struct KZDescriptionInterface {
    KZInterface base;
    KZString* (*getDescription)(void* object);
    size_t (*getSizeInBytes)(void* object);
};

// Marks the definition of a function that stands in interface slots of other function types
// (the trap below, KZImmutableObjectAccessError): clang's check of calls through function
// pointers of another type is left out for it alone.
#if defined(__clang__)
#define KZ_ANY_SLOT_TYPE __attribute__((no_sanitize("function")))
#else
#define KZ_ANY_SLOT_TYPE
#endif

// What every slot holds until it is filled or inherited; calling it ends the process.
[[noreturn]] void KZUninitializedMethodTrap();

// A new interface (+1) for the selector, every slot the trap; NULL selector gives NULL.
KZInterface* KZNewInterface(KZSelector* selector);
// Fills the unset slots from the class's current interface for the selector or its nearest
// ancestor selector, then inserts the interface into the class's instance table.
void KZInstallInterface(KZClass* cls, KZInterface* interface);
// Inserts into the class table as it is, without inheriting slots.
void KZInstallClassInterface(KZClass* cls, KZInterface* interface);
// The inheritance step of KZInstallInterface alone.
void KZInterfaceInheritMethods(KZInterface* interface, KZClass* cls);

// Empty rows and a cache of null interfaces; with a parent, a copy of its rows and of its first
// 16 cache slots.
void KZInterfaceTableInit(KZInterfaceTable* table, KZInterfaceTable* parent);
// Releases every row's selector and interface.
void KZInterfaceTableFinalize(KZInterfaceTable* table);
// Rows and cache slots for the interface's selector and each of its ancestors.
void KZInterfaceTableInsert(KZInterfaceTable* table, KZInterface* interface);
// The cache, then the rows, then the superclasses' tables (copying what they hold into this one);
// NULL when nothing is found.
KZInterface* KZInterfaceTableLookup(KZInterfaceTable* table, KZSelector* selector);

// The cache hit: the interface in the selector's slot when it serves the selector, else NULL.
// Slots are written whole with release ordering after the interface is complete.
inline KZInterface* KZInterfaceTableCacheHit(KZInterfaceTable* table, const KZSelector* selector) {
    KZInterface* cached =
        std::atomic_ref<KZInterface*>(table->cache[selector->cacheLine]).load(std::memory_order_acquire);
    for (const KZSelector* served = cached->sel; served != nullptr; served = served->parent) {
        if (served == selector) return cached;
    }
    return nullptr;
}

// The misses of the lookups below.
KZInterface* KZGetInterfaceUncached(void* object, KZSelector* selector);
bool KZQueryInterfaceUncached(void* object, KZSelector* selector, KZInterface** out);
KZInterface* KZGetClassInterfaceUncached(KZClass* cls, KZSelector* selector);

// The object's interface for the selector; a missing one ends the process. The object must not
// be NULL.
inline KZInterface* KZGetInterface(void* object, KZSelector* selector) {
    KZ_REQUIRE(object != NULL);
    KZClass* cls = static_cast<KZObject*>(object)->cls;
    if (KZInterface* hit = KZInterfaceTableCacheHit(&cls->instanceInterfaces, selector)) return hit;
    return KZGetInterfaceUncached(object, selector);
}

// The same search without the fatal end: out (optional) receives the interface or NULL.
inline bool KZQueryInterface(void* object, KZSelector* selector, KZInterface** out) {
    KZ_REQUIRE(object != NULL);
    KZClass* cls = static_cast<KZObject*>(object)->cls;
    if (KZInterface* hit = KZInterfaceTableCacheHit(&cls->instanceInterfaces, selector)) {
        if (out != nullptr) *out = hit;
        return true;
    }
    return KZQueryInterfaceUncached(object, selector, out);
}

// The class table's interface for the selector; a missing one ends the process.
inline KZInterface* KZGetClassInterface(KZClass* cls, KZSelector* selector) {
    KZ_REQUIRE(cls != NULL);
    if (KZInterface* hit = KZInterfaceTableCacheHit(&cls->classInterfaces, selector)) return hit;
    return KZGetClassInterfaceUncached(cls, selector);
}

bool KZQueryClassInterface(KZClass* cls, KZSelector* selector, KZInterface** out);
