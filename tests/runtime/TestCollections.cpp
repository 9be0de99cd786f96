// The test containers of TestCollections.h. They keep their elements in generic arrays and
// answer every slot the collection wrappers call; the shared algorithms fill the rest.
#include "TestCollections.h"

#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZCopying.h"
#include "runtime/KZGenericArray.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"

#include <vector>

namespace {

// The object header comes first, so a runtime object pointer can be cast straight to TestList.
// Each stored pointer owns one retain, which the list gives up in listReplace or listFinalize.
struct TestList {
    KZObject header;
    KZGenericArray elements; // retained object pointers
};

// Stored by value in the table's generic array, which is why tableInit sizes its elements as
// sizeof(Entry).
struct Entry {
    void* key;    // retained
    void* object; // retained
};

// Keys are found by a linear KZEqual scan in tableFind, so the table needs no hashing and keeps
// insertion order for every foreach.
struct TestTable {
    KZObject header;
    KZGenericArray entries; // Entry records in insertion order
};

// Filled in by KZGetLazyClass on the first call to TestListClass or TestTableClass.
KZLazyClass listClass;
KZLazyClass tableClass;

// Creates an interface for the selector and lets fill write the slots through the Record view of
// it. It then installs the interface on the class and releases the reference KZNewInterface
// returned.
template <typename Record>
void install(KZClass* cls, KZSelector* selector, void (*fill)(Record*)) {
    KZInterface* interface = KZNewInterface(selector);
    fill(reinterpret_cast<Record*>(interface));
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Lists.

TestList* asList(void* list) {
    return static_cast<TestList*>(list);
}

// Views the array's raw storage as object pointers; listInit set the element size to
// sizeof(void*).
void** elementsOf(void* list) {
    return static_cast<void**>(asList(list)->elements.data);
}

// The superclass init runs first, and its result is used from then on, before the array is set up.
void* listInit(void* object) {
    object = KZSuperInit(object, KZObjectClass());
    KZGenericArrayInit(&asList(object)->elements, sizeof(void*));
    return object;
}

// Releases every element before freeing the storage that holds their pointers.
void listFinalize(void* object) {
    TestList* list = asList(object);
    for (int64_t index = 0; index < list->elements.length; index++)
        KZRelease(elementsOf(list)[index]);
    KZGenericArrayFinalize(&list->elements);
}

int64_t listCount(void* list) {
    return asList(list)->elements.length;
}

// A range may end exactly at the count, so an empty range at the end is valid; that is how
// listAppend inserts. For a count of 3, {3,0} passes and {2,2} fails.
bool inRange(void* list, KZRange range) {
    return range.location >= 0 && range.length >= 0 && range.location + range.length <= listCount(list);
}

// An out-of-range request is ignored without any report. New objects are retained before the
// replaced ones are released. That way an object that is both inserted and replaced never drops to
// zero references in between.
void listReplace(void* list, KZRange range, void* const* objects, int64_t count) {
    if (!inRange(list, range)) return;
    for (int64_t index = 0; index < count; index++)
        KZRetain(objects[index]);
    for (int64_t index = 0; index < range.length; index++)
        KZRelease(elementsOf(list)[range.location + index]);
    KZGenericArrayReplaceElements(&asList(list)->elements, range, objects, count);
}

// Returning 0 tells the foreach to keep going, so every object is collected.
int32_t collect(void* object, void* context) {
    static_cast<std::vector<void*>*>(context)->push_back(object);
    return 0;
}

// Gathers every object before changing anything. The list is never modified while a foreach walks
// it, even when the collection is this same list.
void listReplaceWithCollection(void* list, KZRange range, void* collection) {
    std::vector<void*> objects;
    KZForeachObject(collection, collect, &objects);
    listReplace(list, range, objects.data(), static_cast<int64_t>(objects.size()));
}

// Appending is a replacement of the empty range at the end, so it shares listReplace's retain
// handling.
void listAppend(void* list, void* const* objects, int64_t count) {
    listReplace(list, KZRange{listCount(list), 0}, objects, count);
}

// KZInit runs the class init first. The arguments are read until the first null pointer, so a null
// ends the list and is never stored.
void* listInitWithVAObjects(void* list, va_list arguments) {
    list = KZInit(list);
    while (void* object = va_arg(arguments, void*))
        listAppend(list, &object, 1);
    return list;
}

void* listInitWithCArray(void* list, void* const* objects, int64_t count) {
    list = KZInit(list);
    listAppend(list, objects, count);
    return list;
}

// A new list is empty, so replacing {0,0} simply inserts the collection's objects.
void* listInitWithCollection(void* list, void* collection) {
    list = KZInit(list);
    listReplaceWithCollection(list, KZRange{0, 0}, collection);
    return list;
}

// An out-of-range index answers null instead of failing.
void* listObjectAtIndex(void* list, int64_t index) {
    if (index < 0 || index >= listCount(list)) return nullptr;
    return elementsOf(list)[index];
}

// The caller's buffer must hold range.length pointers. A bad range copies nothing and returns 0,
// and no retains are taken on the copied pointers.
int64_t listObjectsInRange(void* list, KZRange range, void** objects) {
    if (!inRange(list, range)) return 0;
    for (int64_t index = 0; index < range.length; index++)
        objects[index] = elementsOf(list)[range.location + index];
    return range.length;
}

// The first nonzero callback result stops the walk and is returned; 0 means every element was
// visited.
int32_t listForeach(void* list, KZApplierFunction callback, void* context) {
    for (int64_t index = 0; index < listCount(list); index++) {
        if (int32_t stop = callback(elementsOf(list)[index], context)) return stop;
    }
    return 0;
}

// Besides its own list slots, the list answers the collection, set, comparison and description
// interfaces. The set slots and containment come from the runtime's shared KZList functions, and
// description from the shared collection printer.
void installList(KZClass* cls) {
    install<KZCollectionInterface>(cls, KZSelector_Collection(), [](KZCollectionInterface* slots) {
        slots->getCount = listCount;
        slots->containsObject = KZListContainsObject;
        slots->foreachObject = listForeach;
    });
    install<KZListInterface>(cls, KZSelector_List(), [](KZListInterface* slots) {
        slots->initWithVAObjects = listInitWithVAObjects;
        slots->initWithCArray = listInitWithCArray;
        slots->initWithCollection = listInitWithCollection;
        slots->getCount = listCount;
        slots->getObjectAtIndex = listObjectAtIndex;
        slots->getObjectsInRange = listObjectsInRange;
        slots->appendCArray = listAppend;
        slots->appendCollection = [](void* list, void* collection) {
            listReplaceWithCollection(list, KZRange{listCount(list), 0}, collection);
        };
        slots->replaceRangeWithCArray = listReplace;
        slots->replaceRangeWithCollection = listReplaceWithCollection;
        // Sorts the stored pointers in place with the caller's compare function. Ownership is
        // unchanged because only the order moves.
        slots->sort = [](void* list, KZCompareFunction compare) {
            KZGenericArraySortPointers(&asList(list)->elements, compare);
        };
        slots->reverse = [](void* list) { KZGenericArrayReverse(&asList(list)->elements); };
        slots->shuffle = [](void* list) { KZGenericArrayShuffle(&asList(list)->elements); };
    });
    install<KZSetInterface>(cls, KZSelector_Set(), [](KZSetInterface* slots) {
        slots->initWithVAObjects = KZListInitSetWithVAObjects;
        slots->initWithCArray = KZListInitSetWithCArray;
        slots->initWithCollection = KZListInitSetWithCollection;
        slots->getCount = listCount;
        slots->getMember = KZListGetMember;
        slots->addObject = KZListAddObjectToSet;
        slots->removeObject = KZListRemoveObject;
        slots->removeAllObjects = KZListRemoveAllObjects;
    });
    install<KZComparisonInterface>(cls, KZSelector_Comparison(), [](KZComparisonInterface* slots) {
        slots->equal = KZListEqual;
        slots->compare = KZListCompare;
        slots->hash = KZPointerHash;
    });
    install<KZDescriptionInterface>(cls, KZSelector_Description(), [](KZDescriptionInterface* slots) {
        slots->getDescription = KZCollectionGetDescription;
    });
}

// Tables.

TestTable* asTable(void* table) {
    return static_cast<TestTable*>(table);
}

// Views the array's raw storage as Entry records; tableInit set the element size to sizeof(Entry).
Entry* entriesOf(void* table) {
    return static_cast<Entry*>(asTable(table)->entries.data);
}

int64_t tableCount(void* table) {
    return asTable(table)->entries.length;
}

// Same order as listInit: superclass init first, then an array of Entry records.
void* tableInit(void* object) {
    object = KZSuperInit(object, KZObjectClass());
    KZGenericArrayInit(&asTable(object)->entries, sizeof(Entry));
    return object;
}

// Releases each key and object, then removes the whole range with no replacements. The array is
// left empty but still usable, which lets finalize and removeAllObjects share this code.
void tableRemoveAll(void* table) {
    for (int64_t index = 0; index < tableCount(table); index++) {
        KZRelease(entriesOf(table)[index].key);
        KZRelease(entriesOf(table)[index].object);
    }
    KZGenericArrayReplaceElements(&asTable(table)->entries, KZRange{0, tableCount(table)}, nullptr, 0);
}

void tableFinalize(void* object) {
    tableRemoveAll(object);
    KZGenericArrayFinalize(&asTable(object)->entries);
}

// Returns the index of the first entry whose key is KZEqual to key, or -1 when none matches. Each
// lookup is linear in the count.
int64_t tableFind(void* table, void* key) {
    for (int64_t index = 0; index < tableCount(table); index++) {
        if (KZEqual(entriesOf(table)[index].key, key)) return index;
    }
    return -1;
}

// Takes over one reference to the key: a dictionary passes a copy, a set the member retained.
void tableInsert(void* table, void* key, void* object, KZInsertPolicy policy) {
    // With a key already present and any policy but IfNotFound, only the object is swapped; the
    // stored key stays. With no such key and any policy but IfFound, a new entry retains both. The
    // final release then balances the reference handed in. For example, a new dictionary key goes
    // copy +1, entry retain +1, release -1, and ends owned once by the entry.
    const int64_t index = tableFind(table, key);
    if (index >= 0 && policy != KZInsertIfNotFound) {
        Entry& entry = entriesOf(table)[index];
        KZRetain(object);
        KZRelease(entry.object);
        entry.object = object;
    } else if (index < 0 && policy != KZInsertIfFound) {
        const Entry entry{KZRetain(key), KZRetain(object)};
        KZGenericArrayAppendElements(&asTable(table)->entries, &entry, 1);
    }
    KZRelease(key);
}

void tableInsertObject(void* table, void* key, void* object, KZInsertPolicy policy) {
    // Stores the result of KZCopy rather than the caller's key, and hands tableInsert the
    // reference that KZCopy returned.
    tableInsert(table, KZCopy(key), object, policy);
}

void tableAddMember(void* table, void* object) {
    // A set member is both key and object. IfNotFound means adding an equal member a second time
    // leaves the first one in place.
    tableInsert(table, KZRetain(object), object, KZInsertIfNotFound);
}

// Removing a key that is not present does nothing.
void tableRemove(void* table, void* key) {
    const int64_t index = tableFind(table, key);
    if (index < 0) return;
    KZRelease(entriesOf(table)[index].key);
    KZRelease(entriesOf(table)[index].object);
    KZGenericArrayReplaceElements(&asTable(table)->entries, KZRange{index, 1}, nullptr, 0);
}

// Also serves as the set's getMember: it returns the stored member that is equal to the argument,
// or null.
void* tableGetObject(void* table, void* key) {
    const int64_t index = tableFind(table, key);
    return index >= 0 ? entriesOf(table)[index].object : nullptr;
}

// The first nonzero callback result stops the walk and is returned. The keyed, object and key
// walks below follow the same rule.
int32_t tableForeachKeyAndObject(void* table, KZKeyedApplierFunction callback, void* context) {
    for (int64_t index = 0; index < tableCount(table); index++) {
        if (int32_t stop = callback(entriesOf(table)[index].key, entriesOf(table)[index].object, context))
            return stop;
    }
    return 0;
}

int32_t tableForeachObject(void* table, KZApplierFunction callback, void* context) {
    for (int64_t index = 0; index < tableCount(table); index++) {
        if (int32_t stop = callback(entriesOf(table)[index].object, context)) return stop;
    }
    return 0;
}

int32_t tableForeachKey(void* table, KZApplierFunction callback, void* context) {
    for (int64_t index = 0; index < tableCount(table); index++) {
        if (int32_t stop = callback(entriesOf(table)[index].key, context)) return stop;
    }
    return 0;
}

// Adapts tableInsertObject to the keyed applier signature, with the target table passed as the
// context.
int32_t insertEntryAlways(void* key, void* object, void* table) {
    tableInsertObject(table, key, object, KZInsertAlways);
    return 0;
}

int32_t addMemberOf(void* object, void* table) {
    tableAddMember(table, object);
    return 0;
}

// Registers collection, keyed collection, dictionary, set, comparison and description slots.
// Containment and equality come from the runtime's shared KZDictionary functions, and description
// from the shared keyed printer.
void installTable(KZClass* cls) {
    install<KZCollectionInterface>(cls, KZSelector_Collection(), [](KZCollectionInterface* slots) {
        slots->getCount = tableCount;
        slots->containsObject = KZDictionaryContainsObject;
        slots->foreachObject = tableForeachObject;
    });
    install<KZKeyedCollectionInterface>(cls, KZSelector_KeyedCollection(),
                                        [](KZKeyedCollectionInterface* slots) {
                                            slots->getCount = tableCount;
                                            slots->containsObject = KZDictionaryContainsObject;
                                            slots->foreachObject = tableForeachObject;
                                            slots->containsKey = KZDictionaryContainsKey;
                                            slots->foreachKey = tableForeachKey;
                                            slots->foreachKeyAndObject = tableForeachKeyAndObject;
                                        });
    install<KZDictionaryInterface>(cls, KZSelector_Dictionary(), [](KZDictionaryInterface* slots) {
        // The arguments alternate key, object, and stop at the first null key. Each pair is
        // inserted with KZInsertAlways, so a later duplicate key replaces the earlier object.
        slots->initWithVAKeysAndObjects = [](void* table, va_list arguments) {
            table = KZInit(table);
            while (void* key = va_arg(arguments, void*))
                tableInsertObject(table, key, va_arg(arguments, void*), KZInsertAlways);
            return table;
        };
        slots->initWithDictionary = [](void* table, void* other) {
            table = KZInit(table);
            KZForeachKeyAndObject(other, insertEntryAlways, table);
            return table;
        };
        slots->getCount = tableCount;
        slots->getObject = tableGetObject;
        slots->insertObject = tableInsertObject;
        slots->removeObject = tableRemove;
        slots->removeAllObjects = tableRemoveAll;
    });
    install<KZSetInterface>(cls, KZSelector_Set(), [](KZSetInterface* slots) {
        // The set initializers all go through tableAddMember, so duplicates among the inputs keep
        // the first member.
        slots->initWithVAObjects = [](void* table, va_list arguments) {
            table = KZInit(table);
            while (void* object = va_arg(arguments, void*))
                tableAddMember(table, object);
            return table;
        };
        slots->initWithCArray = [](void* table, void* const* objects, int64_t count) {
            table = KZInit(table);
            for (int64_t index = 0; index < count; index++)
                tableAddMember(table, objects[index]);
            return table;
        };
        slots->initWithCollection = [](void* table, void* collection) {
            table = KZInit(table);
            KZForeachObject(collection, addMemberOf, table);
            return table;
        };
        slots->getCount = tableCount;
        slots->getMember = tableGetObject;
        slots->addObject = tableAddMember;
        slots->removeObject = tableRemove;
        slots->removeAllObjects = tableRemoveAll;
    });
    install<KZComparisonInterface>(cls, KZSelector_Comparison(), [](KZComparisonInterface* slots) {
        slots->equal = KZDictionaryEqual;
        slots->compare = KZPointerCompare;
        slots->hash = KZPointerHash;
    });
    install<KZDescriptionInterface>(cls, KZSelector_Description(), [](KZDescriptionInterface* slots) {
        slots->getDescription = KZKeyedCollectionGetDescription;
    });
}

} // namespace

// The definition gives the name, the superclass function, the instance size, init, finalize and
// the slot installer. KZGetLazyClass builds the class from it once and returns it on every call.
KZClass* TestListClass() {
    static const KZClassDefinition definition{"TestList", KZObjectClass, sizeof(TestList), 0,
                                              listInit,   listFinalize,  installList};
    return KZGetLazyClass(&listClass, definition);
}

// The table's definition follows the same pattern as the list's, with the table's init, finalize
// and slot installer.
KZClass* TestTableClass() {
    static const KZClassDefinition definition{"TestTable", KZObjectClass, sizeof(TestTable), 0,
                                              tableInit,   tableFinalize, installTable};
    return KZGetLazyClass(&tableClass, definition);
}
