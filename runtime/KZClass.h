// Runtime classes: the class record with its two interface tables, class creation, the eight
// static root classes and their default interfaces, and the lazy getter through which every
// other class is made once on first use.
#pragma once

#include "runtime/KZGenericHashTable.h"
#include "runtime/KZObject.h"

#include <cstddef>
#include <cstdint>

struct KZInterface;
struct KZString;

constexpr uint32_t KZInterfaceCacheSize = 32;

// Selectors to interfaces for one class; the operations are in KZInterface.h. The cache is read
// without a lock: slot i holds the interface last inserted or found for a selector of cache
// line i, and never NULL (the null interface matches no selector).
struct KZInterfaceTable {
    KZInterface* cache[KZInterfaceCacheSize];
    uint32_t lock;            // spin flag over the rows
    KZGenericHashTable rows;  // selector and interface, both retained
    KZInterfaceTable* parent; // the superclass's corresponding table, or NULL
};

// Class options.
enum : uint32_t {
    KZClassAbstract = 0x01,        // KZAllocObject refuses to make instances
    KZClassStaticInstances = 0x02, // instances are static: never counted, never freed
    KZClassNoSubclasses = 0x04,    // KZNewClass refuses the class as a superclass
    KZClassImmutable = 0x08,       // KZIsMutable answers false
    KZClassNoImplicitInit = 0x10,  // the init chain may not pass over it without an init function
};

// The class record. The instance table's cache starts at byte 24 of the record, so the cache
// slot of line i for an object's class is the pointer at byte 24 + 8 i of the class: a selector
// that its getter puts on a fixed line (KZSelectorSetCacheLine) may be read from there.
struct KZClass {
    KZObject header;
    KZString* name; // NULL for an unnamed class
    KZInterfaceTable instanceInterfaces;
    KZInterfaceTable classInterfaces;
    KZInitFunction init;
    KZFinalizeFunction finalize;
    KZClass* superclass; // retained; NULL for a root class
    uint32_t instanceSize;
    uint32_t options;
    uint32_t lock;       // spin flag over the property table
    void* propertyTable; // mutable hash table from name to KZProperty, or NULL (KZProperty.h)
};
static_assert(offsetof(KZClass, instanceInterfaces) == 24, "the instance cache sits at byte 24");

// A new class (+1). instanceSize 0 takes the superclass's size, or the header's without one. The
// class starts with every interface of its superclass and finds later ones through the parent
// links of its tables.
KZClass* KZNewClass(KZString* name, KZClass* superclass, uint32_t instanceSize, uint32_t options,
                    KZInitFunction init, KZFinalizeFunction finalize);

// The static root classes; each requires a started runtime.
KZClass* KZRootClass();
KZClass* KZClassClass();
KZClass* KZSelectorClass();
KZClass* KZInterfaceClass();
KZClass* KZMsgHandlerClass();
KZClass* KZMetadataClass();
KZClass* KZObjectClass();
KZClass* KZZombieClass();

// Fills a static class record at start-up: the record's header, fields and tables, and the
// default interfaces below.
void KZInitStaticClass(KZClass* cls, KZClass* superclass, uint32_t instanceSize, uint32_t options,
                       KZInitFunction init, KZFinalizeFunction finalize);

// The static default interfaces every static root class gets, for classes that reuse them:
// Allocation (KZAllocObject, KZDeallocObject), Comparison by address, Copying by retain and
// Description by class name and instance size. Locking by the per-object lock is installed on
// KZObject alone, at start-up.
KZInterface* KZDefaultAllocation();
KZInterface* KZDefaultComparison();
KZInterface* KZDefaultCopying();
KZInterface* KZDefaultDescription();
KZInterface* KZDefaultLocking();

// What a class getter makes on first use.
struct KZClassDefinition {
    const char* name;         // interned through KZStringGetConstantString
    KZClass* (*superclass)(); // the superclass's getter, or NULL for a root class
    uint32_t instanceSize;
    uint32_t options;
    KZInitFunction init;
    KZFinalizeFunction finalize;
    void (*installInterfaces)(KZClass* cls); // runs before the class is published; may be NULL
};

// A class getter's state, zero-initialised in static storage.
struct KZLazyClass {
    KZClass* cls;
    uint32_t lock;
};

// The shape of every class getter: the class once made, else made under the getter's own spin
// flag (created, its interfaces installed, then published), so any thread may call it.
KZClass* KZGetLazyClass(KZLazyClass* lazy, const KZClassDefinition& definition);
