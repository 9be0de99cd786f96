// The five collection interfaces (Collection, KeyedCollection, List, Dictionary, Set), the call
// wrappers through which all code outside a container class reads and changes it, the algorithms
// written once on top of the interfaces, and the six default container classes.
#pragma once

#include "runtime/KZGenericArray.h"
#include "runtime/KZGenericHashTable.h"
#include "runtime/KZInterface.h"
#include "runtime/KZSort.h"

#include <cstdarg>
#include <cstdint>

struct KZClass;
struct KZSelector;
struct KZString;

// A walk's callbacks: the first non-zero result stops the walk and becomes its result.
typedef int32_t (*KZApplierFunction)(void* object, void* context);
typedef int32_t (*KZKeyedApplierFunction)(void* key, void* object, void* context);

// The selectors, made on first request with no parent, on the fixed cache lines 4 to 8.
KZSelector* KZSelector_Collection();
KZSelector* KZSelector_KeyedCollection();
KZSelector* KZSelector_List();
KZSelector* KZSelector_Dictionary();
KZSelector* KZSelector_Set();

struct KZCollectionInterface {
    KZInterface base;
    int64_t (*getCount)(void* collection);
    // Each class says whether it tests by equality or by identity.
    bool (*containsObject)(void* collection, void* object);
    int32_t (*foreachObject)(void* collection, KZApplierFunction callback, void* context);
};

// Has no parent selector: its first three slots repeat Collection's, and a class that has both
// installs both.
struct KZKeyedCollectionInterface {
    KZInterface base;
    int64_t (*getCount)(void* collection);
    bool (*containsObject)(void* collection, void* object);
    int32_t (*foreachObject)(void* collection, KZApplierFunction callback, void* context);
    // True when an object is stored under an equal key.
    bool (*containsKey)(void* collection, void* key);
    int32_t (*foreachKey)(void* collection, KZApplierFunction callback, void* context);
    int32_t (*foreachKeyAndObject)(void* collection, KZKeyedApplierFunction callback, void* context);
};

// An ordered sequence addressed by index 0 .. count - 1. Immutable classes put
// KZImmutableObjectAccessError in slots appendCArray to shuffle.
struct KZListInterface {
    KZInterface base;
    // The variable arguments are objects up to the first NULL.
    void* (*initWithVAObjects)(void* list, va_list arguments);
    void* (*initWithCArray)(void* list, void* const* objects, int64_t count);
    // The collection's objects in its foreachObject order.
    void* (*initWithCollection)(void* list, void* collection);
    int64_t (*getCount)(void* list);
    // NULL after an index error.
    void* (*getObjectAtIndex)(void* list, int64_t index);
    // Copies the range's objects (not retained) into the caller's array; the number copied, 0
    // after a range error.
    int64_t (*getObjectsInRange)(void* list, KZRange range, void** objects);
    void (*appendCArray)(void* list, void* const* objects, int64_t count);
    void (*appendCollection)(void* list, void* collection);
    // The range's objects are released and the new ones stored retained; count may differ from
    // the range's length: an empty range inserts, no objects remove.
    void (*replaceRangeWithCArray)(void* list, KZRange range, void* const* objects, int64_t count);
    void (*replaceRangeWithCollection)(void* list, KZRange range, void* collection);
    void (*sort)(void* list, KZCompareFunction compare);
    void (*reverse)(void* list);
    void (*shuffle)(void* list);
};

// Objects under keys compared with KZEqual. Immutable classes put KZImmutableObjectAccessError in
// the slots insertObject to removeAllObjects.
struct KZDictionaryInterface {
    KZInterface base;
    // The arguments are key, object, key, object ... up to the first NULL key.
    void* (*initWithVAKeysAndObjects)(void* dictionary, va_list arguments);
    // The entries of any keyed collection.
    void* (*initWithDictionary)(void* dictionary, void* other);
    int64_t (*getCount)(void* dictionary);
    // The object under an equal key, or NULL.
    void* (*getObject)(void* dictionary, void* key);
    void (*insertObject)(void* dictionary, void* key, void* object, KZInsertPolicy policy);
    void (*removeObject)(void* dictionary, void* key);
    void (*removeAllObjects)(void* dictionary);
};

// Objects held once each by equality. Immutable classes put KZImmutableObjectAccessError in the
// slots addObject to removeAllObjects.
struct KZSetInterface {
    KZInterface base;
    void* (*initWithVAObjects)(void* set, va_list arguments);
    void* (*initWithCArray)(void* set, void* const* objects, int64_t count);
    void* (*initWithCollection)(void* set, void* collection);
    int64_t (*getCount)(void* set);
    // The stored member equal to the object (not necessarily the argument), or NULL.
    void* (*getMember)(void* set, void* object);
    // No change when an equal member exists.
    void (*addObject)(void* set, void* object);
    void (*removeObject)(void* set, void* object);
    void (*removeAllObjects)(void* set);
};

