// The List wrappers and the list algorithms written once on the List interface: searches by
// KZEqual, equality and order of two lists, removal of equal elements, and the set-style inits
// that collapse equal objects through a temporary set.
#include "runtime/KZCollection.h"

#include "runtime/KZComparison.h"
#include "runtime/KZObject.h"

namespace {

// Looks up the List interface without asking first, so it is used only on an object already
// checked for NULL and taken to be a list; queryListInterface is the asking form for objects that
// may be anything.
KZListInterface* listInterface(void* list) {
    return reinterpret_cast<KZListInterface*>(KZGetInterface(list, KZSelector_List()));
}

// The other side of a comparison may be any object; NULL when it is no list.
KZListInterface* queryListInterface(void* list) {
    KZInterface* interface = nullptr;
    if (list == nullptr || !KZQueryInterface(list, KZSelector_List(), &interface)) return nullptr;
    return reinterpret_cast<KZListInterface*>(interface);
}

// Insert, set and both removals all reduce to this one slot: inserting at i replaces the empty
// range {i, 0} with one object, setting replaces {i, 1} with one object, and removing replaces {i,
// 1} or a wider range with no objects.
void replaceRange(void* list, KZRange range, void* const* objects, int64_t count) {
    if (list == nullptr) return;
    listInterface(list)->replaceRangeWithCArray(list, range, objects, count);
}

// Inits the list from a temporary set of the current set class made from the objects, so that
// equal objects collapse to the first one the set keeps.
void* initThroughSet(void* list, void* set) {
    // The list receives the objects in the order the set yields them, not the order they were
    // given. The set's own reference is dropped once the list init has read it.
    list = KZListInitWithCollection(list, set);
    KZRelease(set);
    return list;
}

} // namespace

int64_t KZListGetCount(void* list) {
    if (list == nullptr) return 0;
    return listInterface(list)->getCount(list);
}

void* KZListGetObjectAtIndex(void* list, int64_t index) {
    if (list == nullptr) return nullptr;
    return listInterface(list)->getObjectAtIndex(list, index);
}

int64_t KZListGetObjectsInRange(void* list, KZRange range, void** objects) {
    if (list == nullptr) return 0;
    return listInterface(list)->getObjectsInRange(list, range, objects);
}

void* KZListGetFirstObject(void* list) {
    if (list == nullptr) return nullptr;
    KZListInterface* interface = listInterface(list);
    // The count check keeps an empty list from reaching getObjectAtIndex with index 0, which an
    // implementation such as the linked list reports as out of range.
    return interface->getCount(list) > 0 ? interface->getObjectAtIndex(list, 0) : nullptr;
}

void* KZListGetLastObject(void* list) {
    if (list == nullptr) return nullptr;
    KZListInterface* interface = listInterface(list);
    const int64_t count = interface->getCount(list);
    // On an empty list count - 1 would be -1, so the count is tested before any index is formed.
    return count > 0 ? interface->getObjectAtIndex(list, count - 1) : nullptr;
}

// Linear scan that compares with the argument as KZEqual's first operand. Sequential indexes stay
// cheap on a linked list, because each access starts from the cursor the previous one left behind.
int64_t KZListGetFirstIndexOfObject(void* list, void* object) {
    if (list == nullptr) return -1;
    KZListInterface* interface = listInterface(list);
    const int64_t count = interface->getCount(list);
    for (int64_t index = 0; index < count; index++) {
        if (KZEqual(object, interface->getObjectAtIndex(list, index))) return index;
    }
    return -1;
}

int64_t KZListGetLastIndexOfObject(void* list, void* object) {
    if (list == nullptr) return -1;
    KZListInterface* interface = listInterface(list);
    // Walks from count - 1 down to 0; on an empty list the start is -1 and the loop never runs.
    for (int64_t index = interface->getCount(list) - 1; index >= 0; index--) {
        if (KZEqual(object, interface->getObjectAtIndex(list, index))) return index;
    }
    return -1;
}

int64_t KZListGetCountOfObject(void* list, void* object) {
    if (list == nullptr) return 0;
    KZListInterface* interface = listInterface(list);
    const int64_t count = interface->getCount(list);
    int64_t matches = 0;
    for (int64_t index = 0; index < count; index++) {
        if (KZEqual(object, interface->getObjectAtIndex(list, index))) matches++;
    }
    return matches;
}

