// The collection selectors, the default container classes, the Collection and KeyedCollection
// wrappers, and the two descriptions. Lists, dictionaries and sets have their wrappers and
// algorithms in KZList.cpp, KZDictionary.cpp and KZSet.cpp.
#include "runtime/KZCollection.h"

#include "runtime/KZArray.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZHashTable.h"
#include "runtime/KZObject.h"
#include "runtime/KZPair.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"
#include "runtime/KZStringFormat.h"
#include "runtime/KZThreadContext.h"

#include <algorithm>
#include <vector>

namespace {

// Selector getters' state, zero-initialised; each selector is made on the first call of its getter
// below.
KZLazySelector collectionSelector;
KZLazySelector keyedCollectionSelector;
KZLazySelector listSelector;
KZLazySelector dictionarySelector;
KZLazySelector setSelector;

// The setters' slots; NULL stands for the built-in default.
KZClass* defaultListClass = nullptr;
// Plain globals read on every getter call, so a setter takes effect from the next getter call, and
// setting NULL restores the built-in default.
KZClass* defaultMutableListClass = nullptr;
KZClass* defaultDictionaryClass = nullptr;
KZClass* defaultMutableDictionaryClass = nullptr;
KZClass* defaultSetClass = nullptr;
KZClass* defaultMutableSetClass = nullptr;

// The lookup result is used without a NULL test, so every public wrapper rejects a NULL collection
// before calling this.
KZCollectionInterface* collectionInterface(void* collection) {
    return reinterpret_cast<KZCollectionInterface*>(KZGetInterface(collection, KZSelector_Collection()));
}

KZKeyedCollectionInterface* keyedCollectionInterface(void* collection) {
    return reinterpret_cast<KZKeyedCollectionInterface*>(
        KZGetInterface(collection, KZSelector_KeyedCollection()));
}

// Stops a walk at its first element and keeps it.
int32_t keepFirst(void* element, void* context) {
    *static_cast<void**>(context) = element;
    return 1;
}

// A description being written: the separator before each item depends on whether one came before.
struct DescriptionWalk {
    KZString* text;
    bool first;
};

// Example: items a, b, c get "\n    a", ",\n    b", ",\n    c", so each item sits on its own
// indented line and no separator follows the last.
const char* nextSeparator(DescriptionWalk* walk) {
    const char* separator = walk->first ? "\n    " : ",\n    ";
    walk->first = false;
    return separator;
}

// Strings are quoted, with nothing inside escaped; anything else (NULL too) is its description.
void appendItem(KZString* text, const char* prefix, void* object) {
    // NULL is never quoted, so a NULL element is written by %@ like any other non-string.
    const bool quoted = object != nullptr && KZIsKindOfClass(object, KZStringClass());
    KZStringAppendFormat(text, quoted ? "%s\"%@\"" : "%s%@", prefix, object);
}

// Answers 0 so the walk goes on through every element; describeEntry does the same.
int32_t describeObject(void* object, void* context) {
    DescriptionWalk* walk = static_cast<DescriptionWalk*>(context);
    appendItem(walk->text, nextSeparator(walk), object);
    return 0;
}

// An entry is written as key = object on one line, each side quoted when it is a string.
int32_t describeEntry(void* key, void* object, void* context) {
    DescriptionWalk* walk = static_cast<DescriptionWalk*>(context);
    appendItem(walk->text, nextSeparator(walk), key);
    appendItem(walk->text, " = ", object);
    return 0;
}

// A new autoreleased mutable string holding the header line of a description.
// The collections whose descriptions this thread is writing. A collection that contains itself,
// directly or through others, is named by its class where it recurs, so the text stays finite.
thread_local std::vector<void*> collectionsBeingDescribed;

class DescribingCollection {
public:
    // Pushed on construction and popped on destruction in strict stack order, so the entry goes
    // away on every return path of the description.
    explicit DescribingCollection(void* collection) { collectionsBeingDescribed.push_back(collection); }
    ~DescribingCollection() { collectionsBeingDescribed.pop_back(); }
    DescribingCollection(const DescribingCollection&) = delete;
    DescribingCollection& operator=(const DescribingCollection&) = delete;
};

// A linear search, so its cost grows with the nesting depth of descriptions in progress on this
// thread.
bool isBeingDescribed(void* collection) {
    return std::find(collectionsBeingDescribed.begin(), collectionsBeingDescribed.end(), collection) !=
           collectionsBeingDescribed.end();
}

KZString* newDescription(void* collection, int64_t count) {
    KZString* text = KZStringInitWithCapacity(KZAlloc(KZMutableStringClass(), 0), 0);
    // The count is taken before the walk, and the header reads "<class name>, <count> objects =
    // (".
    KZStringAppendFormat(text, "%@, %ld objects = (", KZGetClassName(collection), static_cast<long>(count));
    return static_cast<KZString*>(KZAutorelease(text));
}

int32_t appendPair(void* key, void* object, void* context) {
    // KZPairInit's +1 is given up once the pair has been appended to the list.
    KZPair* pair = KZPairInit(KZAlloc(KZPairClass(), 0), key, object);
    KZListAppendObject(context, pair);
    KZRelease(pair);
    return 0;
}

} // namespace

