// The name registries: one table of classes and one of selectors, each under its own spin flag,
// keyed by the record's name through the string's cached hash. The tables hold no references:
// a record stays registered until its finalizer removes it.
#include "runtime/KZRegistry.h"

#include "runtime/KZClass.h"
#include "runtime/KZCopying.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZGenericHashTable.h"
#include "runtime/KZRuntimePrivate.h"
#include "runtime/KZSelector.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZString.h"

namespace {

// The lock is the spin flag that every insert, remove and find holds around the table; each row
// holds one record pointer, not a reference.
struct Registry {
    uint32_t lock;
    KZGenericHashTable table; // rows: one record pointer each
};

// Zero-filled until KZInitRegistries sets up the tables, which KZRuntimeInit does before
// KZNameStaticRecords registers anything.
Registry classRegistry{};
Registry selectorRegistry{};

// Both records keep their name right after the object header; the callbacks read it through the
// record's own type.
template <typename Record>
KZString* nameOfRow(const void* row) {
    // Rows and probes are both the address of a record pointer, so one double dereference serves
    // stored rows and lookups alike.
    return (*static_cast<Record* const*>(row))->name;
}

// Empty and deleted rows hold marker values in the pointer slot; any other value is a live record.
KZRowStatus rowStatus(const void* row, void*) {
    const void* entry = *static_cast<const void* const*>(row);
    if (entry == KZRowStatusEmpty) return KZRowStatusEmpty;
    if (entry == KZRowStatusDeleted) return KZRowStatusDeleted;
    return KZRowStatusActive;
}

template <typename Record>
uint64_t rowHash(const void* probe, void*) {
    // Hash and equality read only the name, so a probe matches any stored record with the same
    // name.
    return KZStringHash(nameOfRow<Record>(probe));
}

template <typename Record>
bool rowEqual(const void* row, const void* probe, void*) {
    return KZStringEqualToString(nameOfRow<Record>(row), nameOfRow<Record>(probe));
}

void rowInit(void* row, void*) {
    *static_cast<const void**>(row) = KZRowStatusEmpty;
}

void rowUpdate(void* row, const void* probe, void*) {
    *static_cast<const void**>(row) = *static_cast<const void* const*>(probe);
}

// A removed row becomes the deleted marker, which rowStatus reports apart from empty.
void rowDelete(void* row, void*) {
    *static_cast<const void**>(row) = KZRowStatusDeleted;
}

template <typename Record>
void initRegistry(Registry* registry) {
    registry->lock = 0;
    // Each row is one pointer wide; the trailing null is the context handed to the callbacks,
    // which ignore it.
    KZGenericHashTableInit(&registry->table, sizeof(Record*), rowStatus, rowHash<Record>, rowEqual<Record>,
                           rowInit, rowUpdate, rowDelete, nullptr);
}

// False when a record of the same name is present.
template <typename Record>
bool insert(Registry* registry, Record* record) {
    const KZSpinLockGuard guard(&registry->lock);
    // With KZInsertIfNotFound an existing row of that name is left as it is and false comes back;
    // the guard drops the flag on return.
    return KZGenericHashTableInsert(&registry->table, &record, KZInsertIfNotFound);
}

template <typename Record>
void remove(Registry* registry, Record* record) {
    const KZSpinLockGuard guard(&registry->lock);
    KZGenericHashTableRemove(&registry->table, &record);
}

template <typename Record>
Record* find(Registry* registry, KZString* name) {
    // A null name answers null without taking the flag.
    if (name == nullptr) return nullptr;
    // The probe is a zeroed stack record with only its name set; the callbacks read nothing else,
    // and it is built before the flag is taken.
    Record probeRecord{};
    probeRecord.name = name;
    Record* probe = &probeRecord;
    const KZSpinLockGuard guard(&registry->lock);
    Record* const* row = static_cast<Record* const*>(KZGenericHashTableFind(&registry->table, &probe));
    // The row is read under the flag; the record comes back borrowed, since the table holds no
    // reference.
    return row != nullptr ? *row : nullptr;
}

// Names a static record with a constant string and registers it.
template <typename Record>
void nameStatic(Record* record, const char* name, void (*registerName)(Record*)) {
    // The record keeps a copy of the constant string as its own name before it is registered, so a
    // duplicate name ends the process.
    record->name = static_cast<KZString*>(KZCopy(KZStringGetConstantString(name, true)));
    registerName(record);
}

} // namespace

