// The array classes: the two replace algorithms every change goes through, the inits, copies and
// the interfaces of both classes. An array over the caller's storage holds no references until
// its first change, which retains the elements and moves them into storage of its own.
#include "runtime/KZArray.h"

#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZCopying.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEgg.h"
#include "runtime/KZInterface.h"
#include "runtime/KZSelector.h"

#include <vector>

namespace {

// Filled by KZGetLazyClass on the first call of KZArrayClass and KZMutableArrayClass respectively.
KZLazyClass arrayClass;
KZLazyClass mutableArrayClass;

// The elements live in a generic array of pointer-sized slots, set up so by arrayInit.
void** elementsOf(KZArray* array) {
    return static_cast<void**>(array->elements.data);
}

int64_t smallerOf(int64_t a, int64_t b) {
    return a < b ? a : b;
}

// The range may end exactly at the count, so {5,0} on five elements is the append point; {4,2}
// fails with "Range 4,2 is outside 0,5".
bool rangeInside(const char* operation, KZRange range, int64_t count) {
    if (range.location >= 0 && range.length >= 0 && range.location + range.length <= count) return true;
    KZError("%s: Range %ld,%ld is outside 0,%ld", operation, static_cast<long>(range.location),
            static_cast<long>(range.length), static_cast<long>(count));
    return false;
}

// The caller's storage held no references; before the first change the array takes one for each
// element and moves them into storage it owns, so that what it later releases it has retained.
void takeOwnership(KZArray* array) {
    if (!KZGenericArrayHasExternalStorage(&array->elements)) return;
    for (int64_t index = 0; index < array->elements.length; index++) {
        KZRetain(elementsOf(array)[index]);
    }
    // The retains come first, so by the time the slots leave the caller's storage each one already
    // holds its reference.
    KZGenericArrayReserve(&array->elements, array->elements.length);
}

// A failed superclass init passes null through without touching the elements.
void* arrayInit(void* object) {
    KZArray* array = static_cast<KZArray*>(KZSuperInit(object, KZObjectClass()));
    if (array != nullptr) KZGenericArrayInit(&array->elements, sizeof(void*));
    return array;
}

void arrayFinalize(void* object) {
    KZArray* array = static_cast<KZArray*>(object);
    // Elements still in the caller's storage were never retained, so only owned storage has
    // references to drop.
    if (!KZGenericArrayHasExternalStorage(&array->elements)) {
        for (int64_t index = 0; index < array->elements.length; index++) {
            KZRelease(elementsOf(array)[index]);
        }
    }
    KZGenericArrayFinalize(&array->elements);
}

KZArray* initArray(void* object) {
    return static_cast<KZArray*>(KZInit(object));
}

// A new array of the class holding the elements, retained.
KZArray* newArrayWithElements(KZClass* cls, KZArray* source) {
    // Goes through KZArrayInitWithCArray, so each element is retained and the new array owns its
    // storage even when the source still uses the caller's.
    return KZArrayInitWithCArray(KZAlloc(cls, 0), elementsOf(source), source->elements.length);
}

// Stores the walked objects, retained, into the zero-filled slots from the location on; a walk
// that meets more objects than it announced stops at the last slot.
struct FillWalk {
    // Points at the first slot of the replaced range.
    void** slots;
    // Index of the next slot to fill.
    int64_t next;
    // The count the collection announced, which bounds the walk.
    int64_t count;
};

int32_t fillSlot(void* object, void* context) {
    FillWalk* walk = static_cast<FillWalk*>(context);
    // Returning 1 stops the walk, so extra objects are neither stored nor retained; if fewer
    // arrive, the remaining slots stay null.
    if (walk->next >= walk->count) return 1;
    walk->slots[walk->next++] = KZRetain(object);
    return 0;
}

void replaceWithCollection(KZArray* array, KZRange range, void* collection) {
    KZCollectionInterface* interface =
        reinterpret_cast<KZCollectionInterface*>(KZGetInterface(collection, KZSelector_Collection()));
    // The collection may be held only by the range it replaces.
    KZRetain(collection);
    takeOwnership(array);
    // Old elements of the range are released before the range is resized, while their slots still
    // exist.
    for (int64_t index = range.location; index < range.location + range.length; index++) {
        KZRelease(elementsOf(array)[index]);
    }
    const int64_t count = interface->getCount(collection);
    // The range becomes count null slots: for [a,b,c], range {1,1} and a collection of x and y, b
    // is released, the slots become [a,_,_,c] and the walk gives [a,x,y,c].
    KZGenericArrayReplaceElements(&array->elements, range, nullptr, count);
    FillWalk walk{elementsOf(array) + range.location, 0, count};
    interface->foreachObject(collection, fillSlot, &walk);
    KZRelease(collection);
}

// The slots: the interfaces' own function types over the array functions.
KZArray* asArray(void* object) {
    return static_cast<KZArray*>(object);
}

// One count slot serves the Collection, List and Set interfaces alike.
int64_t getCountSlot(void* list) {
    return KZArrayGetCount(asArray(list));
}

int32_t foreachObjectSlot(void* list, KZApplierFunction callback, void* context) {
    KZArray* array = asArray(list);
    // The length is read at every step: the callback may change the array.
    for (int64_t index = 0; index < array->elements.length; index++) {
        const int32_t result = callback(elementsOf(array)[index], context);
        // The first nonzero callback result stops the walk and becomes the answer.
        if (result != 0) return result;
    }
    return 0;
}

void* initWithVAObjectsSlot(void* list, va_list arguments) {
    return KZArrayInitWithVAObjects(list, arguments);
}

void* initWithCArraySlot(void* list, void* const* objects, int64_t count) {
    return KZArrayInitWithCArray(list, objects, count);
}

void* initWithCollectionSlot(void* list, void* collection) {
    return KZArrayInitWithCollection(list, collection);
}

void* getObjectAtIndexSlot(void* list, int64_t index) {
    return KZArrayGetObjectAtIndex(asArray(list), index);
}

int64_t getObjectsInRangeSlot(void* list, KZRange range, void** objects) {
    return KZArrayGetObjectsInRange(asArray(list), range, objects);
}

void appendCArraySlot(void* list, void* const* objects, int64_t count) {
    KZArray* array = asArray(list);
    // A zero-length range at the end inserts after the last element.
    INTERNAL_KZArrayReplaceRangeWithCArray(array, KZRange{array->elements.length, 0}, objects, count);
}

void appendCollectionSlot(void* list, void* collection) {
    KZArray* array = asArray(list);
    INTERNAL_KZArrayReplaceRangeWithCollection(array, KZRange{array->elements.length, 0}, collection);
}

void replaceRangeWithCArraySlot(void* list, KZRange range, void* const* objects, int64_t count) {
    INTERNAL_KZArrayReplaceRangeWithCArray(asArray(list), range, objects, count);
}

void replaceRangeWithCollectionSlot(void* list, KZRange range, void* collection) {
    INTERNAL_KZArrayReplaceRangeWithCollection(asArray(list), range, collection);
}

void sortSlot(void* list, KZCompareFunction compare) {
    // Taking ownership first means the sort reorders the array's own storage, not the caller's
    // buffer.
    takeOwnership(asArray(list));
    KZGenericArraySortPointers(&asArray(list)->elements, compare);
}

void reverseSlot(void* list) {
    takeOwnership(asArray(list));
    KZGenericArrayReverse(&asArray(list)->elements);
}

void shuffleSlot(void* list) {
    takeOwnership(asArray(list));
    KZGenericArrayShuffle(&asArray(list)->elements);
}

// An immutable array refuses every change with the report, in each slot's own type.
void immutableAppendCArraySlot(void* list, void* const*, int64_t) {
    KZImmutableObjectAccessError(list);
}

void immutableAppendCollectionSlot(void* list, void*) {
    KZImmutableObjectAccessError(list);
}

void immutableReplaceRangeWithCArraySlot(void* list, KZRange, void* const*, int64_t) {
    KZImmutableObjectAccessError(list);
}

void immutableReplaceRangeWithCollectionSlot(void* list, KZRange, void*) {
    KZImmutableObjectAccessError(list);
}

void immutableSortSlot(void* list, KZCompareFunction) {
    KZImmutableObjectAccessError(list);
}

void immutableChangeSlot(void* list) {
    KZImmutableObjectAccessError(list);
}

// Serves both addObject and removeObject, whose types are the same.
void immutableMemberSlot(void* set, void*) {
    KZImmutableObjectAccessError(set);
}

void* copySlot(void* object) {
    return KZArrayCopy(asArray(object));
}

void* mutableCopySlot(void* object) {
    return KZArrayMutableCopy(asArray(object));
}

void* copyWithOptionsSlot(void* object, uint32_t options) {
    return KZArrayCopyWithOptions(asArray(object), options);
}

template <typename Record>
Record* newInterface(KZSelector* selector) {
    // KZNewInterface answers a plain interface; the record type gives access to the selector's own
    // slots.
    return reinterpret_cast<Record*>(KZNewInterface(selector));
}

template <typename Record>
void install(KZClass* cls, Record* record) {
    KZInterface* interface = reinterpret_cast<KZInterface*>(record);
    KZInstallInterface(cls, interface);
    // Drops the reference from KZNewInterface once the interface is installed on the class.
    KZRelease(interface);
}

// Slots 0 to 5 of the List interface, the same on both classes.
KZListInterface* newListInterface() {
    KZListInterface* list = newInterface<KZListInterface>(KZSelector_List());
    list->initWithVAObjects = initWithVAObjectsSlot;
    list->initWithCArray = initWithCArraySlot;
    list->initWithCollection = initWithCollectionSlot;
    list->getCount = getCountSlot;
    list->getObjectAtIndex = getObjectAtIndexSlot;
    list->getObjectsInRange = getObjectsInRangeSlot;
    return list;
}

// Slots 0 to 4 of the Set interface, the same on both classes.
KZSetInterface* newSetInterface() {
    KZSetInterface* set = newInterface<KZSetInterface>(KZSelector_Set());
    set->initWithVAObjects = KZListInitSetWithVAObjects;
    set->initWithCArray = KZListInitSetWithCArray;
    set->initWithCollection = KZListInitSetWithCollection;
    set->getCount = getCountSlot;
    set->getMember = KZListGetMember;
    return set;
}

int32_t collectElement(void* object, void* context) {
    // Collects without retaining; the replace that follows retains each element as it stores it.
    static_cast<std::vector<void*>*>(context)->push_back(object);
    return 0;
}

// The array is initialised before its elements are read, so that a cycle back to it meets an
// empty array rather than zeroed bytes.
void* initWithEggSlot(void* object, KZEggUnarchiver* unarchiver) {
    KZArray* array = initArray(object);
    if (array == nullptr) return nullptr;
    std::vector<void*> elements;
    KZEggGetCollection(unarchiver, "objects", collectElement, &elements);
    // Inserting at {0,0} fills the empty array through the same retaining path as every other
    // change.
    INTERNAL_KZArrayReplaceRangeWithCArray(array, KZRange{0, 0}, elements.data(),
                                           static_cast<int64_t>(elements.size()));
    return array;
}

void addToEggSlot(void* object, KZEggArchiver* archiver) {
    KZEggAddCollection(archiver, "objects", object);
}

// Every list and set change on this class reports the immutable access error; the mutable class
// installs replacements for Copying, List and Set only.
void installArrayInterfaces(KZClass* cls) {
    KZEggInterface* egg = newInterface<KZEggInterface>(KZSelector_Egg());
    egg->initWithEgg = initWithEggSlot;
    egg->addToEgg = addToEggSlot;
    install(cls, egg);

    KZComparisonInterface* comparison = newInterface<KZComparisonInterface>(KZSelector_Comparison());
    comparison->equal = KZListEqual;
    comparison->compare = KZListCompare;
    comparison->hash = KZPointerHash;
    install(cls, comparison);

    KZCopyingInterface* copying = newInterface<KZCopyingInterface>(KZSelector_Copying());
    // Copying an immutable array answers the same array with one more reference instead of a new
    // object.
    copying->copy = KZRetain;
    copying->mutableCopy = mutableCopySlot;
    copying->copyWithOptions = copyWithOptionsSlot;
    install(cls, copying);

    // The size in bytes stays the inherited default.
    KZDescriptionInterface* description = newInterface<KZDescriptionInterface>(KZSelector_Description());
    description->getDescription = KZCollectionGetDescription;
    install(cls, description);

    KZCollectionInterface* collection = newInterface<KZCollectionInterface>(KZSelector_Collection());
    collection->getCount = getCountSlot;
    collection->containsObject = KZListContainsObject;
    collection->foreachObject = foreachObjectSlot;
    install(cls, collection);

    KZListInterface* list = newListInterface();
    list->appendCArray = immutableAppendCArraySlot;
    list->appendCollection = immutableAppendCollectionSlot;
    list->replaceRangeWithCArray = immutableReplaceRangeWithCArraySlot;
    list->replaceRangeWithCollection = immutableReplaceRangeWithCollectionSlot;
    list->sort = immutableSortSlot;
    list->reverse = immutableChangeSlot;
    list->shuffle = immutableChangeSlot;
    install(cls, list);

    KZSetInterface* set = newSetInterface();
    set->addObject = immutableMemberSlot;
    set->removeObject = immutableMemberSlot;
    set->removeAllObjects = immutableChangeSlot;
    install(cls, set);
}

void installMutableArrayInterfaces(KZClass* cls) {
    KZCopyingInterface* copying = newInterface<KZCopyingInterface>(KZSelector_Copying());
    // A mutable array cannot share itself, so its copy builds a new array of the source's class.
    copying->copy = copySlot;
    copying->mutableCopy = mutableCopySlot;
    copying->copyWithOptions = copyWithOptionsSlot;
    install(cls, copying);

    KZListInterface* list = newListInterface();
    list->appendCArray = appendCArraySlot;
    list->appendCollection = appendCollectionSlot;
    list->replaceRangeWithCArray = replaceRangeWithCArraySlot;
    list->replaceRangeWithCollection = replaceRangeWithCollectionSlot;
    list->sort = sortSlot;
    list->reverse = reverseSlot;
    list->shuffle = shuffleSlot;
    install(cls, list);

    KZSetInterface* set = newSetInterface();
    set->addObject = KZListAddObjectToSet;
    set->removeObject = KZListRemoveObject;
    set->removeAllObjects = KZListRemoveAllObjects;
    install(cls, set);
}

} // namespace