bool KZListContainsObject(void* list, void* object) {
    return KZListGetFirstIndexOfObject(list, object) != -1;
}

// Answers the list's own element, which is only KZEqual to the argument and may be a different
// object.
void* KZListGetMember(void* list, void* object) {
    const int64_t index = KZListGetFirstIndexOfObject(list, object);
    return index != -1 ? KZListGetObjectAtIndex(list, index) : nullptr;
}

// A NULL first list is unequal to everything, including NULL. A second object with no List
// interface is unequal. Otherwise counts must match before elements are compared pairwise with
// KZEqual, so [a, b] against [a, b, c] fails on the count alone.
bool KZListEqual(const void* list, const void* other) {
    void* a = const_cast<void*>(list);
    void* b = const_cast<void*>(other);
    if (a == nullptr) return false;
    KZListInterface* otherInterface = queryListInterface(b);
    if (otherInterface == nullptr) return false;
    KZListInterface* interface = listInterface(a);
    const int64_t count = interface->getCount(a);
    if (count != otherInterface->getCount(b)) return false;
    for (int64_t index = 0; index < count; index++) {
        if (!KZEqual(interface->getObjectAtIndex(a, index), otherInterface->getObjectAtIndex(b, index)))
            return false;
    }
    return true;
}

// Orders two lists lexicographically and falls back to KZPointerCompare when either side is not a
// list. For [1, 3] against [1, 2, 5], index 1 decides by KZCompare(3, 2). For [1, 2] against [1,
// 2, 3], the common prefix is equal and the shorter list orders first with -1.
int32_t KZListCompare(const void* list, const void* other) {
    void* a = const_cast<void*>(list);
    void* b = const_cast<void*>(other);
    KZListInterface* otherInterface = a != nullptr ? queryListInterface(b) : nullptr;
    if (otherInterface == nullptr) return KZPointerCompare(a, b);
    KZListInterface* interface = listInterface(a);
    const int64_t count = interface->getCount(a);
    const int64_t otherCount = otherInterface->getCount(b);
    const int64_t common = count < otherCount ? count : otherCount;
    for (int64_t index = 0; index < common; index++) {
        const int32_t order =
            KZCompare(interface->getObjectAtIndex(a, index), otherInterface->getObjectAtIndex(b, index));
        if (order != 0) return order;
    }
    if (count < otherCount) return -1;
    return count > otherCount ? 1 : 0;
}

void* KZListInitWithVAObjects(void* list, va_list arguments) {
    if (list == nullptr) return nullptr;
    return listInterface(list)->initWithVAObjects(list, arguments);
}

void* KZListInitWithObjects(void* list, ...) {
    va_list arguments;
    va_start(arguments, list);
    void* result = KZListInitWithVAObjects(list, arguments);
    va_end(arguments);
    return result;
}

void* KZListInitWithCArray(void* list, void* const* objects, int64_t count) {
    if (list == nullptr) return nullptr;
    return listInterface(list)->initWithCArray(list, objects, count);
}

// Passes the address of the parameter as a one-element C array, so the list's init reads the
// object from this call's own frame.
void* KZListInitWithObject(void* list, void* object) {
    return KZListInitWithCArray(list, &object, 1);
}

void* KZListInitWithCollection(void* list, void* collection) {
    if (list == nullptr) return nullptr;
    return listInterface(list)->initWithCollection(list, collection);
}

void* KZListInitSetWithVAObjects(void* list, va_list arguments) {
    if (list == nullptr) return nullptr;
    // A NULL list returns before the temporary set is allocated, so nothing is made that would
    // later need releasing.
    return initThroughSet(list, KZSetInitWithVAObjects(KZAlloc(KZSetClass(), 0), arguments));
}

void* KZListInitSetWithObjects(void* list, ...) {
    va_list arguments;
    va_start(arguments, list);
    void* result = KZListInitSetWithVAObjects(list, arguments);
    va_end(arguments);
    return result;
}

void* KZListInitSetWithCArray(void* list, void* const* objects, int64_t count) {
    if (list == nullptr) return nullptr;
    return initThroughSet(list, KZSetInitWithCArray(KZAlloc(KZSetClass(), 0), objects, count));
}

void* KZListInitSetWithCollection(void* list, void* collection) {
    if (list == nullptr) return nullptr;
    return initThroughSet(list, KZSetInitWithCollection(KZAlloc(KZSetClass(), 0), collection));
}