void KZInitRegistries() {
    initRegistry<KZClass>(&classRegistry);
    initRegistry<KZSelector>(&selectorRegistry);
}

void KZRegisterClassName(KZClass* cls) {
    if (cls == nullptr || cls->name == nullptr) return;
    // The fatal report formats the name, which must not happen under the flag.
    if (!insert(&classRegistry, cls))
        KZFatalError("KZRuntime: A class named '%@' already exists.", cls->name);
}

void KZRegisterSelectorName(KZSelector* selector) {
    if (selector == nullptr || selector->name == nullptr) return;
    if (!insert(&selectorRegistry, selector))
        KZFatalError("KZRuntime: A selector named '%@' already exists.", selector->name);
}

void KZUnregisterClassName(KZClass* cls) {
    if (cls == nullptr || cls->name == nullptr) return;
    remove(&classRegistry, cls);
}

void KZUnregisterSelectorName(KZSelector* selector) {
    if (selector == nullptr || selector->name == nullptr) return;
    remove(&selectorRegistry, selector);
}

KZClass* KZClassFromString(KZString* name) {
    return find<KZClass>(&classRegistry, name);
}

KZClass* KZClassFromCString(const char* name) {
    if (name == nullptr) return nullptr;
    // The C string is wrapped without copying so the lookup compares names the same way; the
    // wrapper is released at once, and the class found is borrowed.
    KZString* temporary = KZStringInitWithCStringNoCopy(KZAlloc(KZStringClass(), 0), name);
    KZClass* cls = KZClassFromString(temporary);
    KZRelease(temporary);
    return cls;
}

KZSelector* KZSelectorFromString(KZString* name) {
    return find<KZSelector>(&selectorRegistry, name);
}

KZString* KZStringFromClass(KZClass* cls) {
    return cls != nullptr ? cls->name : KZStringGetConstantString("null", true);
}

KZString* KZStringFromSelector(KZSelector* selector) {
    return selector != nullptr ? selector->name : KZStringGetConstantString("null", true);
}

void* KZIdentity(void* object) {
    return object;
}

void KZNameStaticRecords() {
    const struct {
        KZClass* cls;
        const char* name;
    } classes[] = {
        {&KZRootClassRecord, "KZRootClass"},        {&KZClassClassRecord, "KZClass"},
        {&KZSelectorClassRecord, "KZSelector"},     {&KZInterfaceClassRecord, "KZInterface"},
        {&KZMsgHandlerClassRecord, "KZMsgHandler"}, {&KZObjectClassRecord, "KZObject"},
        {&KZMetadataClassRecord, "KZMetadata"},     {&KZZombieClassRecord, "KZZombie"},
    };
    // Classes register in this array's order.
    for (const auto& entry : classes)
        nameStatic(entry.cls, entry.name, KZRegisterClassName);

    // Locking stays unnamed and unregistered.
    const struct {
        KZSelector* selector;
        const char* name;
    } selectors[] = {
        {KZSelector_Allocation(), "Allocation"},   {KZSelector_Comparison(), "Comparison"},
        {KZSelector_Copying(), "Copying"},         {KZSelector_Conversion(), "Conversion"},
        {KZSelector_Description(), "Description"}, {KZSelector_Buffer(), "Buffer"},
        {KZSelector_Stream(), "Stream"},           {KZSelector_Egg(), "Egg"},
    };
    // Each getter answers its selector record, which is named and registered here, after the
    // classes.
    for (const auto& entry : selectors)
        nameStatic(entry.selector, entry.name, KZRegisterSelectorName);
}
