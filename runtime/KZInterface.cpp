// Interfaces and interface tables. A table's rows are read and changed only under its spin flag,
// and a superclass search holds one table's flag at a time. Cache slots are written whole, after
// the row that holds a reference to the interface, so a reader without the flag sees a live
// interface and checks its selector before using it.
#include "runtime/KZInterface.h"

#include "runtime/KZComparison.h"
#include "runtime/KZRuntimePrivate.h"
#include "runtime/KZSpinLock.h"

namespace {

// A row of an interface table. The selector word also holds the empty and deleted markers.
struct Row {
    // In an active row the selector and the interface are each retained once by the row: rowUpdate
    // takes the references and rowDelete drops them.
    const void* selector;
    KZInterface* interface;
};

KZRowStatus rowStatus(const void* row, void*) {
    const void* selector = static_cast<const Row*>(row)->selector;
    if (selector == KZRowStatusEmpty) return KZRowStatusEmpty;
    if (selector == KZRowStatusDeleted) return KZRowStatusDeleted;
    return KZRowStatusActive;
}

// Hashes the selector's address, matching rowEqual's pointer comparison, so rows are found by
// selector identity and not by name.
uint64_t rowHash(const void* probe, void*) {
    return KZPointerHash(static_cast<const Row*>(probe)->selector);
}

bool rowEqual(const void* row, const void* probe, void*) {
    return static_cast<const Row*>(row)->selector == static_cast<const Row*>(probe)->selector;
}

// The empty marker with a null interface makes rowStatus report the row empty.
void rowInit(void* row, void*) {
    *static_cast<Row*>(row) = Row{KZRowStatusEmpty, nullptr};
}

// Retains the new pair before releasing the old one, so replacing a pair with itself is safe.
void rowUpdate(void* row, const void* probe, void*) {
    Row* target = static_cast<Row*>(row);
    const Row* source = static_cast<const Row*>(probe);
    KZRetain(const_cast<void*>(source->selector));
    KZRetain(source->interface);
    // Only an active row holds references; an empty or deleted row's selector word is a marker,
    // not an object, and must not be released.
    if (rowStatus(target, nullptr) == KZRowStatusActive) {
        KZRelease(const_cast<void*>(target->selector));
        KZRelease(target->interface);
    }
    *target = *source;
}

void rowDelete(void* row, void*) {
    Row* target = static_cast<Row*>(row);
    KZRelease(const_cast<void*>(target->selector));
    KZRelease(target->interface);
    *target = Row{KZRowStatusDeleted, nullptr};
}

// The context is the child's generic table; the insert runs rowUpdate, so the child takes its own
// references to every row it copies.
void copyRow(void* row, void* context) {
    KZGenericHashTableInsert(static_cast<KZGenericHashTable*>(context), row, KZInsertAlways);
}

// A selector owns one slot, picked by its cacheLine, so two selectors on the same line evict each
// other. The release store pairs with the acquire load in KZInterfaceTableCacheHit.
void storeCacheSlot(KZInterfaceTable* table, const KZSelector* selector, KZInterface* interface) {
    std::atomic_ref<KZInterface*>(table->cache[selector->cacheLine])
        .store(interface, std::memory_order_release);
}

// The returned interface is borrowed: no reference is taken, and the flag is dropped on return.
KZInterface* findRow(KZInterfaceTable* table, KZSelector* selector) {
    const KZSpinLockGuard guard(&table->lock);
    const Row probe{selector, nullptr};
    const Row* row = static_cast<const Row*>(KZGenericHashTableFind(&table->rows, &probe));
    return row != nullptr ? row->interface : nullptr;
}

// The superclasses' tables, nearest first, each under its own flag. An interface found in one of
// them is inserted into every table on the way back down, this one included.
KZInterface* searchAncestors(KZInterfaceTable* table, KZSelector* selector) {
    KZInterfaceTable* parent = table->parent;
    // A root table has nothing above it, so the search ends with NULL.
    if (parent == nullptr) return nullptr;
    KZInterface* found = findRow(parent, selector);
    if (found == nullptr) found = searchAncestors(parent, selector);
    // findRow has already released the parent's flag, so this insert takes only this table's flag.
    // It also writes this table's cache slots, so the next lookup here is a cache hit.
    if (found != nullptr) KZInterfaceTableInsert(table, found);
    return found;
}

// The search without the cache: own rows, then the superclasses.
KZInterface* searchTable(KZInterfaceTable* table, KZSelector* selector) {
    KZInterface* found = findRow(table, selector);
    return found != nullptr ? found : searchAncestors(table, selector);
}

// Interfaces and handlers compare by their selector.
bool interfaceEqual(const void* a, const void* b) {
    return static_cast<const KZInterface*>(a)->sel == static_cast<const KZInterface*>(b)->sel;
}

int32_t interfaceCompare(const void* a, const void* b) {
    return KZPointerCompare(static_cast<const KZInterface*>(a)->sel, static_cast<const KZInterface*>(b)->sel);
}

uint64_t interfaceHash(const void* a) {
    return KZPointerHash(static_cast<const KZInterface*>(a)->sel);
}

// The static count word and constexpr construction let the records below be constinit, with no
// runtime setup.
constexpr KZInterface staticInterfaceHeader(KZSelector* selector) {
    return KZInterface{KZObject{&KZInterfaceClassRecord, KZStaticCountWord, 0}, selector};
}

constinit KZComparisonInterface selectorComparison{staticInterfaceHeader(&KZComparisonSelectorRecord),
                                                   KZPointerEqual, KZPointerCompare, KZPointerHash};
constinit KZComparisonInterface interfaceComparison{staticInterfaceHeader(&KZComparisonSelectorRecord),
                                                    interfaceEqual, interfaceCompare, interfaceHash};

} // namespace