// The five collection selectors take fixed neighbouring cache lines so that a class's lookups of
// them never evict each other.
KZSelector* KZSelector_Collection() {
    static const KZSelectorDefinition definition{"Collection", sizeof(KZCollectionInterface), nullptr, 4};
    return KZGetLazySelector(&collectionSelector, definition);
}

KZSelector* KZSelector_KeyedCollection() {
    static const KZSelectorDefinition definition{"KeyedCollection", sizeof(KZKeyedCollectionInterface),
                                                 nullptr, 5};
    return KZGetLazySelector(&keyedCollectionSelector, definition);
}

KZSelector* KZSelector_List() {
    static const KZSelectorDefinition definition{"List", sizeof(KZListInterface), nullptr, 6};
    return KZGetLazySelector(&listSelector, definition);
}

KZSelector* KZSelector_Dictionary() {
    static const KZSelectorDefinition definition{"Dictionary", sizeof(KZDictionaryInterface), nullptr, 7};
    return KZGetLazySelector(&dictionarySelector, definition);
}

KZSelector* KZSelector_Set() {
    static const KZSelectorDefinition definition{"Set", sizeof(KZSetInterface), nullptr, 8};
    return KZGetLazySelector(&setSelector, definition);
}

KZClass* KZListClass() {
    // Each getter answers the class last set, else the array or hash table class; sets and
    // dictionaries share the hash table classes as defaults.
    return defaultListClass != nullptr ? defaultListClass : KZArrayClass();
}

KZClass* KZMutableListClass() {
    return defaultMutableListClass != nullptr ? defaultMutableListClass : KZMutableArrayClass();
}

KZClass* KZDictionaryClass() {
    return defaultDictionaryClass != nullptr ? defaultDictionaryClass : KZHashTableClass();
}

KZClass* KZMutableDictionaryClass() {
    return defaultMutableDictionaryClass != nullptr ? defaultMutableDictionaryClass
                                                    : KZMutableHashTableClass();
}

KZClass* KZSetClass() {
    return defaultSetClass != nullptr ? defaultSetClass : KZHashTableClass();
}

KZClass* KZMutableSetClass() {
    return defaultMutableSetClass != nullptr ? defaultMutableSetClass : KZMutableHashTableClass();
}

void KZSetDefaultListClass(KZClass* cls) {
    defaultListClass = cls;
}

void KZSetDefaultMutableListClass(KZClass* cls) {
    defaultMutableListClass = cls;
}

void KZSetDefaultDictionaryClass(KZClass* cls) {
    defaultDictionaryClass = cls;
}