static_assert(sizeof(KZCollectionInterface) == 48);
static_assert(sizeof(KZKeyedCollectionInterface) == 72);
static_assert(sizeof(KZListInterface) == 128);
static_assert(sizeof(KZDictionaryInterface) == 80);
static_assert(sizeof(KZSetInterface) == 88);

// Every wrapper below takes the collection first. A NULL collection is not an error: nothing is
// called and the neutral result comes back (0, NULL, false, -1 for index searches). An object
// without the interface ends the process through KZGetInterface, except in KZListEqual,
// KZListCompare, KZDictionaryEqual and KZDictionaryIsSubset, which fall back as they say.
// Several are written with the exact type of the interface slot they serve, so that container
// classes install them directly.

// Collection and KeyedCollection.
int64_t KZGetCount(void* collection);
bool KZContainsObject(void* collection, void* object);
int32_t KZForeachObject(void* collection, KZApplierFunction callback, void* context);
// The first object the walk meets.
void* KZGetAnyObject(void* collection);
bool KZContainsKey(void* collection, void* key);
int32_t KZForeachKey(void* collection, KZApplierFunction callback, void* context);
int32_t KZForeachKeyAndObject(void* collection, KZKeyedApplierFunction callback, void* context);
void* KZGetAnyKey(void* collection);

// Description slot of arrays and linked lists: "<class>, <count> objects = (", then each object
// after "\n    " (the first) or ",\n    " (the others), strings in double quotes, then "\n)".
// A new autoreleased KZMutableString.
KZString* KZCollectionGetDescription(void* collection);
// Description slot of hash tables and trees: the same with "key = object" entries.
KZString* KZKeyedCollectionGetDescription(void* collection);
// A new autoreleased instance of KZMutableListClass holding one KZPair (key, object) per entry,
// sorted with the function, which receives two pairs. NULL gives the empty list.
void* KZKeyedCollectionGetSortedKeys(void* collection, KZCompareFunction compare);

// Lists.
int64_t KZListGetCount(void* list);
void* KZListGetObjectAtIndex(void* list, int64_t index);
int64_t KZListGetObjectsInRange(void* list, KZRange range, void** objects);
void* KZListGetFirstObject(void* list);
void* KZListGetLastObject(void* list);
// The lowest index whose element is KZEqual (object, element), or -1.
int64_t KZListGetFirstIndexOfObject(void* list, void* object);
// The highest such index, or -1.
int64_t KZListGetLastIndexOfObject(void* list, void* object);
int64_t KZListGetCountOfObject(void* list, void* object);
// Collection slot containsObject of lists (by equality).
bool KZListContainsObject(void* list, void* object);
// Set slot getMember of lists: the element at the first equal index, or NULL.
void* KZListGetMember(void* list, void* object);
// Comparison slot equal of lists: false when list is NULL or other has no List interface, or the
// counts differ; else KZEqual of every pair of elements.
bool KZListEqual(const void* list, const void* other);
// Comparison slot compare of lists: address order when list is NULL or other has no List
// interface; else the first non-zero KZCompare of the common elements, then the shorter first.
int32_t KZListCompare(const void* list, const void* other);

// List inits: each returns the list to use (NULL for NULL).
void* KZListInitWithVAObjects(void* list, va_list arguments);
void* KZListInitWithObjects(void* list, ...);
void* KZListInitWithCArray(void* list, void* const* objects, int64_t count);
void* KZListInitWithObject(void* list, void* object);
void* KZListInitWithCollection(void* list, void* collection);
// Set slots 0 to 2 of lists: the objects go through a temporary set of KZSetClass, so equal
// objects collapse to the first, and the list takes the set's walk order.
void* KZListInitSetWithVAObjects(void* list, va_list arguments);
void* KZListInitSetWithObjects(void* list, ...);
void* KZListInitSetWithCArray(void* list, void* const* objects, int64_t count);
void* KZListInitSetWithCollection(void* list, void* collection);

// List changes.
void KZListAppendObject(void* list, void* object);
void KZListAppendCollection(void* list, void* collection);
// Set slot addObject of mutable lists: appends only when no element is equal.
void KZListAddObjectToSet(void* list, void* object);
void KZListInsertObjectAtIndex(void* list, void* object, int64_t index);
void KZListSetObjectAtIndex(void* list, void* object, int64_t index);
void KZListExchangeObjects(void* list, int64_t indexA, int64_t indexB);
void KZListReplaceRangeWithCArray(void* list, KZRange range, void* const* objects, int64_t count);
void KZListReplaceRangeWithCollection(void* list, KZRange range, void* collection);
void KZListRemoveObjectAtIndex(void* list, int64_t index);
void KZListRemoveObjectsInRange(void* list, KZRange range);
void KZListRemoveFirstObject(void* list);
void KZListRemoveLastObject(void* list);
// Set slot removeObject of mutable lists: every equal element.
void KZListRemoveObject(void* list, void* object);
// Set slot removeAllObjects of mutable lists.
void KZListRemoveAllObjects(void* list);
void KZListSort(void* list, KZCompareFunction compare);
void KZListReverse(void* list);
void KZListShuffle(void* list);