// Every unused cache slot points here rather than holding NULL, so the inline cache hit never
// tests for a null pointer. This record serves only lookups of the null selector record or its
// ancestors.
constinit KZInterface KZNullInterfaceRecord = staticInterfaceHeader(&KZNullSelectorRecord);

void KZInterfaceFinalize(void* object) {
    KZInterface* interface = static_cast<KZInterface*>(object);
    interface->sel = static_cast<KZSelector*>(KZRelease(interface->sel));
}

// These static class records are given their interfaces directly, without KZInstallInterface's
// inheritance step.
void KZInstallStaticClassInterfaces() {
    KZInterfaceTableInsert(&KZSelectorClassRecord.instanceInterfaces, &selectorComparison.base);
    KZInterfaceTableInsert(&KZInterfaceClassRecord.instanceInterfaces, &interfaceComparison.base);
    KZInterfaceTableInsert(&KZMsgHandlerClassRecord.instanceInterfaces, &interfaceComparison.base);
    KZInterfaceTableInsert(&KZObjectClassRecord.instanceInterfaces, KZDefaultLocking());
}

KZ_ANY_SLOT_TYPE void KZUninitializedMethodTrap() {
    KZFatalError("KZRuntime: Calling an uninitialized interface method");
}

KZInterface* KZNewInterface(KZSelector* selector) {
    if (selector == nullptr) return nullptr;
    // The method slots are the extra bytes after the 24-byte record: a selector of 3 methods
    // allocates 24 extra bytes.
    KZInterface* interface = static_cast<KZInterface*>(
        KZInit(KZAlloc(KZInterfaceClass(), selector->methodCount * sizeof(KZMethod))));
    interface->sel = static_cast<KZSelector*>(KZRetain(selector));
    KZMethod* methods = KZInterfaceGetMethods(interface);
    for (uint32_t i = 0; i < selector->methodCount; i++)
        methods[i] = KZUninitializedMethodTrap;
    return interface;
}

// Walks from the interface's selector up its parents, and only the first one that the class (or
// its superclasses) already serves supplies methods. Slots already set are kept; null or trap
// slots take the inherited ones. For example, for a 5-method selector whose 3-method parent is
// served, slots 0 to 2 are copied and slots 3 and 4 stay the trap.
void KZInterfaceInheritMethods(KZInterface* interface, KZClass* cls) {
    if (interface == nullptr || cls == nullptr) return;
    KZInterface* dstInterface = interface;
    for (KZSelector* fromSelector = interface->sel; fromSelector != nullptr;
         fromSelector = fromSelector->parent) {
        // Searching the superclasses also inserts whatever they hold into the class's own table.
        KZInterface* from = searchTable(&cls->instanceInterfaces, fromSelector);
        if (from == nullptr) continue;
        // Only the ancestor's methodCount slots are copied, even if the interface found serves a
        // longer selector.
        KZ_REQUIRE(dstInterface->sel->methodCount >= fromSelector->methodCount);
        KZMethod* methods = KZInterfaceGetMethods(dstInterface);
        const KZMethod* inherited = KZInterfaceGetMethods(from);
        for (uint32_t i = 0; i < fromSelector->methodCount; i++) {
            if (methods[i] == nullptr || methods[i] == KZUninitializedMethodTrap) methods[i] = inherited[i];
        }
        return;
    }
}

