// KZLinkedList and KZMutableLinkedList: the runtime's second list classes, a doubly linked chain
// of nodes from a node pool of the list's own, with the arrays' List, Set and Collection
// interfaces. A per-node priority makes a mutable linked list a priority queue.
#pragma once

#include "runtime/KZGenericArray.h"
#include "runtime/KZGenericHashTable.h"
#include "runtime/KZNodePool.h"
#include "runtime/KZObject.h"
#include "runtime/KZSort.h"

#include <cstdint>

struct KZClass;

// One reference to the object; the priority is 0 unless the priority insert set it.
struct KZLinkedListNode {
    KZLinkedListNode* previous;
    KZLinkedListNode* next;
    void* object;
    double priority;
};

// The cursor is the node most recently reached by index: after an insert the new node, after a
// removal the node that followed the removed ones (else the tail), after reverse, sort and
// shuffle the head. It is NULL, with index 0, only while the list is empty.
struct KZLinkedList {
    KZObject header;
    KZNodePool nodePool; // no chunk until the first insert
    KZLinkedListNode* head;
    KZLinkedListNode* tail;
    int64_t count;
    KZLinkedListNode* cursor;
    int64_t cursorIndex;
};

KZClass* KZLinkedListClass();
KZClass* KZMutableLinkedListClass();

// A NULL list does nothing and answers 0, NULL or false throughout. Index access starts from the
// nearest of the head, the tail and the cursor, and moves the cursor: even reads need the
// caller's lock when threads share a list.
int64_t KZLinkedListGetCount(KZLinkedList* list);
// Borrowed; NULL with "INTERNAL_KZLinkedListGetObjectAtIndex: Index %ld is outside 0,%ld" on the
// error channel outside 0 <= index < count.
void* KZLinkedListGetObjectAtIndex(KZLinkedList* list, int64_t index);
// Copies the range's pointers (not retained) and answers the range's length; a range outside the
// list copies nothing, reports "INTERNAL_KZLinkedListGetObjectsInRange: Range ..." and answers 0.
int64_t KZLinkedListGetObjectsInRange(KZLinkedList* list, KZRange range, void** objects);
// Reports the expected class unless the list is a kind of KZLinkedList, and an index outside the
// list under its own name; 0 after either report.
double KZLinkedListGetPriorityOfObjectAtIndex(KZLinkedList* list, int64_t index);

// The changing functions report "<function>: Expected kind of class KZMutableLinkedList, received
// <class>" and change nothing unless the list is a kind of KZMutableLinkedList. Stored objects
// are retained and removed ones released; a range outside the list is reported and changes
// nothing.
//
// Keeps the list in descending priority: the object goes before the first node of lower
// priority, so after any of equal priority. An existing node holding the object itself (the last
// one when several do) decides the policy: KZInsertIfFound needs one, KZInsertIfNotFound refuses
// one, and KZInsertAlways moves the object to its new place, the count unchanged. False when the
// policy refused.
bool KZLinkedListInsertObjectWithPriority(KZLinkedList* list, void* object, double priority,
                                          KZInsertPolicy policy);
void KZLinkedListAppendCArray(KZLinkedList* list, void* const* objects, int64_t count);
// The collection may be the list itself: it is then read from a copy taken first.
void KZLinkedListAppendCollection(KZLinkedList* list, void* collection);
void KZLinkedListReplaceRangeWithCArray(KZLinkedList* list, KZRange range, void* const* objects,
                                        int64_t count);
// The collection may be the list itself: it is then read from a copy taken first. A NULL
// collection only removes the range.
void KZLinkedListReplaceRangeWithCollection(KZLinkedList* list, KZRange range, void* collection);
// Reverse relinks the nodes, so priorities travel with their objects; sort and shuffle move the
// objects between nodes that stay in place, so priorities stay with positions.
void KZLinkedListReverse(KZLinkedList* list);
void KZLinkedListShuffle(KZLinkedList* list);
void KZLinkedListSort(KZLinkedList* list, KZCompareFunction compare);

// The unchecked forms behind the mutable class's List slots and the public functions above;
// their names are the ones their range reports carry.
void INTERNAL_KZLinkedListReplaceRangeWithCArray(KZLinkedList* list, KZRange range, void* const* objects,
                                                 int64_t count);
void INTERNAL_KZLinkedListReplaceRangeWithCollection(KZLinkedList* list, KZRange range, void* collection);