void KZSetDefaultMutableDictionaryClass(KZClass* cls) {
    defaultMutableDictionaryClass = cls;
}

void KZSetDefaultSetClass(KZClass* cls) {
    defaultSetClass = cls;
}

void KZSetDefaultMutableSetClass(KZClass* cls) {
    defaultMutableSetClass = cls;
}

int64_t KZGetCount(void* collection) {
    // A NULL collection counts as empty: count 0, contains nothing, and its walks answer 0 without
    // calling back; the keyed wrappers below do the same.
    if (collection == nullptr) return 0;
    return collectionInterface(collection)->getCount(collection);
}

bool KZContainsObject(void* collection, void* object) {
    if (collection == nullptr) return false;
    return collectionInterface(collection)->containsObject(collection, object);
}

int32_t KZForeachObject(void* collection, KZApplierFunction callback, void* context) {
    if (collection == nullptr) return 0;
    return collectionInterface(collection)->foreachObject(collection, callback, context);
}

void* KZGetAnyObject(void* collection) {
    // Stays NULL when the collection is NULL or empty, so an empty collection also answers NULL.
    void* found = nullptr;
    KZForeachObject(collection, keepFirst, &found);
    return found;
}

bool KZContainsKey(void* collection, void* key) {
    if (collection == nullptr) return false;
    return keyedCollectionInterface(collection)->containsKey(collection, key);
}

int32_t KZForeachKey(void* collection, KZApplierFunction callback, void* context) {
    if (collection == nullptr) return 0;
    return keyedCollectionInterface(collection)->foreachKey(collection, callback, context);
}

int32_t KZForeachKeyAndObject(void* collection, KZKeyedApplierFunction callback, void* context) {
    if (collection == nullptr) return 0;
    return keyedCollectionInterface(collection)->foreachKeyAndObject(collection, callback, context);
}

void* KZGetAnyKey(void* collection) {
    void* found = nullptr;
    KZForeachKey(collection, keepFirst, &found);
    return found;
}

KZString* KZCollectionGetDescription(void* collection) {
    if (collection == nullptr) return nullptr;
    KZCollectionInterface* interface = collectionInterface(collection);
    // A collection already being described on this thread is written as its class name only: a
    // list containing itself describes as its header, then its class name as the one item, then
    // ")".
    if (isBeingDescribed(collection)) return KZGetClassName(collection);
    // The guard lives until the function returns, so the element descriptions made during the walk
    // below see this collection on the stack.
    const DescribingCollection describing(collection);
    DescriptionWalk walk{newDescription(collection, interface->getCount(collection)), true};
    interface->foreachObject(collection, describeObject, &walk);
    // The newline puts ")" at the start of its own line after the last indented item.
    KZStringAppendFormat(walk.text, "\n)");
    // The text was autoreleased by newDescription, so the caller does not own it.
    return walk.text;
}

KZString* KZKeyedCollectionGetDescription(void* collection) {
    if (collection == nullptr) return nullptr;
    KZKeyedCollectionInterface* interface = keyedCollectionInterface(collection);
    if (isBeingDescribed(collection)) return KZGetClassName(collection);
    const DescribingCollection describing(collection);
    DescriptionWalk walk{newDescription(collection, interface->getCount(collection)), true};
    interface->foreachKeyAndObject(collection, describeEntry, &walk);
    KZStringAppendFormat(walk.text, "\n)");
    return walk.text;
}

void* KZKeyedCollectionGetSortedKeys(void* collection, KZCompareFunction compare) {
    // The list is autoreleased; its elements are the key and object pairs appended below, not bare
    // keys, so compare receives pairs.
    void* list = KZAutorelease(KZInit(KZAlloc(KZMutableListClass(), 0)));
    // A NULL collection walks nothing, leaving an empty list.
    KZForeachKeyAndObject(collection, appendPair, list);
    KZListSort(list, compare);
    return list;
}