void KZInstallInterface(KZClass* cls, KZInterface* interface) {
    if (cls == nullptr || interface == nullptr) return;
    // Inheritance must come first: once inserted, the interface's own rows would be found and
    // their trap slots copied onto themselves.
    KZInterfaceInheritMethods(interface, cls);
    KZInterfaceTableInsert(&cls->instanceInterfaces, interface);
}

void KZInstallClassInterface(KZClass* cls, KZInterface* interface) {
    if (cls == nullptr || interface == nullptr) return;
    // Class interfaces inherit nothing; unset slots stay the trap.
    KZInterfaceTableInsert(&cls->classInterfaces, interface);
}

void KZInterfaceTableInit(KZInterfaceTable* table, KZInterfaceTable* parent) {
    for (KZInterface*& slot : table->cache)
        slot = &KZNullInterfaceRecord;
    table->lock = 0;
    table->parent = parent;
    KZGenericHashTableInit(&table->rows, sizeof(Row), rowStatus, rowHash, rowEqual, rowInit, rowUpdate,
                           rowDelete, nullptr);
    if (parent == nullptr) return;
    // Only the parent is locked; the new table is not yet reachable by other threads.
    const KZSpinLockGuard guard(&parent->lock);
    KZGenericHashTableForeachRow(&parent->rows, copyRow, &table->rows);
    // Only the first half of the cache is copied; the other slots keep the null record and fill on
    // later misses.
    for (uint32_t i = 0; i < KZInterfaceCacheSize / 2; i++)
        table->cache[i] = std::atomic_ref<KZInterface*>(parent->cache[i]).load(std::memory_order_acquire);
}

// Only a class that nothing uses any more is finalized, so no other thread reads the table.
void KZInterfaceTableFinalize(KZInterfaceTable* table) {
    // The cache holds no references of its own, so it is pointed back at the null record before
    // the rows release their interfaces.
    for (KZInterface*& slot : table->cache)
        slot = &KZNullInterfaceRecord;
    KZGenericHashTableFinalize(&table->rows);
}

void KZInterfaceTableInsert(KZInterfaceTable* table, KZInterface* interface) {
    const KZSpinLockGuard guard(&table->lock);
    for (KZSelector* selector = interface->sel; selector != nullptr; selector = selector->parent) {
        const Row probe{selector, interface};
        KZGenericHashTableInsert(&table->rows, &probe, KZInsertAlways);
        storeCacheSlot(table, selector, interface);
    }
}

KZInterface* KZInterfaceTableLookup(KZInterfaceTable* table, KZSelector* selector) {
    if (KZInterface* hit = KZInterfaceTableCacheHit(table, selector)) return hit;
    // A row in this table wins over anything in the superclasses, which are not consulted.
    if (KZInterface* found = findRow(table, selector)) {
        // This slot write happens outside the flag; that is sound because a slot is stored whole.
        storeCacheSlot(table, selector, found);
        return found;
    }
    return searchAncestors(table, selector);
}

KZInterface* KZGetInterfaceUncached(void* object, KZSelector* selector) {
    KZClass* cls = static_cast<KZObject*>(object)->cls;
    KZInterface* found = KZInterfaceTableLookup(&cls->instanceInterfaces, selector);
    if (found == nullptr)
        KZFatalError("KZRuntime: Interface '%@' is not defined for class '%@'", selector->name, cls->name);
    return found;
}

// Unlike KZGetInterfaceUncached, a miss is not fatal: out receives NULL and the result is false.
bool KZQueryInterfaceUncached(void* object, KZSelector* selector, KZInterface** out) {
    KZInterface* found =
        KZInterfaceTableLookup(&static_cast<KZObject*>(object)->cls->instanceInterfaces, selector);
    if (out != nullptr) *out = found;
    return found != nullptr;
}

KZInterface* KZGetClassInterfaceUncached(KZClass* cls, KZSelector* selector) {
    KZInterface* found = KZInterfaceTableLookup(&cls->classInterfaces, selector);
    if (found == nullptr)
        KZFatalError("KZRuntime: Class interface '%@' is not defined for class '%@'", selector->name,
                     cls->name);
    return found;
}

bool KZQueryClassInterface(KZClass* cls, KZSelector* selector, KZInterface** out) {
    // Unlike the instance query, this one has no inline cache step, so every call goes through
    // KZInterfaceTableLookup.
    KZ_REQUIRE(cls != NULL);
    KZInterface* found = KZInterfaceTableLookup(&cls->classInterfaces, selector);
    if (out != nullptr) *out = found;
    return found != nullptr;
}