KZClass* KZArrayClass() {
    // The base class: the object's size, the immutable flag, and the init and finalize that manage
    // the elements.
    static const KZClassDefinition definition{
        "KZArray", KZObjectClass, sizeof(KZArray),       KZClassImmutable,
        arrayInit, arrayFinalize, installArrayInterfaces};
    return KZGetLazyClass(&arrayClass, definition);
}

KZClass* KZMutableArrayClass() {
    // Adds no size, flags, init or finalize of its own: a mutable array is laid out and freed like
    // a KZArray.
    static const KZClassDefinition definition{
        "KZMutableArray", KZArrayClass, 0, 0, nullptr, nullptr, installMutableArrayInterfaces};
    return KZGetLazyClass(&mutableArrayClass, definition);
}

int64_t KZArrayGetCount(KZArray* array) {
    // A null array counts as empty.
    return array != nullptr ? array->elements.length : 0;
}

void* KZArrayGetObjectAtIndex(KZArray* array, int64_t index) {
    if (array == nullptr) return nullptr;
    // A null array answers null silently; an index outside 0 to count-1 reports the error and
    // answers null.
    if (index < 0 || index >= array->elements.length) {
        KZIndexOutsideError("INTERNAL_KZArrayGetObjectAtIndex", index, array->elements.length);
        return nullptr;
    }
    return elementsOf(array)[index];
}

