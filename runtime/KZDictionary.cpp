// The Dictionary wrappers and the dictionary algorithms written once on the interfaces: key and
// object listings, typed getters and setters through numbers, merging, equality and subset.
#include "runtime/KZCollection.h"

#include "runtime/KZArray.h"
#include "runtime/KZComparison.h"
#include "runtime/KZConversion.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZThreadContext.h"

namespace {

// Looks the interface up without a query, so it is used only on a non-NULL object taken to be a
// dictionary; the comparisons, which accept any object, go through queryDictionaryInterface
// instead.
KZDictionaryInterface* dictionaryInterface(void* dictionary) {
    return reinterpret_cast<KZDictionaryInterface*>(KZGetInterface(dictionary, KZSelector_Dictionary()));
}

// The comparisons accept any object on either side; NULL when it is no dictionary.
KZDictionaryInterface* queryDictionaryInterface(void* dictionary) {
    KZInterface* interface = nullptr;
    if (dictionary == nullptr || !KZQueryInterface(dictionary, KZSelector_Dictionary(), &interface))
        return nullptr;
    return reinterpret_cast<KZDictionaryInterface*>(interface);
}

// The listings hand this array back autoreleased, so their callers do not own it; an empty
// dictionary gives an empty array.
void* newAutoreleasedMutableArray() {
    return KZAutorelease(KZInit(KZAlloc(KZMutableArrayClass(), 0)));
}

// Each walk callback answers 0, so the walk goes on over every entry and appends in walk order to
// the list passed as context.
int32_t appendKey(void* key, void*, void* context) {
    KZListAppendObject(context, key);
    return 0;
}

int32_t appendObject(void*, void* object, void* context) {
    KZListAppendObject(context, object);
    return 0;
}

// Identity, not equality: answers 1 for an entry whose object is the very pointer given as
// context, and KZDictionaryContainsObject reads a nonzero walk result as found.
int32_t isSameObject(void*, void* object, void* context) {
    return object == context ? 1 : 0;
}

// Carries the target, its interface looked up once for the whole walk, and the policy into
// insertEntry.
struct InsertWalk {
    void* dictionary;
    KZDictionaryInterface* interface;
    KZInsertPolicy policy;
};

// Each entry of the walked dictionary is inserted into the target under the walk's policy.
int32_t insertEntry(void* key, void* object, void* context) {
    InsertWalk* walk = static_cast<InsertWalk*>(context);
    walk->interface->insertObject(walk->dictionary, key, object, walk->policy);
    return 0;
}

// The other dictionary of a comparison; a NULL interface stands for one that holds nothing.
struct MatchWalk {
    void* other;
    KZDictionaryInterface* interface;
};

// Answers 1 when the other has no equal object under the key; a missing key or a non-dictionary
// other gives NULL here, and KZEqual of the entry's object with NULL decides.
int32_t mismatches(void* key, void* object, void* context) {
    MatchWalk* walk = static_cast<MatchWalk*>(context);
    void* otherObject = walk->interface != nullptr ? walk->interface->getObject(walk->other, key) : nullptr;
    return KZEqual(object, otherObject) ? 0 : 1;
}

// Every entry of the dictionary is matched by an equal object under its key in the other.
bool entriesMatch(void* dictionary, void* other, KZDictionaryInterface* otherInterface) {
    // A walk result of 0 means no entry mismatched: {a:1,b:2} against {a:1,b:2,c:3} gives true,
    // since extra keys in the other are never visited.
    MatchWalk walk{other, otherInterface};
    return KZForeachKeyAndObject(dictionary, mismatches, &walk) == 0;
}

// The new number is autoreleased before insertion, so this function keeps no reference of its own
// to it.
void setNumber(void* dictionary, void* key, KZNumber* number) {
    KZDictionarySetObject(dictionary, key, KZAutorelease(number));
}

} // namespace

int64_t KZDictionaryGetCount(void* dictionary) {
    if (dictionary == nullptr) return 0;
    return dictionaryInterface(dictionary)->getCount(dictionary);
}

void* KZDictionaryGetObject(void* dictionary, void* key) {
    if (dictionary == nullptr) return nullptr;
    return dictionaryInterface(dictionary)->getObject(dictionary, key);
}

// Presence is read as a non-NULL object under the key.
bool KZDictionaryContainsKey(void* dictionary, void* key) {
    return KZDictionaryGetObject(dictionary, key) != nullptr;
}

bool KZDictionaryContainsObject(void* dictionary, void* object) {
    return KZForeachKeyAndObject(dictionary, isSameObject, object) != 0;
}

void* KZDictionaryGetAllKeys(void* dictionary) {
    void* keys = newAutoreleasedMutableArray();
    KZForeachKeyAndObject(dictionary, appendKey, keys);
    return keys;
}

void* KZDictionaryGetAllObjects(void* dictionary) {
    void* objects = newAutoreleasedMutableArray();
    KZForeachKeyAndObject(dictionary, appendObject, objects);
    return objects;
}