// Dictionaries.
int64_t KZDictionaryGetCount(void* dictionary);
void* KZDictionaryGetObject(void* dictionary, void* key);
// KeyedCollection slot containsKey of hash tables and trees: a key stored with NULL is absent.
bool KZDictionaryContainsKey(void* dictionary, void* key);
// Collection slot containsObject of hash tables and trees: by identity, not equality.
bool KZDictionaryContainsObject(void* dictionary, void* object);
// New autoreleased KZMutableArrays of the keys or the objects in foreachKeyAndObject order;
// NULL gives an empty one.
void* KZDictionaryGetAllKeys(void* dictionary);
void* KZDictionaryGetAllObjects(void* dictionary);
// The object under the key through its Conversion interface; the default when the dictionary is
// NULL or nothing is stored.
int32_t KZDictionaryGetInt32(void* dictionary, void* key, int32_t defaultValue);
int64_t KZDictionaryGetInt64(void* dictionary, void* key, int64_t defaultValue);
float KZDictionaryGetFloat(void* dictionary, void* key, float defaultValue);
double KZDictionaryGetDouble(void* dictionary, void* key, double defaultValue);
// The arguments are key, object, ... up to the first NULL key.
void* KZDictionaryInitWithKeysAndObjects(void* dictionary, ...);
void* KZDictionaryInitWithDictionary(void* dictionary, void* other);
void KZDictionaryInsertObject(void* dictionary, void* key, void* object, KZInsertPolicy policy);
// KZInsertAlways, KZInsertIfFound and KZInsertIfNotFound.
void KZDictionarySetObject(void* dictionary, void* key, void* object);
void KZDictionaryReplaceObject(void* dictionary, void* key, void* object);
void KZDictionaryAddObject(void* dictionary, void* key, void* object);
// A new autoreleased KZNumber stored with KZInsertAlways.
void KZDictionarySetInt32(void* dictionary, void* key, int32_t value);
void KZDictionarySetInt64(void* dictionary, void* key, int64_t value);
void KZDictionarySetFloat(void* dictionary, void* key, float value);
void KZDictionarySetDouble(void* dictionary, void* key, double value);
// Every entry of the other keyed collection, inserted with the policy.
void KZDictionaryInsertDictionary(void* dictionary, void* other, KZInsertPolicy policy);
void KZDictionaryRemoveObject(void* dictionary, void* key);
void KZDictionaryRemoveAllObjects(void* dictionary);
// Comparison slot equal of hash tables and trees: false when dictionary is NULL or other has no
// Dictionary interface, or the counts differ; else every object of dictionary is KZEqual to the
// other's object under its key.
bool KZDictionaryEqual(const void* dictionary, const void* other);
// The same walk without the count test; false when dictionary is NULL or has no Dictionary
// interface.
bool KZDictionaryIsSubset(void* dictionary, void* other);

// Sets.
int64_t KZSetGetCount(void* set);
void* KZSetGetMember(void* set, void* object);
bool KZSetContainsObject(void* set, void* object);
void* KZSetInitWithVAObjects(void* set, va_list arguments);
void* KZSetInitWithObjects(void* set, ...);
void* KZSetInitWithCArray(void* set, void* const* objects, int64_t count);
void* KZSetInitWithObject(void* set, void* object);
void* KZSetInitWithCollection(void* set, void* collection);
void KZSetAddObject(void* set, void* object);
void KZSetRemoveObject(void* set, void* object);
void KZSetRemoveAllObjects(void* set);
// A new autoreleased KZMutableArray of the members, walked as a keyed collection.
void* KZSetGetAllObjects(void* set);
// NULL sets hold nothing: equal counts and every member of set found in other.
bool KZSetEqualToSet(void* set, void* other);
bool KZSetIsSubsetOfSet(void* set, void* other);
bool KZSetIsDisjointFromSet(void* set, void* other);
// Adds each object of the collection.
void KZSetUnion(void* set, void* collection);
// Removes each object of the collection.
void KZSetMinus(void* set, void* collection);
// Keeps the members that the other set holds, removes the rest.
void KZSetIntersect(void* set, void* other);

// The default container classes: each getter answers its slot's class, or the built-in default
// (KZArray, KZMutableArray, KZHashTable, the mutable hash table) while the slot is NULL. A setter
// stores any class, NULL restores the default; collections made later use the new class.
KZClass* KZListClass();
KZClass* KZMutableListClass();
KZClass* KZDictionaryClass();
KZClass* KZMutableDictionaryClass();
KZClass* KZSetClass();
KZClass* KZMutableSetClass();
void KZSetDefaultListClass(KZClass* cls);
void KZSetDefaultMutableListClass(KZClass* cls);
void KZSetDefaultDictionaryClass(KZClass* cls);
void KZSetDefaultMutableDictionaryClass(KZClass* cls);
void KZSetDefaultSetClass(KZClass* cls);
void KZSetDefaultMutableSetClass(KZClass* cls);