int64_t KZArrayGetObjectsInRange(KZArray* array, KZRange range, void** objects) {
    if (array == nullptr) return 0;
    if (!rangeInside("INTERNAL_KZArrayGetObjectsInRange", range, array->elements.length)) return 0;
    // The caller's buffer must have room for range.length pointers; they are copied without being
    // retained.
    for (int64_t index = 0; index < range.length; index++) {
        objects[index] = elementsOf(array)[range.location + index];
    }
    return range.length;
}

KZArray* KZArrayInitWithCArray(void* object, void* const* objects, int64_t count) {
    KZArray* array = initArray(object);
    // Each element is retained as it is stored, so the caller keeps its own references.
    if (array != nullptr) INTERNAL_KZArrayReplaceRangeWithCArray(array, KZRange{0, 0}, objects, count);
    return array;
}

KZArray* KZArrayInitWithCArrayNoCopy(void* object, void* const* objects, int64_t count) {
    KZArray* array = initArray(object);
    if (array != nullptr) {
        // Nothing is retained or copied: the caller's buffer must stay valid until the array's
        // first change or its end.
        KZGenericArrayInitWithExternalStorage(&array->elements, const_cast<void**>(objects), sizeof(void*),
                                              count);
    }
    return array;
}

KZArray* KZArrayInitWithCollection(void* object, void* collection) {
    KZArray* array = initArray(object);
    if (array != nullptr) INTERNAL_KZArrayReplaceRangeWithCollection(array, KZRange{0, 0}, collection);
    return array;
}

