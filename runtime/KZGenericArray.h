// KZGenericArray: a growable vector of fixed-size elements that its owner embeds by value (thread
// contexts, archivers, event queues, the array classes). It copies, moves and frees element bytes
// and knows nothing of objects; references are its users' business. No function takes a lock.
#pragma once

#include "runtime/KZSort.h"

#include <cstdint>

struct KZRange {
    int64_t location;
    int64_t length;
};

struct KZGenericArray {
    void* data; // NULL while nothing was ever allocated
    int64_t elementSize;
    int64_t length;
    int64_t capacity; // -1: the caller's storage, which the array never frees or grows in place
};

void KZGenericArrayInit(KZGenericArray* array, int64_t elementSize);
// Uses the caller's elements as they are (reverse, shuffle and sort work on them there); any
// replace, reserve or longer length first copies them into storage of the array's own.
void KZGenericArrayInitWithExternalStorage(KZGenericArray* array, void* data, int64_t elementSize,
                                           int64_t length);
// Frees owned storage and empties the array; the element size stays.
void KZGenericArrayFinalize(KZGenericArray* array);
bool KZGenericArrayHasExternalStorage(const KZGenericArray* array);
// NULL, with "%s: Index %ld is outside 0,%ld" on the error channel, outside 0 <= index < length.
void* KZGenericArrayGetPointerToElementAtIndex(KZGenericArray* array, int64_t index);
// Replaces the range by count elements from the buffer (zeros when it is NULL). Growth allocates
// fresh storage of max(new length, capacity + capacity / 4, 32) elements. The range is not
// checked: callers check it.
void KZGenericArrayReplaceElements(KZGenericArray* array, KZRange range, const void* elements, int64_t count);
void KZGenericArrayAppendElements(KZGenericArray* array, const void* elements, int64_t count);
void KZGenericArrayReserve(KZGenericArray* array, int64_t capacity);
// New elements are not cleared; a smaller length frees nothing.
void KZGenericArraySetLength(KZGenericArray* array, int64_t length);
void KZGenericArrayReverse(KZGenericArray* array);
// A uniform random order from the C library's rand().
void KZGenericArrayShuffle(KZGenericArray* array);
// The C library's qsort.
void KZGenericArraySort(KZGenericArray* array, int (*compare)(const void* a, const void* b));
void KZGenericArraySortWithContext(KZGenericArray* array, KZSortCompareFunction compare, void* context);
// For arrays of pointers: the function receives the two element values.
void KZGenericArraySortPointers(KZGenericArray* array, KZCompareFunction compare);
