// The linked list classes: the cursor seek that every index access goes through, the node insert
// and range removal that every change is built from, the priority insert, and the interfaces of
// both classes. Sort and shuffle move objects between nodes through a temporary array.
#include "runtime/KZLinkedList.h"

#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZComparison.h"
#include "runtime/KZCopying.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZEgg.h"
#include "runtime/KZInterface.h"
#include "runtime/KZSelector.h"

namespace {

// Filled by KZGetLazyClass on the first call of KZLinkedListClass; the mutable class has its own
// record on the next line.
KZLazyClass linkedListClass;
KZLazyClass mutableLinkedListClass;

// A plain cast with no class check.
KZLinkedList* asList(void* object) {
    return static_cast<KZLinkedList*>(object);
}

// True when the range lies within 0..count: location 3, length 2 fits a count of 5 but not of 4.
// An empty range at location == count passes, which is how appends are written. Otherwise the
// report names the operation and the result is false.
bool rangeInside(const char* operation, KZRange range, int64_t count) {
    if (range.location >= 0 && range.length >= 0 && range.location + range.length <= count) return true;
    KZError("%s: Range %ld,%ld is outside 0,%ld", operation, static_cast<long>(range.location),
            static_cast<long>(range.length), static_cast<long>(count));
    return false;
}

// The node at an index the caller has checked, reached from the nearest of the cursor, the head
// and the tail; the cursor moves there. Ties go to the cursor.
KZLinkedListNode* seek(KZLinkedList* list, int64_t index) {
    // An empty list has no node to land on; the cursor and its index stay as they are.
    if (list->count == 0) return nullptr;
    const int64_t cursorIndex = list->cursorIndex;
    KZLinkedListNode* node = list->cursor;
    // Example: count 10, cursor at 2, index 8 gives forward 6 and fromTail 1, so the walk is one
    // step back from the tail. The comparison is strict, so equal distances go through the cursor.
    if (index > cursorIndex) {
        const int64_t forward = index - cursorIndex;
        const int64_t fromTail = list->count - 1 - index;
        if (forward > fromTail) {
            node = list->tail;
            for (int64_t step = 0; step < fromTail; step++)
                node = node->previous;
        } else {
            for (int64_t step = 0; step < forward; step++)
                node = node->next;
        }
    } else if (index < cursorIndex) {
        const int64_t backward = cursorIndex - index;
        // Example: cursor at 7, index 2 gives backward 5, more than 2, so the walk starts at the
        // head and takes two steps. An index equal to the cursor's takes no step at all.
        if (backward > index) {
            node = list->head;
            for (int64_t step = 0; step < index; step++)
                node = node->next;
        } else {
            for (int64_t step = 0; step < backward; step++)
                node = node->previous;
        }
    }
    // Leaving the cursor here makes the next nearby index cheap: consecutive indices cost one step
    // each.
    list->cursor = node;
    list->cursorIndex = index;
    return node;
}

// Links a new node holding the caller's reference to the object at 0 <= index <= count; the
// cursor becomes the new node. A node in the middle is found before the count grows, so that the
// seek measures its distance from the tail on the chain as it stands.
KZLinkedListNode* insertNode(KZLinkedList* list, int64_t index, void* retainedObject) {
    // Only a middle index needs a seek. Index 0 and index count, an empty list included, leave
    // following null and are linked at the head or tail without a walk.
    KZLinkedListNode* following = index > 0 && index < list->count ? seek(list, index) : nullptr;
    // Nodes come from the list's own pool, set up in init for the node size, and go back to it in
    // removeRange.
    KZLinkedListNode* node = static_cast<KZLinkedListNode*>(KZNodePoolAlloc(&list->nodePool));
    node->previous = nullptr;
    node->next = nullptr;
    node->object = retainedObject;
    // Plain inserts carry priority 0; the priority insert overwrites it on the returned node.
    node->priority = 0;
    if (list->count == 0) {
        list->head = node;
        list->tail = node;
        list->cursorIndex = 0;
    } else if (index == 0) {
        node->next = list->head;
        list->head->previous = node;
        list->head = node;
        list->cursorIndex = 0;
    } else if (following == nullptr) {
        node->previous = list->tail;
        list->tail->next = node;
        list->tail = node;
        // The count has not grown yet, so this is the new tail's index.
        list->cursorIndex = list->count;
    } else {
        // The seek left the cursor index at the index, which the new node now holds.
        node->previous = following->previous;
        node->next = following;
        following->previous->next = node;
        following->previous = node;
    }
    // The count grows only after linking, so the tail branch above could still use the old count
    // as the new node's index.
    list->count++;
    list->cursor = node;
    return node;
}

// Unlinks the range's nodes one by one from the location on, releasing their objects; the cursor
// ends on the node that followed them, else on the tail.
void removeRange(KZLinkedList* list, KZRange range) {
    // An empty range changes nothing, not even the cursor, and never reaches the seek.
    if (range.length == 0) return;
    // Each pass removes the cursor node and moves the cursor to the one after it, which now holds
    // the same index, so the cursor index stays at the location throughout.
    seek(list, range.location);
    for (int64_t removed = 0; removed < range.length; removed++) {
        KZLinkedListNode* node = list->cursor;
        KZLinkedListNode* following = node->next;
        if (node->previous != nullptr) {
            node->previous->next = following;
        } else {
            list->head = following;
        }
        if (following != nullptr) {
            following->previous = node->previous;
        } else {
            list->tail = node->previous;
        }
        list->count--;
        void* object = node->object;
        KZNodePoolFree(&list->nodePool, node);
        list->cursor = following;
        // The release comes last, after the links and count agree, so whatever runs when the
        // object goes meets a consistent list.
        KZRelease(object);
    }
    // A null cursor means the range ran through the tail. Example: count 5, range {3,2} leaves
    // count 3 and the cursor on the tail at index 2; an emptied list leaves cursor null at index
    // 0.
    if (list->cursor == nullptr) {
        list->cursor = list->tail;
        list->cursorIndex = list->count > 0 ? list->count - 1 : 0;
    }
}

// The walk context: each object goes in at the index, which then advances, so the objects keep the
// walk's order.
struct InsertWalk {
    KZLinkedList* list;
    int64_t index;
};

// Each object gets one new reference for its node; returning 0 lets the walk go on.
int32_t insertWalkedObject(void* object, void* context) {
    InsertWalk* walk = static_cast<InsertWalk*>(context);
    insertNode(walk->list, walk->index++, KZRetain(object));
    return 0;
}

// Inserts the collection's objects at the index on, in its walk order; the collection is not
// the list.
void insertCollection(KZLinkedList* list, int64_t index, void* collection) {
    InsertWalk walk{list, index};
    KZForeachObject(collection, insertWalkedObject, &walk);
}

// Takes over the caller's reference; index count always takes the tail branch, with no seek.
void appendRetained(KZLinkedList* list, void* retainedObject) {
    insertNode(list, list->count, retainedObject);
}

// The superclass init runs first and a null from it is passed on; the list starts with no nodes
// and the cursor null at index 0.
void* linkedListInit(void* object) {
    KZLinkedList* list = asList(KZSuperInit(object, KZObjectClass()));
    if (list == nullptr) return nullptr;
    KZNodePoolInit(&list->nodePool, sizeof(KZLinkedListNode), 0);
    list->head = nullptr;
    list->tail = nullptr;
    list->count = 0;
    list->cursor = nullptr;
    list->cursorIndex = 0;
    return list;
}

// Removing every node releases each object before the pool itself is finalized.
void linkedListFinalize(void* object) {
    KZLinkedList* list = asList(object);
    removeRange(list, KZRange{0, list->count});
    KZNodePoolFinalize(&list->nodePool);
}

// A null result is passed on; every caller checks it.
KZLinkedList* initList(void* object) {
    return asList(KZInit(object));
}

// A new list (+1) of the class holding the source's objects, retained.
KZLinkedList* newListWithObjectsOf(KZClass* cls, void* source) {
    // The objects go in through the insert helper, which makes no mutability check, so this fills
    // the immutable class as well.
    KZLinkedList* list = initList(KZAlloc(cls, 0));
    if (list != nullptr) insertCollection(list, 0, source);
    return list;
}

// Moves the objects out of the nodes into a temporary array, lets the function reorder them and
// writes them back from the head: the nodes, and so their priorities, stay where they are.
template <typename Reorder>
void reorderObjects(KZLinkedList* list, Reorder reorder) {
    // With fewer than two objects nothing can move, but the cursor is still reset below.
    if (list->count >= 2) {
        KZGenericArray objects;
        KZGenericArrayInit(&objects, sizeof(void*));
        // The slots are filled in head-to-tail order, so array index i is list index i.
        KZGenericArraySetLength(&objects, list->count);
        void** slots = static_cast<void**>(objects.data);
        int64_t index = 0;
        for (KZLinkedListNode* node = list->head; node != nullptr; node = node->next)
            slots[index++] = node->object;
        reorder(&objects);
        index = 0;
        for (KZLinkedListNode* node = list->head; node != nullptr; node = node->next)
            node->object = slots[index++];
        KZGenericArrayFinalize(&objects);
    }
    // The cursor returns to the head after every reorder, empty and one-element lists included.
    list->cursor = list->head;
    list->cursorIndex = 0;
}

// Unlike sort and shuffle, the nodes themselves move, so priorities travel with their objects.
// After the swap node->previous holds the old next, so the loop still walks the old order: for A,
// B, C it visits A, then B, then C.
void reverse(KZLinkedList* list) {
    for (KZLinkedListNode* node = list->head; node != nullptr; node = node->previous) {
        KZLinkedListNode* next = node->next;
        node->next = node->previous;
        node->previous = next;
    }
    KZLinkedListNode* head = list->head;
    list->head = list->tail;
    list->tail = head;
    list->cursor = list->head;
    list->cursorIndex = 0;
}

// Only the objects are sorted; each position keeps its node's priority.
void sort(KZLinkedList* list, KZCompareFunction compare) {
    reorderObjects(list,
                   [compare](KZGenericArray* objects) { KZGenericArraySortPointers(objects, compare); });
}

void shuffle(KZLinkedList* list) {
    reorderObjects(list, [](KZGenericArray* objects) { KZGenericArrayShuffle(objects); });
}

// The slots: the interfaces' own function types over the list functions.
int64_t getCountSlot(void* list) {
    return KZLinkedListGetCount(asList(list));
}

// A non-zero result from the callback ends the walk and is returned as it is.
int32_t foreachObjectSlot(void* object, KZApplierFunction callback, void* context) {
    // The next node is read before the callback, which may remove the object it is given.
    KZLinkedListNode* next = nullptr;
    for (KZLinkedListNode* node = asList(object)->head; node != nullptr; node = next) {
        next = node->next;
        const int32_t result = callback(node->object, context);
        if (result != 0) return result;
    }
    return 0;
}

// The arguments end at the first null element; each one before it is retained for its node.
void* initWithVAObjectsSlot(void* object, va_list arguments) {
    KZLinkedList* list = initList(object);
    if (list == nullptr) return nullptr;
    for (void* element = va_arg(arguments, void*); element != nullptr; element = va_arg(arguments, void*)) {
        appendRetained(list, KZRetain(element));
    }
    return list;
}

// Goes through the replace of the empty range at 0, so a null array leaves the list empty.
void* initWithCArraySlot(void* object, void* const* objects, int64_t count) {
    KZLinkedList* list = initList(object);
    if (list != nullptr) INTERNAL_KZLinkedListReplaceRangeWithCArray(list, KZRange{0, 0}, objects, count);
    return list;
}

void* initWithCollectionSlot(void* object, void* collection) {
    KZLinkedList* list = initList(object);
    if (list != nullptr) insertCollection(list, 0, collection);
    return list;
}

void* getObjectAtIndexSlot(void* list, int64_t index) {
    return KZLinkedListGetObjectAtIndex(asList(list), index);
}

int64_t getObjectsInRangeSlot(void* list, KZRange range, void** objects) {
    return KZLinkedListGetObjectsInRange(asList(list), range, objects);
}

// Appending is replacing the empty range at the end.
void appendCArraySlot(void* object, void* const* objects, int64_t count) {
    KZLinkedList* list = asList(object);
    INTERNAL_KZLinkedListReplaceRangeWithCArray(list, KZRange{list->count, 0}, objects, count);
}

void appendCollectionSlot(void* object, void* collection) {
    KZLinkedList* list = asList(object);
    INTERNAL_KZLinkedListReplaceRangeWithCollection(list, KZRange{list->count, 0}, collection);
}

void replaceRangeWithCArraySlot(void* list, KZRange range, void* const* objects, int64_t count) {
    INTERNAL_KZLinkedListReplaceRangeWithCArray(asList(list), range, objects, count);
}

void replaceRangeWithCollectionSlot(void* list, KZRange range, void* collection) {
    INTERNAL_KZLinkedListReplaceRangeWithCollection(asList(list), range, collection);
}

void sortSlot(void* list, KZCompareFunction compare) {
    sort(asList(list), compare);
}

void reverseSlot(void* list) {
    reverse(asList(list));
}

void shuffleSlot(void* list) {
    shuffle(asList(list));
}

// An immutable list refuses every change with the report, in each slot's own type.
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

void immutableMemberSlot(void* set, void*) {
    KZImmutableObjectAccessError(set);
}

// The copy has the original's class: installed only on the mutable class, whose copy is a new
// list, while the immutable class's copy just retains itself.
void* copySlot(void* object) {
    return newListWithObjectsOf(KZGetClass(object), object);
}

void* mutableCopySlot(void* object) {
    return newListWithObjectsOf(KZMutableLinkedListClass(), object);
}

// Bit 1 of the options picks the mutable class; every element is copied with the same options, not
// shared.
void* copyWithOptionsSlot(void* object, uint32_t options) {
    KZLinkedList* copy =
        initList(KZAlloc((options & 1) != 0 ? KZMutableLinkedListClass() : KZLinkedListClass(), 0));
    if (copy == nullptr) return nullptr;
    for (KZLinkedListNode* node = asList(object)->head; node != nullptr; node = node->next) {
        // The copy's own reference is the one the new list keeps.
        appendRetained(copy, KZCopyWithOptions(node->object, options));
    }
    return copy;
}

// The context is the list being filled; each archived object gets its own reference.
int32_t appendArchivedObject(void* object, void* context) {
    appendRetained(asList(context), KZRetain(object));
    return 0;
}

// The list is initialised before its objects are read, so that a cycle back to it meets an empty
// list rather than zeroed bytes.
void* initWithEggSlot(void* object, KZEggUnarchiver* unarchiver) {
    KZLinkedList* list = initList(object);
    if (list != nullptr) KZEggGetCollection(unarchiver, "objects", appendArchivedObject, list);
    return list;
}

// Written under "objects", the key initWithEggSlot reads back.
void addToEggSlot(void* object, KZEggArchiver* archiver) {
    KZEggAddCollection(archiver, "objects", object);
}

// Reinterprets the fresh interface from KZNewInterface as the record type the caller names.
template <typename Record>
Record* newInterface(KZSelector* selector) {
    return reinterpret_cast<Record*>(KZNewInterface(selector));
}

// The reference from KZNewInterface is dropped once the interface is installed.
template <typename Record>
void install(KZClass* cls, Record* record) {
    KZInterface* interface = reinterpret_cast<KZInterface*>(record);
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Slots 0 to 5 of the List interface, the same on both classes.
KZListInterface* newListInterface() {
    // The change slots, filled differently by each class, are set by the caller.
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
    // The set slots use the shared list functions; the caller fills the three change slots.
    KZSetInterface* set = newInterface<KZSetInterface>(KZSelector_Set());
    set->initWithVAObjects = KZListInitSetWithVAObjects;
    set->initWithCArray = KZListInitSetWithCArray;
    set->initWithCollection = KZListInitSetWithCollection;
    set->getCount = getCountSlot;
    set->getMember = KZListGetMember;
    return set;
}

// The immutable class gets all seven interfaces here; the mutable installer replaces only copying,
// list and set.
void installLinkedListInterfaces(KZClass* cls) {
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
    // A copy of an immutable list is the list itself, retained.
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

// Copying, list and set are the three interfaces replaced here; the others come only from the
// installer above.
void installMutableLinkedListInterfaces(KZClass* cls) {
    KZCopyingInterface* copying = newInterface<KZCopyingInterface>(KZSelector_Copying());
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

// The gate for every public change: a kind check against the mutable class, reported under the
// operation's name.
bool isMutableList(const char* operation, KZLinkedList* list) {
    return KZCheckKindOfClass(operation, list, KZMutableLinkedListClass());
}

} // namespace

// The class holds the list's fields, carries the immutable flag and has its own init and finalize;
// it is made on first call.
KZClass* KZLinkedListClass() {
    static const KZClassDefinition definition{
        "KZLinkedList", KZObjectClass,      sizeof(KZLinkedList),       KZClassImmutable,
        linkedListInit, linkedListFinalize, installLinkedListInterfaces};
    return KZGetLazyClass(&linkedListClass, definition);
}

// The mutable class names the immutable class as its superclass and gives only an installer: no
// size, flags, init or finalize of its own.
KZClass* KZMutableLinkedListClass() {
    static const KZClassDefinition definition{
        "KZMutableLinkedList", KZLinkedListClass, 0, 0, nullptr, nullptr, installMutableLinkedListInterfaces};
    return KZGetLazyClass(&mutableLinkedListClass, definition);
}

// A null list counts as empty.
int64_t KZLinkedListGetCount(KZLinkedList* list) {
    return list != nullptr ? list->count : 0;
}

// A null list gives null with no report; an index outside 0..count-1 is reported and also gives
// null.
void* KZLinkedListGetObjectAtIndex(KZLinkedList* list, int64_t index) {
    if (list == nullptr) return nullptr;
    if (index < 0 || index >= list->count) {
        KZIndexOutsideError("INTERNAL_KZLinkedListGetObjectAtIndex", index, list->count);
        return nullptr;
    }
    return seek(list, index)->object;
}

// The buffer must have room for range.length pointers; the result is how many were written. After
// the first seek each element is one step on, so range {4,3} seeks to 4, then steps to 5 and 6.
int64_t KZLinkedListGetObjectsInRange(KZLinkedList* list, KZRange range, void** objects) {
    if (list == nullptr) return 0;
    if (!rangeInside("INTERNAL_KZLinkedListGetObjectsInRange", range, list->count)) return 0;
    for (int64_t index = 0; index < range.length; index++) {
        objects[index] = seek(list, range.location + index)->object;
    }
    return range.length;
}

// Null, a wrong class and a bad index all give 0, the same as a stored priority of 0.
double KZLinkedListGetPriorityOfObjectAtIndex(KZLinkedList* list, int64_t index) {
    if (list == nullptr || !KZ_CHECK_KIND_OF_CLASS(list, KZLinkedListClass())) return 0;
    if (index < 0 || index >= list->count) {
        KZIndexOutsideError(__func__, index, list->count);
        return 0;
    }
    return seek(list, index)->priority;
}

// The list is kept in descending priority: the new node goes before the first node of lower
// priority, after all equal ones. Example: priorities 5, 3, 3, 1 with a new 3 inserted gives 5, 3,
// 3, 3, 1. Objects match by identity.
bool KZLinkedListInsertObjectWithPriority(KZLinkedList* list, void* object, double priority,
                                          KZInsertPolicy policy) {
    if (list == nullptr || !isMutableList(__func__, list)) return false;
    KZLinkedListNode* existing = nullptr;
    int64_t existingIndex = 0;
    KZLinkedListNode* insertionNode = nullptr;
    int64_t insertionIndex = list->count;
    int64_t index = 0;
    // One pass finds both the object's present node and the insertion point; without a lower
    // priority the insert goes at the end.
    for (KZLinkedListNode* node = list->head; node != nullptr; node = node->next, index++) {
        if (node->object == object) {
            // With KZInsertIfNotFound an object already present fails at once; with
            // KZInsertIfFound an absent one fails after the scan.
            if (policy == KZInsertIfNotFound) return false;
            existing = node;
            existingIndex = index;
        }
        if (insertionNode == nullptr && priority > node->priority) {
            insertionNode = node;
            insertionIndex = index;
        }
    }
    if (policy == KZInsertIfFound && existing == nullptr) return false;

    // With the cursor on the insertion point, the insert links the node without a walk.
    if (insertionNode != nullptr) {
        list->cursor = insertionNode;
        list->cursorIndex = insertionIndex;
    }
    // The new reference is taken before the old node goes, so an object the list held only once
    // stays alive through the move.
    insertNode(list, insertionIndex, KZRetain(object))->priority = priority;
    if (existing != nullptr) {
        // The new node shifts later nodes up one. Example: existing at 2, inserted at 1, so the
        // old node is now at 3.
        if (existingIndex >= insertionIndex) existingIndex++;
        removeRange(list, KZRange{existingIndex, 1});
    }
    return true;
}

// The public changers check for the mutable kind and do nothing otherwise; the INTERNAL functions
// they call check only the range.
void KZLinkedListAppendCArray(KZLinkedList* list, void* const* objects, int64_t count) {
    if (list == nullptr || !isMutableList(__func__, list)) return;
    INTERNAL_KZLinkedListReplaceRangeWithCArray(list, KZRange{list->count, 0}, objects, count);
}

void KZLinkedListAppendCollection(KZLinkedList* list, void* collection) {
    if (list == nullptr || !isMutableList(__func__, list)) return;
    INTERNAL_KZLinkedListReplaceRangeWithCollection(list, KZRange{list->count, 0}, collection);
}

void KZLinkedListReplaceRangeWithCArray(KZLinkedList* list, KZRange range, void* const* objects,
                                        int64_t count) {
    if (list == nullptr || !isMutableList(__func__, list)) return;
    INTERNAL_KZLinkedListReplaceRangeWithCArray(list, range, objects, count);
}

void KZLinkedListReplaceRangeWithCollection(KZLinkedList* list, KZRange range, void* collection) {
    if (list == nullptr || !isMutableList(__func__, list)) return;
    INTERNAL_KZLinkedListReplaceRangeWithCollection(list, range, collection);
}

void KZLinkedListReverse(KZLinkedList* list) {
    if (list == nullptr || !isMutableList(__func__, list)) return;
    reverse(list);
}

void KZLinkedListShuffle(KZLinkedList* list) {
    if (list == nullptr || !isMutableList(__func__, list)) return;
    shuffle(list);
}

void KZLinkedListSort(KZLinkedList* list, KZCompareFunction compare) {
    if (list == nullptr || !isMutableList(__func__, list)) return;
    sort(list, compare);
}

void INTERNAL_KZLinkedListReplaceRangeWithCArray(KZLinkedList* list, KZRange range, void* const* objects,
                                                 int64_t count) {
    if (list == nullptr || !rangeInside(__func__, range, list->count)) return;
    // A null array just removes the range.
    if (objects == nullptr) count = 0;
    // Retained before the range goes, so that an object stored over itself stays alive.
    for (int64_t index = 0; index < count; index++)
        KZRetain(objects[index]);
    // Each object lands at location + index, so they keep the array's order, one step from the
    // cursor each. Example: range {2,3} with two objects removes indices 2 to 4, then inserts at 2
    // and 3.
    removeRange(list, range);
    for (int64_t index = 0; index < count; index++)
        insertNode(list, range.location + index, objects[index]);
}

void INTERNAL_KZLinkedListReplaceRangeWithCollection(KZLinkedList* list, KZRange range, void* collection) {
    if (list == nullptr || !rangeInside(__func__, range, list->count)) return;
    // A list replacing its own range is read through a copy below.
    if (collection != list) {
        // The collection may be held only by the range it replaces.
        KZRetain(collection);
        removeRange(list, range);
        // A null collection only removes the range.
        if (collection != nullptr) insertCollection(list, range.location, collection);
        KZRelease(collection);
        return;
    }
    // Walking the list while its range is replaced would meet the fresh nodes: read a copy.
    KZLinkedList* copy = newListWithObjectsOf(KZLinkedListClass(), list);
    removeRange(list, range);
    insertCollection(list, range.location, copy);
    // Releasing the copy drops its extra references; the list's new nodes hold their own.
    KZRelease(copy);
}