KZArray* KZArrayInitWithVAObjects(void* object, va_list arguments) {
    KZArray* array = initArray(object);
    if (array == nullptr) return nullptr;
    // The list ends at the first NULL argument, so NULL can never be an element.
    for (void* element = va_arg(arguments, void*); element != nullptr; element = va_arg(arguments, void*)) {
        KZRetain(element);
        KZGenericArrayAppendElements(&array->elements, &element, 1);
    }
    return array;
}

KZArray* KZArrayCopy(KZArray* array) {
    if (array == nullptr) return nullptr;
    // The copy keeps the source's class: a mutable array copies to a mutable array.
    return newArrayWithElements(KZGetClass(array), array);
}

KZArray* KZArrayMutableCopy(KZArray* array) {
    if (array == nullptr) return nullptr;
    return newArrayWithElements(KZMutableArrayClass(), array);
}

KZArray* KZArrayCopyWithOptions(KZArray* array, uint32_t options) {
    if (array == nullptr) return nullptr;
    // Bit 1 of the options selects the mutable class; the same options are passed down to each
    // element's copy.
    KZArray* copy = initArray(KZAlloc((options & 1) != 0 ? KZMutableArrayClass() : KZArrayClass(), 0));
    if (copy == nullptr) return nullptr;
    // Reserving the full length first avoids regrowing while the copies are appended one by one.
    KZGenericArrayReserve(&copy->elements, array->elements.length);
    for (int64_t index = 0; index < array->elements.length; index++) {
        // The copy's own reference is the one the new array keeps.
        void* element = KZCopyWithOptions(elementsOf(array)[index], options);
        KZGenericArrayAppendElements(&copy->elements, &element, 1);
    }
    return copy;
}

