// The hash table classes: the row callbacks that make a generic hash table hold references, the
// walks with their early stop, copies, and the interfaces of both classes. A row's key slot is
// its status: KZRowStatusEmpty or KZRowStatusDeleted, or the key (NULL too) of an active row.
#include "runtime/KZHashTable.h"

#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZCopying.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEgg.h"
#include "runtime/KZInterface.h"
#include "runtime/KZPropertyInterface.h"
#include "runtime/KZSelector.h"

#include <cstdarg>

namespace {

KZLazyClass hashTableClass;
KZLazyClass mutableHashTableClass;

// Its size is handed to the generic table as the row size; the callbacks below read key and object
// through this layout.
struct Row {
    void* key;    // retained, or a status marker
    void* object; // retained
};

const void* emptyMarker() {
    return KZRowStatusEmpty;
}

const void* deletedMarker() {
    return KZRowStatusDeleted;
}

// Tells a row that can take a new key from an active one; a NULL key counts as holding none here.
bool holdsNoKey(const Row* row) {
    return row->key == nullptr || row->key == emptyMarker() || row->key == deletedMarker();
}

// The generic table learns each row's state by converting the key pointer itself to a status.
KZRowStatus rowStatus(const void* row, void*) {
    return static_cast<KZRowStatus>(static_cast<const Row*>(row)->key);
}

// Works on a probe row as well as a stored one, since both carry the key in the same slot.
uint64_t rowHash(const void* probe, void*) {
    return KZHash(static_cast<const Row*>(probe)->key);
}

// Rows match on their keys through KZEqual; the objects play no part.
bool rowEqual(const void* row, const void* probe, void*) {
    return KZEqual(static_cast<const Row*>(row)->key, static_cast<const Row*>(probe)->key);
}

// A fresh row is empty and holds no references.
void rowInit(void* row, void*) {
    Row* entry = static_cast<Row*>(row);
    entry->key = const_cast<void*>(emptyMarker());
    entry->object = nullptr;
}

// An existing key stays: replacing the object of an equal key keeps the key first stored.
void rowUpdate(void* row, const void* probe, void*) {
    Row* entry = static_cast<Row*>(row);
    const Row* source = static_cast<const Row*>(probe);
    if (holdsNoKey(entry)) entry->key = KZRetain(source->key);
    // The same object needs nothing; otherwise the new one is retained before the old one is
    // released.
    if (entry->object != source->object) {
        void* old = entry->object;
        entry->object = KZRetain(source->object);
        KZRelease(old);
    }
}

// The key and object are released, and the row is left with the deleted marker rather than the
// empty one.
void rowDelete(void* row, void*) {
    Row* entry = static_cast<Row*>(row);
    KZRelease(entry->key);
    KZRelease(entry->object);
    entry->key = const_cast<void*>(deletedMarker());
    entry->object = nullptr;
}

KZHashTable* asTable(void* object) {
    return static_cast<KZHashTable*>(object);
}

void* hashTableInit(void* object) {
    KZHashTable* table = static_cast<KZHashTable*>(KZSuperInit(object, KZObjectClass()));
    if (table != nullptr) {
        // The final NULL context is what reaches the callbacks' unnamed pointer parameters.
        KZGenericHashTableInit(&table->table, sizeof(Row), rowStatus, rowHash, rowEqual, rowInit, rowUpdate,
                               rowDelete, nullptr);
    }
    return table;
}

void hashTableFinalize(void* object) {
    KZGenericHashTableFinalize(&asTable(object)->table);
}

KZHashTable* initTable(void* object) {
    return static_cast<KZHashTable*>(KZInit(object));
}

// Calls the function on every active row in row order; its first non-zero result stops the walk.
template <typename Function>
int32_t walkRows(KZHashTable* table, Function function) {
    // Every slot up to the capacity is visited, so the order follows slot positions, not insertion
    // order.
    Row* rows = static_cast<Row*>(table->table.rows);
    for (uint64_t index = 0; index < table->table.capacity; index++) {
        Row* row = rows + index;
        // Only the two markers are skipped, so an active row whose key is NULL is still visited.
        if (row->key == emptyMarker() || row->key == deletedMarker()) continue;
        const int32_t result = function(row);
        if (result != 0) return result;
    }
    return 0;
}

// A dictionary entry: the row keeps its own reference to a copy of the key.
void insertEntry(KZHashTable* table, void* key, void* object, KZInsertPolicy policy) {
    // The probe holds its own copy of the key; rowUpdate retains what it stores, so that reference
    // is dropped afterwards. When the key was already present, the copy goes away and the first
    // key stays.
    Row probe{KZCopy(key), object};
    KZGenericHashTableInsert(&table->table, &probe, policy);
    KZRelease(probe.key);
}

// A set member is its own key.
void insertMember(KZHashTable* table, void* object, KZInsertPolicy policy) {
    // No copy here: the row retains the member twice, once as its key and once as its object.
    Row probe{object, object};
    KZGenericHashTableInsert(&table->table, &probe, policy);
}

// Adapters for the foreach walks; each returns 0 so the walk runs through every entry.
int32_t insertEntryAlways(void* key, void* object, void* context) {
    insertEntry(asTable(context), key, object, KZInsertAlways);
    return 0;
}

int32_t insertMemberAlways(void* object, void* context) {
    insertMember(asTable(context), object, KZInsertAlways);
    return 0;
}

// A new table of the class with every entry: keys copied; objects retained, or copied with the
// options when copyObjects is set.
KZHashTable* newTableWithEntries(KZClass* cls, KZHashTable* source, bool copyObjects, uint32_t options) {
    KZHashTable* copy = initTable(KZAlloc(cls, 0));
    if (copy == nullptr) return nullptr;
    // Space for every active source row is reserved up front, before any insert.
    KZGenericHashTableReserve(&copy->table, source->table.activeCount);
    walkRows(source, [&](Row* row) {
        void* object = copyObjects ? KZCopyWithOptions(row->object, options) : row->object;
        // Keys are copied again through insertEntry even though they already come from a table.
        insertEntry(copy, row->key, object, KZInsertAlways);
        // The copy from KZCopyWithOptions belongs to this function, and the row has retained it by
        // now.
        if (copyObjects) KZRelease(object);
        return 0;
    });
    return copy;
}

// The slots, in the interfaces' own function types.
int64_t getCountSlot(void* object) {
    return KZHashTableGetCount(asTable(object));
}

void* getObjectSlot(void* object, void* key) {
    return KZHashTableGetObject(asTable(object), key);
}

// The property name is used directly as the key.
void* getPropertySlot(void* object, KZString* name) {
    return KZHashTableGetObject(asTable(object), name);
}

int32_t foreachObjectSlot(void* object, KZApplierFunction callback, void* context) {
    return walkRows(asTable(object), [&](Row* row) { return callback(row->object, context); });
}

int32_t foreachKeySlot(void* object, KZApplierFunction callback, void* context) {
    return walkRows(asTable(object), [&](Row* row) { return callback(row->key, context); });
}

int32_t foreachKeyAndObjectSlot(void* object, KZKeyedApplierFunction callback, void* context) {
    return walkRows(asTable(object), [&](Row* row) { return callback(row->key, row->object, context); });
}

void* initWithVAKeysAndObjectsSlot(void* object, va_list arguments) {
    KZHashTable* table = initTable(object);
    if (table == nullptr) return nullptr;
    // A NULL key ends the list, and each key is followed by its value.
    for (void* key = va_arg(arguments, void*); key != nullptr; key = va_arg(arguments, void*)) {
        void* value = va_arg(arguments, void*);
        insertEntry(table, key, value, KZInsertAlways);
    }
    return table;
}

void* initWithDictionarySlot(void* object, void* other) {
    KZHashTable* table = initTable(object);
    // Each pair of the other dictionary is inserted through its keyed walk.
    if (table != nullptr) KZForeachKeyAndObject(other, insertEntryAlways, table);
    return table;
}

void* initSetWithVAObjectsSlot(void* object, va_list arguments) {
    KZHashTable* table = initTable(object);
    if (table == nullptr) return nullptr;
    // A NULL member ends the list.
    for (void* member = va_arg(arguments, void*); member != nullptr; member = va_arg(arguments, void*)) {
        insertMember(table, member, KZInsertAlways);
    }
    return table;
}

void* initSetWithCArraySlot(void* object, void* const* objects, int64_t count) {
    KZHashTable* table = initTable(object);
    if (table == nullptr) return nullptr;
    for (int64_t index = 0; index < count; index++) {
        insertMember(table, objects[index], KZInsertAlways);
    }
    return table;
}

void* initSetWithCollectionSlot(void* object, void* collection) {
    KZHashTable* table = initTable(object);
    if (table != nullptr) KZForeachObject(collection, insertMemberAlways, table);
    return table;
}

void insertObjectSlot(void* object, void* key, void* value, KZInsertPolicy policy) {
    INTERNAL_KZHashTableInsertObject(asTable(object), key, value, policy);
}

void removeObjectSlot(void* object, void* key) {
    // Only the key is needed, since rowEqual ignores the object; the set interface removes members
    // through this slot too.
    Row probe{key, nullptr};
    KZGenericHashTableRemove(&asTable(object)->table, &probe);
}

void removeAllObjectsSlot(void* object) {
    KZGenericHashTableRemoveAll(&asTable(object)->table);
}

void addObjectSlot(void* object, void* member) {
    // Goes through KZInsertIfNotFound, so adding an equal member again keeps the one first stored.
    INTERNAL_KZHashTableAddObjectToSet(asTable(object), member);
}

bool INTERNAL_KZHashTableSetProperty(KZHashTable* table, void* key, void* value) {
    // Always answers true once the entry is inserted.
    KZ_REQUIRE(key != NULL);
    insertEntry(table, key, value, KZInsertAlways);
    return true;
}

bool setPropertySlot(void* object, KZString* name, void* value) {
    return INTERNAL_KZHashTableSetProperty(asTable(object), name, value);
}

// The immutable class refuses every change with the report, in each slot's own type.
void immutableInsertSlot(void* object, void*, void*, KZInsertPolicy) {
    // Each of these reports the change and makes none.
    KZImmutableObjectAccessError(object);
}

void immutableKeySlot(void* object, void*) {
    KZImmutableObjectAccessError(object);
}

void immutableRemoveAllSlot(void* object) {
    KZImmutableObjectAccessError(object);
}

bool immutableSetPropertySlot(void* object, KZString*, void*) {
    KZImmutableObjectAccessError(object);
    return false;
}

void* mutableCopySlot(void* object) {
    // Always a mutable table, holding the same objects under copied keys.
    return newTableWithEntries(KZMutableHashTableClass(), asTable(object), false, 0);
}

void* ownClassCopySlot(void* object) {
    // Keeps the object's own class.
    return newTableWithEntries(KZGetClass(object), asTable(object), false, 0);
}

void* copyWithOptionsSlot(void* object, uint32_t options) {
    // Example: options 1 or 3 give a mutable table, options 0 or 2 an immutable one; the objects
    // are copied with the same options.
    KZClass* cls = (options & 1) != 0 ? KZMutableHashTableClass() : KZHashTableClass();
    return newTableWithEntries(cls, asTable(object), true, options);
}

template <typename Record>
Record* newInterface(KZSelector* selector) {
    return reinterpret_cast<Record*>(KZNewInterface(selector));
}

template <typename Record>
void install(KZClass* cls, Record* record) {
    // The class keeps the installed interface, so the reference from newInterface is released.
    KZInterface* interface = reinterpret_cast<KZInterface*>(record);
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Only the copy slot differs between the two classes.
KZCopyingInterface* newCopyingInterface(void* (*copy)(void*)) {
    KZCopyingInterface* copying = newInterface<KZCopyingInterface>(KZSelector_Copying());
    copying->copy = copy;
    copying->mutableCopy = mutableCopySlot;
    copying->copyWithOptions = copyWithOptionsSlot;
    return copying;
}

// Slots 0 to 3 of the Dictionary interface, the same on both classes.
KZDictionaryInterface* newDictionaryInterface() {
    KZDictionaryInterface* dictionary = newInterface<KZDictionaryInterface>(KZSelector_Dictionary());
    dictionary->initWithVAKeysAndObjects = initWithVAKeysAndObjectsSlot;
    dictionary->initWithDictionary = initWithDictionarySlot;
    dictionary->getCount = getCountSlot;
    dictionary->getObject = getObjectSlot;
    return dictionary;
}

// Slots 0 to 4 of the Set interface, the same on both classes.
KZSetInterface* newSetInterface() {
    KZSetInterface* set = newInterface<KZSetInterface>(KZSelector_Set());
    set->initWithVAObjects = initSetWithVAObjectsSlot;
    set->initWithCArray = initSetWithCArraySlot;
    set->initWithCollection = initSetWithCollectionSlot;
    set->getCount = getCountSlot;
    set->getMember = getObjectSlot;
    return set;
}

// A pair without an object cannot be held by a table and is left out.
int32_t insertArchivedPair(void* key, void* object, void* context) {
    if (object != nullptr)
        INTERNAL_KZHashTableInsertObject(static_cast<KZHashTable*>(context), key, object, KZInsertAlways);
    return 0;
}

void* initWithEggSlot(void* object, KZEggUnarchiver* unarchiver) {
    KZHashTable* table = initTable(object);
    if (table != nullptr) KZEggGetKeyedCollection(unarchiver, "pairs", insertArchivedPair, table);
    return table;
}

void addToEggSlot(void* object, KZEggArchiver* archiver) {
    KZEggAddKeyedCollection(archiver, "pairs", object);
}

void installHashTableInterfaces(KZClass* cls) {
    KZEggInterface* egg = newInterface<KZEggInterface>(KZSelector_Egg());
    egg->initWithEgg = initWithEggSlot;
    egg->addToEgg = addToEggSlot;
    install(cls, egg);

    KZComparisonInterface* comparison = newInterface<KZComparisonInterface>(KZSelector_Comparison());
    // Equality compares contents, while compare and hash go by address.
    comparison->equal = KZDictionaryEqual;
    comparison->compare = KZPointerCompare;
    comparison->hash = KZPointerHash;
    install(cls, comparison);

    // Copying an immutable table gives the same table with one more reference.
    install(cls, newCopyingInterface(KZRetain));

    // The size in bytes stays the inherited default.
    KZDescriptionInterface* description = newInterface<KZDescriptionInterface>(KZSelector_Description());
    description->getDescription = KZKeyedCollectionGetDescription;
    install(cls, description);

    KZCollectionInterface* collection = newInterface<KZCollectionInterface>(KZSelector_Collection());
    collection->getCount = getCountSlot;
    // This check looks through the objects, not the keys.
    collection->containsObject = KZDictionaryContainsObject;
    collection->foreachObject = foreachObjectSlot;
    install(cls, collection);

    KZKeyedCollectionInterface* keyed =
        newInterface<KZKeyedCollectionInterface>(KZSelector_KeyedCollection());
    keyed->getCount = getCountSlot;
    keyed->containsObject = KZDictionaryContainsObject;
    keyed->foreachObject = foreachObjectSlot;
    keyed->containsKey = KZDictionaryContainsKey;
    keyed->foreachKey = foreachKeySlot;
    keyed->foreachKeyAndObject = foreachKeyAndObjectSlot;
    install(cls, keyed);

    KZDictionaryInterface* dictionary = newDictionaryInterface();
    // The immutable class refuses every change through these slots.
    dictionary->insertObject = immutableInsertSlot;
    dictionary->removeObject = immutableKeySlot;
    dictionary->removeAllObjects = immutableRemoveAllSlot;
    install(cls, dictionary);

    KZSetInterface* set = newSetInterface();
    set->addObject = immutableKeySlot;
    set->removeObject = immutableKeySlot;
    set->removeAllObjects = immutableRemoveAllSlot;
    install(cls, set);

    KZPropertyInterface* property = newInterface<KZPropertyInterface>(KZSelector_Property());
    property->getProperty = getPropertySlot;
    property->setProperty = immutableSetPropertySlot;
    install(cls, property);
}

void installMutableHashTableInterfaces(KZClass* cls) {
    // The interfaces not reinstalled here are installed only on KZHashTableClass, the parent given
    // in the class definition.
    install(cls, newCopyingInterface(ownClassCopySlot));

    KZDictionaryInterface* dictionary = newDictionaryInterface();
    dictionary->insertObject = insertObjectSlot;
    dictionary->removeObject = removeObjectSlot;
    dictionary->removeAllObjects = removeAllObjectsSlot;
    install(cls, dictionary);

    KZSetInterface* set = newSetInterface();
    set->addObject = addObjectSlot;
    set->removeObject = removeObjectSlot;
    set->removeAllObjects = removeAllObjectsSlot;
    install(cls, set);

    KZPropertyInterface* property = newInterface<KZPropertyInterface>(KZSelector_Property());
    property->getProperty = getPropertySlot;
    property->setProperty = setPropertySlot;
    install(cls, property);
}

} // namespace

KZClass* KZHashTableClass() {
    static const KZClassDefinition definition{
        "KZHashTable", KZObjectClass,     sizeof(KZHashTable),       KZClassImmutable,
        hashTableInit, hashTableFinalize, installHashTableInterfaces};
    return KZGetLazyClass(&hashTableClass, definition);
}

// The class name is spelled with a lower-case h; descriptions and reports show it so.
KZClass* KZMutableHashTableClass() {
    static const KZClassDefinition definition{
        "KZMutablehashTable", KZHashTableClass, 0, 0, nullptr, nullptr, installMutableHashTableInterfaces};
    return KZGetLazyClass(&mutableHashTableClass, definition);
}

int64_t KZHashTableGetCount(KZHashTable* table) {
    return table != nullptr ? static_cast<int64_t>(table->table.activeCount) : 0;
}

void* KZHashTableGetObject(KZHashTable* table, void* key) {
    if (table == nullptr) return nullptr;
    Row probe{key, nullptr};
    const Row* row = static_cast<const Row*>(KZGenericHashTableFind(&table->table, &probe));
    // NULL both for a missing key and for a key stored with a NULL object.
    return row != nullptr ? row->object : nullptr;
}

void KZHashTableInsertObject(KZHashTable* table, void* key, void* object, KZInsertPolicy policy) {
    // A table that fails the mutable-class check is returned from unchanged.
    if (table == nullptr || !KZ_CHECK_KIND_OF_CLASS(table, KZMutableHashTableClass())) return;
    INTERNAL_KZHashTableInsertObject(table, key, object, policy);
}

void KZHashTableAddObjectToSet(KZHashTable* table, void* object) {
    if (table == nullptr || !KZ_CHECK_KIND_OF_CLASS(table, KZMutableHashTableClass())) return;
    INTERNAL_KZHashTableAddObjectToSet(table, object);
}

void KZHashTableRemoveObject(KZHashTable* table, void* key) {
    if (table == nullptr || !KZ_CHECK_KIND_OF_CLASS(table, KZMutableHashTableClass())) return;
    removeObjectSlot(table, key);
}

void KZHashTableRemoveAllObjects(KZHashTable* table) {
    if (table == nullptr || !KZ_CHECK_KIND_OF_CLASS(table, KZMutableHashTableClass())) return;
    removeAllObjectsSlot(table);
}

void KZHashTableReserve(KZHashTable* table, uint64_t entryCount) {
    // No mutability check: either class may reserve space.
    if (table != nullptr) KZGenericHashTableReserve(&table->table, entryCount);
}

void INTERNAL_KZHashTableInsertObject(KZHashTable* table, void* key, void* object, KZInsertPolicy policy) {
    // A NULL key is refused here, before the key is copied or inserted.
    KZ_REQUIRE(key != NULL);
    insertEntry(table, key, object, policy);
}

void INTERNAL_KZHashTableAddObjectToSet(KZHashTable* table, void* object) {
    // The same rule as for keys, since a member is its own key.
    KZ_REQUIRE(object != NULL);
    insertMember(table, object, KZInsertIfNotFound);
}
