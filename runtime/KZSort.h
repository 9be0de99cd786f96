// The runtime's two in-place sorts: a quicksort with a median-of-three pivot that leaves ranges
// of ten or fewer elements to insertion sort. The generic arrays, and through them every list
// sort of the collections, end here.
#pragma once

#include <cstdint>

// Compares two stored pointer values: negative when a belongs before b, 0 when equal, positive
// when after.
typedef int32_t (*KZCompareFunction)(const void* a, const void* b);
// Compares two elements given by address, with the caller's context.
typedef int (*KZSortCompareFunction)(const void* a, const void* b, void* context);

// Nothing happens for a count below 2.
void KZSort(void* base, uint64_t count, uint64_t elementSize, KZSortCompareFunction compare, void* context);
void KZSortPointers(void** array, uint64_t count, KZCompareFunction compare);