void KZArrayAppendObject(KZArray* array, void* object) {
    // Null arrays and arrays outside the mutable class are ignored, so an immutable array is never
    // changed through these public functions.
    if (array == nullptr || !KZ_CHECK_KIND_OF_CLASS(array, KZMutableArrayClass())) return;
    // The single object is passed as a one-element C array.
    INTERNAL_KZArrayReplaceRangeWithCArray(array, KZRange{array->elements.length, 0}, &object, 1);
}

void KZArrayAppendCArray(KZArray* array, void* const* objects, int64_t count) {
    if (array == nullptr || !KZ_CHECK_KIND_OF_CLASS(array, KZMutableArrayClass())) return;
    INTERNAL_KZArrayReplaceRangeWithCArray(array, KZRange{array->elements.length, 0}, objects, count);
}

void KZArrayAppendCollection(KZArray* array, void* collection) {
    if (array == nullptr || !KZ_CHECK_KIND_OF_CLASS(array, KZMutableArrayClass())) return;
    INTERNAL_KZArrayReplaceRangeWithCollection(array, KZRange{array->elements.length, 0}, collection);
}

void KZArrayReplaceRangeWithCArray(KZArray* array, KZRange range, void* const* objects, int64_t count) {
    if (array == nullptr || !KZ_CHECK_KIND_OF_CLASS(array, KZMutableArrayClass())) return;
    INTERNAL_KZArrayReplaceRangeWithCArray(array, range, objects, count);
}

