// The segment allocator: heaps in base order, each tiled by a list of segments from the
// allocator's node pool, searched first fit from the heap's firstFree and merged on free. The base
// class answers the heap messages with kz_malloc memory.
#include "platform/QYSegmentAllocator.h"

#include "platform/QYEasing.h"
#include "platform/QYReport.h"
#include "runtime/KZAllocator.h"
#include "runtime/KZClass.h"
#include "runtime/KZLock.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZSelector.h"

#include <algorithm>

namespace {

constexpr uint64_t smallestHeapSize = 256;
constexpr uint64_t smallestAlignment = 4;
constexpr uint64_t segmentsPerChunk = 256;

KZLazyClass allocatorClass;
KZLazySelector allocHeapSelector;
KZLazySelector freeHeapSelector;

// Scoped holder of the allocator's mutex, so that every early return in allocate, free and
// statistics still unlocks it.
class AllocatorHold {
public:
    explicit AllocatorHold(KZMutex* mutex) : mutex_(mutex) { KZMutexLock(mutex_); }
    ~AllocatorHold() { KZMutexUnlock(mutex_); }
    AllocatorHold(const AllocatorHold&) = delete;
    AllocatorHold& operator=(const AllocatorHold&) = delete;

private:
    KZMutex* mutex_;
};

// Makes a selector whose handler has the KZMsgHandler shape, built once into the given lazy slot.
KZSelector* messageSelector(KZLazySelector* lazy, const char* name) {
    return KZGetLazySelector(lazy, KZSelectorDefinition{name, sizeof(KZMsgHandler), nullptr, -1});
}

// Answers false when the rounded value would not fit in 64 bits.
bool roundUp(uint64_t value, uint64_t alignment, uint64_t* out) {
    const uint64_t mask = alignment - 1;
    if (value > UINT64_MAX - mask) return false;
    *out = (value + mask) & ~mask;
    return true;
}

// The base class's AllocHeap handler, with the argument as a QYSegmentHeap**. It answers 1 and
// releases whichever of the two allocations succeeded when either fails. kz_calloc leaves every
// field but base and size zero for addHeap to fill.
intptr_t allocHeapWithMemory(void* object, KZSelector*, void* argument) {
    auto* allocator = static_cast<QYSegmentAllocator*>(object);
    auto* heap = static_cast<QYSegmentHeap*>(kz_calloc(1, sizeof(QYSegmentHeap)));
    void* memory = kz_malloc(allocator->heapSize);
    if (heap == nullptr || memory == nullptr) {
        kz_free(memory);
        kz_free(heap);
        return 1;
    }
    heap->base = reinterpret_cast<uintptr_t>(memory);
    heap->size = allocator->heapSize;
    *static_cast<QYSegmentHeap**>(argument) = heap;
    return 0;
}

// The base class's FreeHeap handler: it frees the kz_malloc block at base and then the record. A
// NULL heap answers 0 without doing anything.
intptr_t freeHeapWithMemory(void*, KZSelector*, void* argument) {
    auto* heap = static_cast<QYSegmentHeap*>(argument);
    if (heap == nullptr) return 0;
    kz_free(reinterpret_cast<void*>(static_cast<uintptr_t>(heap->base)));
    kz_free(heap);
    return 0;
}

// Run when the class is set up, so that the message lookup in addHeap finds these kz_malloc
// handlers on the base class.
void installHeapHandlers(KZClass* cls) {
    KZInstallMsgHandler(cls, QYSegmentAllocatorAllocHeap(), allocHeapWithMemory);
    KZInstallMsgHandler(cls, QYSegmentAllocatorFreeHeap(), freeHeapWithMemory);
}

// The lock and the pool are the allocator's own; heaps are released by their owner beforehand.
void allocatorFinalize(void* object) {
    auto* allocator = static_cast<QYSegmentAllocator*>(object);
    allocator->lock = static_cast<KZMutex*>(KZRelease(allocator->lock));
    // A non-zero blockSize means KZNodePoolInit ran, so an object whose init stopped before it is
    // not finalized as a pool.
    if (allocator->segmentPool.blockSize != 0) KZNodePoolFinalize(&allocator->segmentPool);
}

// Each segment node comes from the allocator's pool and starts unlinked and free, for the caller
// to link into a heap's list.
QYSegment* newSegment(QYSegmentAllocator* allocator, uint64_t offset, uint64_t size) {
    auto* segment = static_cast<QYSegment*>(KZNodePoolAlloc(&allocator->segmentPool));
    *segment = QYSegment{nullptr, nullptr, offset, size, 0};
    return segment;
}

// Asks the allocator's class for a heap, covers it with one free segment and links it in before the
// first heap with a greater base. NULL when the handler refused.
QYSegmentHeap* addHeap(QYSegmentAllocator* allocator) {
    QYSegmentHeap* heap = nullptr;
    KZSelector* selector = QYSegmentAllocatorAllocHeap();
    KZMsgHandler* handler = KZGetMsgHandler(allocator, selector);
    // Failure is either a non-zero answer or a zero answer that left the heap pointer NULL.
    if (handler->method(allocator, selector, &heap) != 0 || heap == nullptr) return nullptr;

    // A fresh heap is one free segment covering the whole range, so it is also the heap's
    // firstFree.
    QYSegment* whole = newSegment(allocator, heap->base, heap->size);
    heap->segments = whole;
    heap->firstFree = whole;
    heap->usedBytes = 0;
    heap->allocationCount = 0;
    heap->freeBytes = heap->size;
    heap->freeSegmentCount = 1;

    // Walks to the first heap with a strictly greater base. With heaps at 0x1000 and 0x3000, a new
    // heap at 0x2000 goes between them. A heap with an equal base goes after the existing one.
    QYSegmentHeap** link = &allocator->heaps;
    while (*link != nullptr && (*link)->base <= heap->base)
        link = &(*link)->next;
    heap->next = *link;
    *link = heap;
    allocator->heapCount++;
    return heap;
}

// First fit from firstFree; the fit is split when larger. NULL when nothing in the heap fits. A
// full heap has no firstFree.
QYSegment* searchHeap(QYSegmentAllocator* allocator, QYSegmentHeap* heap, uint64_t size) {
    for (QYSegment* segment = heap->firstFree; segment != nullptr; segment = segment->next) {
        // First fit skips used segments and free ones that are too small.
        if (segment->used || segment->size < size) continue;
        // Splitting keeps the tiling exact. A free segment at 0x100 of size 0x400 asked for 0x100
        // becomes a used one at 0x100 of size 0x100, followed by a free one at 0x200 of size
        // 0x300. The free count goes up here and back down below, so its net change is zero.
        if (segment->size > size) {
            QYSegment* rest = newSegment(allocator, segment->offset + size, segment->size - size);
            rest->previous = segment;
            rest->next = segment->next;
            if (segment->next != nullptr) segment->next->previous = rest;
            segment->next = rest;
            segment->size = size;
            heap->freeSegmentCount++;
        }
        segment->used = 1;
        // Searches then skip the used run at the front; the start stays at or before the lowest
        // free segment, so the first fit found is the same.
        if (heap->firstFree == segment) {
            QYSegment* next = segment->next;
            while (next != nullptr && next->used)
                next = next->next;
            // NULL when no free segment follows, which marks the heap full.
            heap->firstFree = next;
        }
        heap->freeSegmentCount--;
        heap->freeBytes -= size;
        heap->usedBytes += size;
        heap->allocationCount++;
        return segment;
    }
    return nullptr;
}

QYSegmentHeap* heapContaining(QYSegmentAllocator* allocator, uint64_t offset) {
    for (QYSegmentHeap* heap = allocator->heaps; heap != nullptr; heap = heap->next) {
        // Comparing offset - base against size avoids computing base + size, which could overflow
        // for a heap near the top of the range.
        if (heap->base <= offset && offset - heap->base < heap->size) return heap;
    }
    return nullptr;
}

QYSegment* segmentContaining(QYSegmentHeap* heap, uint64_t offset) {
    for (QYSegment* segment = heap->segments; segment != nullptr; segment = segment->next) {
        // Any offset inside a segment matches, not only its start, so freeing an interior offset
        // releases the whole segment.
        if (segment->offset <= offset && offset - segment->offset < segment->size) return segment;
    }
    return nullptr;
}

// Folds the free segment `later` into its free predecessor `earlier` and returns its node.
void mergeInto(QYSegmentAllocator* allocator, QYSegmentHeap* heap, QYSegment* earlier, QYSegment* later) {
    earlier->size += later->size;
    earlier->next = later->next;
    if (later->next != nullptr) later->next->previous = earlier;
    // Earlier is free and lies lower, so it takes over as the search start when the absorbed
    // segment held it.
    if (heap->firstFree == later) heap->firstFree = earlier;
    heap->freeSegmentCount--;
    KZNodePoolFree(&allocator->segmentPool, later);
}

} // namespace

