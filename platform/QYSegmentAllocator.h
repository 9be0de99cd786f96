// The segment allocator: first-fit ranges ("segments") of large heaps kept in base order, with free
// neighbours merged on release. Heaps come from the allocator's own QYSegmentAllocatorAllocHeap
// message, so subclasses (the GPU back ends' device-memory allocators) supply heaps of their own.
#pragma once

#include "runtime/KZNodePool.h"
#include "runtime/KZObject.h"

#include <cstdint>

struct KZClass;
struct KZMutex;
struct KZSelector;

// One range of a heap. The segments of a heap tile it exactly, in address order.
struct QYSegment {
    QYSegment* previous;
    QYSegment* next;
    uint64_t offset; // an address (or synthetic offset) inside the heap
    uint64_t size;
    uint8_t used;
};

// Made by the AllocHeap handler, which sets base and size and leaves the rest zero; a handler may
// allocate a larger record with fields of its own after these.
struct QYSegmentHeap {
    QYSegmentHeap* next; // the next heap by base
    uint64_t base;       // first address, or a synthetic offset
    uint64_t size;
    QYSegment* segments;  // first segment in address order
    QYSegment* firstFree; // where searches start; never after the lowest free segment, NULL when full
    uint64_t usedBytes;
    uint64_t allocationCount;
    uint64_t freeBytes; // size - usedBytes
    uint64_t freeSegmentCount;
};

struct QYSegmentAllocator {
    KZObject header;
    KZMutex* lock; // owned; guards everything below during allocate, free and statistics
    KZNodePool segmentPool;
    QYSegmentHeap* heaps; // first heap; singly linked in ascending order of base
    uint64_t heapSize;    // max(requested, 256) rounded up to the alignment
    uint64_t heapCount;
    uint64_t alignment; // a power of two, at least 4
    // The value that stands for no allocation: failed allocations return it and free ignores it.
    // 0 after init; a subclass whose heap bases can be 0 sets a value no heap yields (UINT64_MAX).
    uint64_t invalidOffset;
};

// The class "QYSegmentAllocator". Its finalize releases the lock and the segment nodes; heaps are
// the owner's to release (with QYSegmentAllocatorFreeHeap) before the allocator goes.
KZClass* QYSegmentAllocatorClass();
// For creators (on KZAlloc of the class) and subclass inits: creates the lock and the node pool and
// sets alignment = max(next power of two of the request, 4) and heapSize. Answers the allocator,
// or NULL when the object's init chain refused it.
QYSegmentAllocator* QYSegmentAllocatorInit(void* allocator, uint64_t heapSize, uint64_t alignment);

// A segment of size rounded up to the alignment, first fit over the heaps in base order; a new
// heap is added when none has room. Answers the segment's offset and sets outHeap (optional) to
// its heap, or answers invalidOffset (size 0, no heap to be had, or a size larger than a heap).
// NULL allocator answers 0.
uint64_t QYSegmentAllocatorAlloc(QYSegmentAllocator* allocator, uint64_t size, QYSegmentHeap** outHeap);
// Releases the whole segment that contains the offset and merges it with free neighbours. The
// invalid offset, an offset in no heap, and an offset in a segment that is already free change
// nothing (debug builds report the last).
void QYSegmentAllocatorFree(QYSegmentAllocator* allocator, uint64_t offset);
// Adds max(bytes / heapSize, 1) heaps at once, skipping refusals; 0 bytes does nothing. Takes no
// lock: meant for set-up before concurrent use.
void QYSegmentAllocatorReserve(QYSegmentAllocator* allocator, uint64_t bytes);
// The heap count and the sums over all heaps; any output may be NULL.
void QYSegmentAllocatorGetStatistics(QYSegmentAllocator* allocator, uint64_t* outHeapCount,
                                     uint64_t* outAllocationCount, uint64_t* outUsedBytes,
                                     uint64_t* outFreeSegmentCount, uint64_t* outFreeBytes);

// Message selectors, made once on first use. "QYSegmentAllocatorAllocHeap": (allocator, selector,
// QYSegmentHeap** outHeap) answers 0 with outHeap set, non-zero on failure; the base class answers
// with a zeroed record from kz_calloc and heapSize bytes of kz_malloc memory as its base.
// "QYSegmentAllocatorFreeHeap": (allocator, selector, heap) releases the heap and its record and
// answers 0; owners send it at teardown, after which the allocator must not be used. The allocator
// never sends it itself.
KZSelector* QYSegmentAllocatorAllocHeap();
KZSelector* QYSegmentAllocatorFreeHeap();