void KZArrayReplaceRangeWithCollection(KZArray* array, KZRange range, void* collection) {
    if (array == nullptr || !KZ_CHECK_KIND_OF_CLASS(array, KZMutableArrayClass())) return;
    INTERNAL_KZArrayReplaceRangeWithCollection(array, range, collection);
}

void KZArrayReserve(KZArray* array, int64_t capacity) {
    if (array == nullptr || !KZ_CHECK_KIND_OF_CLASS(array, KZMutableArrayClass())) return;
    // Ownership is taken first so the new capacity belongs to storage the array owns.
    takeOwnership(array);
    KZGenericArrayReserve(&array->elements, capacity);
}

void KZArrayReverse(KZArray* array) {
    if (array == nullptr || !KZ_CHECK_KIND_OF_CLASS(array, KZMutableArrayClass())) return;
    takeOwnership(array);
    KZGenericArrayReverse(&array->elements);
}

void KZArrayShuffle(KZArray* array) {
    if (array == nullptr || !KZ_CHECK_KIND_OF_CLASS(array, KZMutableArrayClass())) return;
    takeOwnership(array);
    KZGenericArrayShuffle(&array->elements);
}

void KZArraySort(KZArray* array, KZCompareFunction compare) {
    if (array == nullptr || !KZ_CHECK_KIND_OF_CLASS(array, KZMutableArrayClass())) return;
    takeOwnership(array);
    KZGenericArraySortPointers(&array->elements, compare);
}

void INTERNAL_KZArrayReplaceRangeWithCArray(KZArray* array, KZRange range, void* const* objects,
                                            int64_t count) {
    if (array == nullptr || !rangeInside(__func__, range, array->elements.length)) return;
    // A null source is treated as empty, which turns the call into removing the range.
    if (objects == nullptr) count = 0;
    takeOwnership(array);
    // Retain before release, so that storing an element over itself keeps it alive.
    const int64_t overwritten = smallerOf(count, range.length);
    for (int64_t index = 0; index < overwritten; index++) {
        void** slot = elementsOf(array) + range.location + index;
        void* old = *slot;
        *slot = KZRetain(objects[index]);
        KZRelease(old);
    }
    if (count > range.length) {
        for (int64_t index = overwritten; index < count; index++) {
            // The extra objects are retained before their pointers are copied into the new slots.
            KZRetain(objects[index]);
        }
        KZGenericArrayReplaceElements(&array->elements, KZRange{range.location + overwritten, 0},
                                      objects + overwritten, count - overwritten);
    } else if (count < range.length) {
        // The surplus slots of the range are released before they are removed.
        for (int64_t index = range.location + count; index < range.location + range.length; index++) {
            KZRelease(elementsOf(array)[index]);
        }
        KZGenericArrayReplaceElements(&array->elements, KZRange{range.location + count, range.length - count},
                                      nullptr, 0);
    }
}

void INTERNAL_KZArrayReplaceRangeWithCollection(KZArray* array, KZRange range, void* collection) {
    if (array == nullptr) return;
    // A null collection removes the range through the C-array path, which also checks the range.
    if (collection == nullptr) {
        INTERNAL_KZArrayReplaceRangeWithCArray(array, range, nullptr, 0);
        return;
    }
    // The range is checked before any copy is made, so a bad range leaves the array and its
    // elements untouched.
    if (!rangeInside(__func__, range, array->elements.length)) return;
    if (collection != array) {
        replaceWithCollection(array, range, collection);
        return;
    }
    // Walking the array while its range is replaced would read the fresh slots: read a copy.
    KZArray* copy = newArrayWithElements(KZArrayClass(), array);
    replaceWithCollection(array, range, copy);
    KZRelease(copy);
}