KZClass* QYSegmentAllocatorClass() {
    // There is no init function, and the flags are 0 rather than KZClassNoSubclasses, so back ends
    // can subclass it with their own heap handlers.
    static const KZClassDefinition definition{
        "QYSegmentAllocator", KZObjectClass,      sizeof(QYSegmentAllocator), 0, nullptr,
        allocatorFinalize,    installHeapHandlers};
    return KZGetLazyClass(&allocatorClass, definition);
}

QYSegmentAllocator* QYSegmentAllocatorInit(void* object, uint64_t heapSize, uint64_t alignment) {
    auto* allocator = static_cast<QYSegmentAllocator*>(KZSuperInit(object, KZObjectClass()));
    if (allocator == nullptr) return nullptr;
    // Each allocator gets a mutex of its own and a node pool for segments, so different allocators
    // never contend.
    allocator->lock = static_cast<KZMutex*>(KZInit(KZAlloc(KZMutexClass(), 0)));
    KZNodePoolInit(&allocator->segmentPool, sizeof(QYSegment), segmentsPerChunk);
    allocator->heaps = nullptr;
    allocator->heapCount = 0;
    // QYNextPowerOfTwo answers requests above 2^63 unchanged; the largest power of two serves them.
    uint64_t power = QYNextPowerOfTwo(alignment);
    // A non-power result is replaced by 2^63. A request of 24 gives 32; a request of 2 gives 2,
    // which the max below raises to 4.
    if ((power & (power - 1)) != 0) power = uint64_t(1) << 63;
    allocator->alignment = std::max(power, smallestAlignment);
    // A heapSize of 1000 with alignment 64 becomes 1024. When rounding would overflow, the largest
    // multiple of the alignment is used instead.
    if (!roundUp(std::max(heapSize, smallestHeapSize), allocator->alignment, &allocator->heapSize))
        allocator->heapSize = ~(allocator->alignment - 1);
    // 0 works as the failure value for the base class because kz_malloc bases from a successful
    // allocation are non-zero.
    allocator->invalidOffset = 0;
    return allocator;
}