// The default is answered only when no object is under the key; any other object goes through
// KZGetInt32's conversion, as in the three getters below.
int32_t KZDictionaryGetInt32(void* dictionary, void* key, int32_t defaultValue) {
    void* object = KZDictionaryGetObject(dictionary, key);
    return object != nullptr ? KZGetInt32(object) : defaultValue;
}

int64_t KZDictionaryGetInt64(void* dictionary, void* key, int64_t defaultValue) {
    void* object = KZDictionaryGetObject(dictionary, key);
    return object != nullptr ? KZGetInt64(object) : defaultValue;
}

float KZDictionaryGetFloat(void* dictionary, void* key, float defaultValue) {
    void* object = KZDictionaryGetObject(dictionary, key);
    return object != nullptr ? KZGetFloat(object) : defaultValue;
}

double KZDictionaryGetDouble(void* dictionary, void* key, double defaultValue) {
    void* object = KZDictionaryGetObject(dictionary, key);
    return object != nullptr ? KZGetDouble(object) : defaultValue;
}

// The variadic keys and objects are forwarded as one va_list, and the interface's init reads them
// and answers the result.
void* KZDictionaryInitWithKeysAndObjects(void* dictionary, ...) {
    if (dictionary == nullptr) return nullptr;
    va_list arguments;
    va_start(arguments, dictionary);
    void* result = dictionaryInterface(dictionary)->initWithVAKeysAndObjects(dictionary, arguments);
    va_end(arguments);
    return result;
}

void* KZDictionaryInitWithDictionary(void* dictionary, void* other) {
    if (dictionary == nullptr) return nullptr;
    return dictionaryInterface(dictionary)->initWithDictionary(dictionary, other);
}

// Set, Replace and Add below differ only in the policy they pass here.
void KZDictionaryInsertObject(void* dictionary, void* key, void* object, KZInsertPolicy policy) {
    if (dictionary == nullptr) return;
    dictionaryInterface(dictionary)->insertObject(dictionary, key, object, policy);
}

void KZDictionarySetObject(void* dictionary, void* key, void* object) {
    KZDictionaryInsertObject(dictionary, key, object, KZInsertAlways);
}

void KZDictionaryReplaceObject(void* dictionary, void* key, void* object) {
    KZDictionaryInsertObject(dictionary, key, object, KZInsertIfFound);
}

void KZDictionaryAddObject(void* dictionary, void* key, void* object) {
    KZDictionaryInsertObject(dictionary, key, object, KZInsertIfNotFound);
}

void KZDictionarySetInt32(void* dictionary, void* key, int32_t value) {
    setNumber(dictionary, key, KZNewNumberWithInt32(value));
}

void KZDictionarySetInt64(void* dictionary, void* key, int64_t value) {
    setNumber(dictionary, key, KZNewNumberWithInt64(value));
}

void KZDictionarySetFloat(void* dictionary, void* key, float value) {
    setNumber(dictionary, key, KZNewNumberWithFloat(value));
}

void KZDictionarySetDouble(void* dictionary, void* key, double value) {
    setNumber(dictionary, key, KZNewNumberWithDouble(value));
}

// The other dictionary's entries are inserted one at a time under the one policy.
void KZDictionaryInsertDictionary(void* dictionary, void* other, KZInsertPolicy policy) {
    if (dictionary == nullptr) return;
    InsertWalk walk{dictionary, dictionaryInterface(dictionary), policy};
    KZForeachKeyAndObject(other, insertEntry, &walk);
}

void KZDictionaryRemoveObject(void* dictionary, void* key) {
    if (dictionary == nullptr) return;
    dictionaryInterface(dictionary)->removeObject(dictionary, key);
}

void KZDictionaryRemoveAllObjects(void* dictionary) {
    if (dictionary == nullptr) return;
    dictionaryInterface(dictionary)->removeAllObjects(dictionary);
}

// The count check makes the one-way entry walk enough: with equal counts and every entry of a
// matched in b, b holds nothing extra, while {a:1} against {a:1,b:2} fails at 1 against 2 without
// a walk. A NULL first argument or a second that is no dictionary gives false.
bool KZDictionaryEqual(const void* dictionary, const void* other) {
    void* a = const_cast<void*>(dictionary);
    void* b = const_cast<void*>(other);
    if (a == nullptr) return false;
    KZDictionaryInterface* otherInterface = queryDictionaryInterface(b);
    if (otherInterface == nullptr) return false;
    if (dictionaryInterface(a)->getCount(a) != otherInterface->getCount(b)) return false;
    return entriesMatch(a, b, otherInterface);
}

// Only the first argument must be a dictionary; a non-dictionary other passes a NULL interface, so
// every entry mismatches, yet an empty dictionary still gives true because the walk visits
// nothing.
bool KZDictionaryIsSubset(void* dictionary, void* other) {
    if (queryDictionaryInterface(dictionary) == nullptr) return false;
    return entriesMatch(dictionary, other, queryDictionaryInterface(other));
}