void KZListAppendObject(void* list, void* object) {
    if (list == nullptr) return;
    listInterface(list)->appendCArray(list, &object, 1);
}

void KZListAppendCollection(void* list, void* collection) {
    if (list == nullptr) return;
    listInterface(list)->appendCollection(list, collection);
}

// Appends only when no KZEqual element is already present. Each add scans the whole list, so
// building a set-like list this way costs quadratic time.
void KZListAddObjectToSet(void* list, void* object) {
    if (list == nullptr) return;
    if (KZListGetFirstIndexOfObject(list, object) == -1) listInterface(list)->appendCArray(list, &object, 1);
}

void KZListInsertObjectAtIndex(void* list, void* object, int64_t index) {
    replaceRange(list, KZRange{index, 0}, &object, 1);
}

void KZListSetObjectAtIndex(void* list, void* object, int64_t index) {
    replaceRange(list, KZRange{index, 1}, &object, 1);
}

// Both objects are retained before either replace, because writing B's slot releases the list's
// reference to B while B still has to go into A's slot. The same holds the other way round, and it
// also holds when indexA equals indexB.
void KZListExchangeObjects(void* list, int64_t indexA, int64_t indexB) {
    if (list == nullptr) return;
    KZListInterface* interface = listInterface(list);
    // Each element is held here while the other replace releases the list's reference to it.
    void* objectA = KZRetain(interface->getObjectAtIndex(list, indexA));
    void* objectB = KZRetain(interface->getObjectAtIndex(list, indexB));
    interface->replaceRangeWithCArray(list, KZRange{indexB, 1}, &objectA, 1);
    interface->replaceRangeWithCArray(list, KZRange{indexA, 1}, &objectB, 1);
    KZRelease(objectA);
    KZRelease(objectB);
}

void KZListReplaceRangeWithCArray(void* list, KZRange range, void* const* objects, int64_t count) {
    replaceRange(list, range, objects, count);
}

void KZListReplaceRangeWithCollection(void* list, KZRange range, void* collection) {
    if (list == nullptr) return;
    listInterface(list)->replaceRangeWithCollection(list, range, collection);
}

void KZListRemoveObjectAtIndex(void* list, int64_t index) {
    replaceRange(list, KZRange{index, 1}, nullptr, 0);
}

void KZListRemoveObjectsInRange(void* list, KZRange range) {
    replaceRange(list, range, nullptr, 0);
}

// Checked first so that an empty list is left alone rather than asked to remove index 0.
void KZListRemoveFirstObject(void* list) {
    if (KZListGetCount(list) > 0) KZListRemoveObjectAtIndex(list, 0);
}

void KZListRemoveLastObject(void* list) {
    const int64_t count = KZListGetCount(list);
    if (count >= 1) KZListRemoveObjectAtIndex(list, count - 1);
}

// The count is read again on every pass because each removal shortens the list.
void KZListRemoveObject(void* list, void* object) {
    if (list == nullptr) return;
    KZListInterface* interface = listInterface(list);
    // The object may be one of the elements, held by nothing but the list: it stays alive here
    // until the walk ends, so that the later comparisons still read it.
    KZRetain(object);
    int64_t index = 0;
    while (index < interface->getCount(list)) {
        // After a removal the index stays put, since the next element has shifted into it.
        // Removing x from [x, x, y]: index 0 is removed, leaving [x, y]; index 0 is removed again,
        // leaving [y]; y does not match, and index 1 ends the walk.
        if (KZEqual(object, interface->getObjectAtIndex(list, index))) {
            interface->replaceRangeWithCArray(list, KZRange{index, 1}, nullptr, 0);
        } else {
            index++;
        }
    }
    KZRelease(object);
}

void KZListRemoveAllObjects(void* list) {
    if (list == nullptr) return;
    KZListInterface* interface = listInterface(list);
    // Clears the list with a single replace over {0, count}, rather than one call per element.
    interface->replaceRangeWithCArray(list, KZRange{0, interface->getCount(list)}, nullptr, 0);
}

void KZListSort(void* list, KZCompareFunction compare) {
    if (list == nullptr) return;
    listInterface(list)->sort(list, compare);
}

void KZListReverse(void* list) {
    if (list == nullptr) return;
    listInterface(list)->reverse(list);
}

void KZListShuffle(void* list) {
    if (list == nullptr) return;
    listInterface(list)->shuffle(list);
}