uint64_t QYSegmentAllocatorAlloc(QYSegmentAllocator* allocator, uint64_t size, QYSegmentHeap** outHeap) {
    if (allocator == nullptr) return 0;
    // Rounding happens before locking. A size within alignment - 1 of UINT64_MAX is refused rather
    // than wrapped.
    if (size == 0 || !roundUp(size, allocator->alignment, &size)) return allocator->invalidOffset;

    const AllocatorHold hold(allocator->lock);
    QYSegment* segment = nullptr;
    QYSegmentHeap* heap = allocator->heaps;
    for (; heap != nullptr; heap = heap->next) {
        // The freeBytes test only rules out heaps with too few free bytes in total. Fragmentation
        // can still make searchHeap fail on a heap that passes it.
        if (heap->freeBytes >= size && (segment = searchHeap(allocator, heap, size)) != nullptr) break;
    }
    if (segment == nullptr) {
        // At most one heap is added per call. A rounded size larger than heapSize finds no fit
        // even in the new heap and returns invalidOffset.
        heap = addHeap(allocator);
        if (heap != nullptr) segment = searchHeap(allocator, heap, size);
    }
    if (segment == nullptr) return allocator->invalidOffset;
    if (outHeap != nullptr) *outHeap = heap;
    return segment->offset;
}

