// The collection selectors, the default container classes, the Collection and KeyedCollection
// wrappers, and the two descriptions. Lists, dictionaries and sets have their wrappers and
// algorithms in KZList.cpp and KZDictionary.cpp.
#include "runtime/KZCollection.h"

#include "runtime/KZClassQueries.h"
#include "runtime/KZSelector.h"

namespace {

KZLazySelector collectionSelector;
KZLazySelector keyedCollectionSelector;
KZLazySelector listSelector;
KZLazySelector dictionarySelector;
KZLazySelector setSelector;

// The setters' slots; NULL stands for the built-in default.
KZClass* defaultListClass = nullptr;
KZClass* defaultMutableListClass = nullptr;
KZClass* defaultDictionaryClass = nullptr;
KZClass* defaultMutableDictionaryClass = nullptr;
KZClass* defaultSetClass = nullptr;
KZClass* defaultMutableSetClass = nullptr;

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
    return defaultListClass;
}

KZClass* KZMutableListClass() {
    return defaultMutableListClass;
}

KZClass* KZDictionaryClass() {
    return defaultDictionaryClass;
}

KZClass* KZMutableDictionaryClass() {
    return defaultMutableDictionaryClass;
}

KZClass* KZSetClass() {
    return defaultSetClass;
}

KZClass* KZMutableSetClass() {
    return defaultMutableSetClass;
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