void QYSegmentAllocatorFree(QYSegmentAllocator* allocator, uint64_t offset) {
    if (allocator == nullptr || offset == allocator->invalidOffset) return;

    const AllocatorHold hold(allocator->lock);
    QYSegmentHeap* heap = heapContaining(allocator, offset);
    if (heap == nullptr) return;
    QYSegment* segment = segmentContaining(heap, offset);
    if (segment == nullptr) return;
    // Counting a second release would underflow the used totals and push the free ones past the
    // heap size, so a free that lands in a free segment is dropped.
    if (!segment->used) {
#ifndef NDEBUG
        QYReport(QYReportLevelDiagnostic, QYReportCodeGeneral, 0,
                 "QYSegmentAllocatorFree: offset 0x%llX is already free",
                 static_cast<unsigned long long>(offset));
#endif
        return;
    }

    heap->allocationCount--;
    heap->usedBytes -= segment->size;
    heap->freeBytes += segment->size;
    // Counted as a new free segment first; each merge below takes one back, so the count ends at
    // the number of free runs.
    heap->freeSegmentCount++;
    segment->used = 0;

    QYSegment* previous = segment->previous;
    if (previous != nullptr && !previous->used) {
        mergeInto(allocator, heap, previous, segment);
        // Continuing from the merged predecessor lets the next-neighbour check fold in a free run
        // on the other side as well.
        segment = previous;
    }
    QYSegment* next = segment->next;
    if (next != nullptr && !next->used) mergeInto(allocator, heap, segment, next);
    // Moving firstFree back to the freed range keeps it at or before the lowest free segment.
    if (heap->firstFree == nullptr || segment->offset < heap->firstFree->offset) heap->firstFree = segment;
}

void QYSegmentAllocatorReserve(QYSegmentAllocator* allocator, uint64_t bytes) {
    // The heapSize test keeps the division below from dividing by zero.
    if (allocator == nullptr || bytes == 0 || allocator->heapSize == 0) return;
    // With heapSize 256, 1000 bytes adds 3 heaps and 100 bytes adds 1. Heaps the handler refuses
    // are not counted or retried.
    const uint64_t count = std::max<uint64_t>(bytes / allocator->heapSize, 1);
    for (uint64_t i = 0; i < count; i++)
        addHeap(allocator);
}

void QYSegmentAllocatorGetStatistics(QYSegmentAllocator* allocator, uint64_t* outHeapCount,
                                     uint64_t* outAllocationCount, uint64_t* outUsedBytes,
                                     uint64_t* outFreeSegmentCount, uint64_t* outFreeBytes) {
    uint64_t heapCount = 0;
    uint64_t allocationCount = 0;
    uint64_t usedBytes = 0;
    uint64_t freeSegmentCount = 0;
    uint64_t freeBytes = 0;
    // A NULL allocator reports 0 in every output.
    if (allocator != nullptr) {
        const AllocatorHold hold(allocator->lock);
        heapCount = allocator->heapCount;
        for (QYSegmentHeap* heap = allocator->heaps; heap != nullptr; heap = heap->next) {
            allocationCount += heap->allocationCount;
            usedBytes += heap->usedBytes;
            freeSegmentCount += heap->freeSegmentCount;
            freeBytes += heap->freeBytes;
        }
    }
    if (outHeapCount != nullptr) *outHeapCount = heapCount;
    if (outAllocationCount != nullptr) *outAllocationCount = allocationCount;
    if (outUsedBytes != nullptr) *outUsedBytes = usedBytes;
    if (outFreeSegmentCount != nullptr) *outFreeSegmentCount = freeSegmentCount;
    if (outFreeBytes != nullptr) *outFreeBytes = freeBytes;
}

KZSelector* QYSegmentAllocatorAllocHeap() {
    // Subclasses install their own handlers for this selector to supply heaps from other memory.
    return messageSelector(&allocHeapSelector, "QYSegmentAllocatorAllocHeap");
}

KZSelector* QYSegmentAllocatorFreeHeap() {
    return messageSelector(&freeHeapSelector, "QYSegmentAllocatorFreeHeap");
}
