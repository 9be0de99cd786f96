// The segment allocator over plain memory and over a test subclass with synthetic heap bases:
// sizing, first fit, splitting and merging, reservation, heap order, the statistics invariants
// under random use, repeated frees and a heap based at 0; then scratchpads.
#include "platform/QYScratchpad.h"
#include "platform/QYSegmentAllocator.h"

#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace {

// Mirrors the five counters that QYSegmentAllocatorGetStatistics reports, in the same order, so
// one brace list such as {1, 2, 320, 1, 704} and the defaulted == can compare every total at once.
struct Statistics {
    uint64_t heapCount;
    uint64_t allocationCount;
    uint64_t usedBytes;
    uint64_t freeSegmentCount;
    uint64_t freeBytes;
    bool operator==(const Statistics&) const = default;
};

Statistics statistics(QYSegmentAllocator* allocator) {
    // Zero-initialised so that no field is ever compared with an indeterminate value.
    Statistics s{};
    QYSegmentAllocatorGetStatistics(allocator, &s.heapCount, &s.allocationCount, &s.usedBytes,
                                    &s.freeSegmentCount, &s.freeBytes);
    return s;
}

// Follows the next links from allocator->heaps, so the vector keeps list order, which the tests
// expect to be base order.
std::vector<QYSegmentHeap*> heapsOf(QYSegmentAllocator* allocator) {
    std::vector<QYSegmentHeap*> heaps;
    for (QYSegmentHeap* heap = allocator->heaps; heap != nullptr; heap = heap->next)
        heaps.push_back(heap);
    return heaps;
}

// Checks every structural promise of one heap: the segments tile it in address order with
// consistent links, no two free segments touch, firstFree is not after the lowest free segment,
// and the four counters agree with the segments.
void expectHeapConsistent(const QYSegmentHeap* heap) {
    // Each segment must begin exactly where the one before it ended. Starting at the heap base
    // turns any gap or overlap between segments into an offset mismatch.
    uint64_t expectedOffset = heap->base;
    uint64_t used = 0;
    uint64_t allocations = 0;
    uint64_t freeSegments = 0;
    const QYSegment* previous = nullptr;
    const QYSegment* lowestFree = nullptr;
    // Set once the walk passes firstFree. If the lowest free segment turns up before this is set,
    // firstFree points past a hole that a search starting at firstFree would never visit.
    bool firstFreeSeen = false;
    for (const QYSegment* segment = heap->segments; segment != nullptr; segment = segment->next) {
        // ASSERT_* inside a void helper returns only from this helper, so the walk stops at the
        // first broken link instead of following a bad pointer.
        ASSERT_EQ(segment->previous, previous);
        ASSERT_EQ(segment->offset, expectedOffset);
        ASSERT_GT(segment->size, 0u);
        if (segment == heap->firstFree) firstFreeSeen = true;
        if (segment->used) {
            used += segment->size;
            allocations++;
        } else {
            // Checking only the left neighbour of each free segment covers every adjacent pair, so
            // two free segments that should have merged are caught once, from their right side.
            ASSERT_TRUE(previous == nullptr || previous->used) << "free neighbours at " << segment->offset;
            freeSegments++;
            if (lowestFree == nullptr) {
                lowestFree = segment;
                ASSERT_TRUE(firstFreeSeen) << "firstFree lies after the lowest free segment";
            }
        }
        expectedOffset += segment->size;
        previous = segment;
    }
    EXPECT_TRUE(heap->firstFree == nullptr || firstFreeSeen) << "firstFree is not a segment of the heap";
    // Free bytes that no firstFree leads to could never be handed out again.
    EXPECT_TRUE(heap->firstFree != nullptr || freeSegments == 0) << "a free segment no search reaches";
    EXPECT_EQ(expectedOffset, heap->base + heap->size);
    EXPECT_EQ(heap->usedBytes, used);
    EXPECT_EQ(heap->allocationCount, allocations);
    EXPECT_EQ(heap->freeSegmentCount, freeSegments);
    // freeBytes is not added up from the segments. It is held to the heap size through usedBytes,
    // which was checked on the line above.
    EXPECT_EQ(heap->usedBytes + heap->freeBytes, heap->size);
}

void expectConsistent(QYSegmentAllocator* allocator) {
    uint64_t previousBase = 0;
    for (QYSegmentHeap* heap : heapsOf(allocator)) {
        // GE rather than GT, because the synthetic subclass test builds two heaps on the same
        // base.
        EXPECT_GE(heap->base, previousBase);
        previousBase = heap->base;
        expectHeapConsistent(heap);
    }
}

// Owns an allocator for a test: at the end its heaps go back through the FreeHeap message, as an
// owner releases them, and then the allocator itself.
class AllocatorOwner {
public:
    // Takes over the reference that the allocator was created with and adds none of its own.
    explicit AllocatorOwner(QYSegmentAllocator* allocator) : allocator_(allocator) {}
    ~AllocatorOwner() {
        // The list is detached before any heap is released, so the allocator never holds a heap
        // that has gone. next is read before each call because the handler may free the record, as
        // freeSyntheticHeap does.
        QYSegmentHeap* heap = allocator_->heaps;
        allocator_->heaps = nullptr;
        KZSelector* selector = QYSegmentAllocatorFreeHeap();
        while (heap != nullptr) {
            QYSegmentHeap* next = heap->next;
            // Looks up the handler on the object's own class, so a subclass's FreeHeap answer runs
            // in place of the base class's answer.
            KZGetMsgHandler(allocator_, selector)->method(allocator_, selector, heap);
            heap = next;
        }
        // Released only after every heap has been handed back through FreeHeap.
        KZRelease(allocator_);
    }
    AllocatorOwner(const AllocatorOwner&) = delete;
    AllocatorOwner& operator=(const AllocatorOwner&) = delete;
    QYSegmentAllocator* get() const { return allocator_; }

private:
    QYSegmentAllocator* allocator_;
};

QYSegmentAllocator* newAllocator(uint64_t heapSize, uint64_t alignment) {
    // Zero extra bytes are requested from KZAlloc. The init call receives the raw heap size and
    // alignment and is expected to normalise both.
    return QYSegmentAllocatorInit(KZAlloc(QYSegmentAllocatorClass(), 0), heapSize, alignment);
}

TEST(QYSegmentAllocatorInit, AlignmentAndHeapSize) {
    struct Case {
        uint64_t heapSize, alignment, expectedHeapSize, expectedAlignment;
    };
    // Worked rows. An alignment of 0, 1 or 3 becomes 4, and 3000 becomes 4096. A heap is at least
    // 256 bytes and rounds up to the alignment: 257 with 4 gives 260, 5000 with 4096 gives 8192,
    // and 300 with 512 gives 512.
    const Case cases[] = {
        {100, 3, 256, 4},
        {100, 0, 256, 4},
        {100, 1, 256, 4},
        {100, 64, 256, 64},
        {1000, 256, 1024, 256},
        {256, 4, 256, 4},
        {257, 4, 260, 4},
        {0, 16, 256, 16},
        {5000, 3000, 8192, 4096},
        {300, 512, 512, 512},
        {uint64_t(1) << 40, 8, uint64_t(1) << 40, 8},
    };
    for (const Case& c : cases) {
        AllocatorOwner owner(newAllocator(c.heapSize, c.alignment));
        EXPECT_EQ(owner.get()->alignment, c.expectedAlignment) << c.heapSize << ", " << c.alignment;
        EXPECT_EQ(owner.get()->heapSize, c.expectedHeapSize) << c.heapSize << ", " << c.alignment;
        // An invalid offset of 0 and an empty heap list mean no heap exists until the first
        // request arrives.
        EXPECT_EQ(owner.get()->invalidOffset, 0u);
        EXPECT_EQ(owner.get()->heaps, nullptr);
    }
}

TEST(QYSegmentAllocatorAlloc, RoundsRequestsUpToTheAlignment) {
    AllocatorOwner owner(newAllocator(1024, 256));
    QYSegmentAllocator* allocator = owner.get();
    QYSegmentHeap* heap = nullptr;
    // 1 byte rounds up to 256, so the first segment covers [base, base+256). Then 257 rounds to
    // 512 and is placed directly after it, for 768 bytes in use.
    const uint64_t a = QYSegmentAllocatorAlloc(allocator, 1, &heap);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(a, heap->base);
    EXPECT_EQ(heap->usedBytes, 256u);
    EXPECT_EQ(QYSegmentAllocatorAlloc(allocator, 257, nullptr), heap->base + 256);
    EXPECT_EQ(heap->usedBytes, 256u + 512u);

    // Nothing at all and sizes that cannot be rounded are refused without adding a heap.
    AllocatorOwner fresh(newAllocator(1024, 256));
    // Rounding UINT64_MAX - 10 up to 256 would wrap around, so the request is refused before any
    // heap is made. The 0 expected here is this allocator's invalid offset.
    EXPECT_EQ(QYSegmentAllocatorAlloc(fresh.get(), 0, nullptr), 0u);
    EXPECT_EQ(QYSegmentAllocatorAlloc(fresh.get(), UINT64_MAX - 10, nullptr), 0u);
    EXPECT_EQ(statistics(fresh.get()).heapCount, 0u);
    EXPECT_EQ(QYSegmentAllocatorAlloc(nullptr, 16, nullptr), 0u);
}

TEST(QYSegmentAllocatorAlloc, FirstFitSplitsAndFreeMergesBack) {
    AllocatorOwner owner(newAllocator(1024, 16));
    QYSegmentAllocator* allocator = owner.get();
    QYSegmentHeap* heap = nullptr;
    // With an alignment of 16, a request for 200 becomes 208. So b starts at 112, 320 bytes are
    // used, and one free tail of 704 bytes is left.
    const uint64_t a = QYSegmentAllocatorAlloc(allocator, 100, &heap); // 112 bytes
    const uint64_t b = QYSegmentAllocatorAlloc(allocator, 200, nullptr);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(a, heap->base);
    EXPECT_EQ(b, heap->base + 112);
    EXPECT_EQ(statistics(allocator), (Statistics{1, 2, 112 + 208, 1, 1024 - 320}));
    expectConsistent(allocator);

    // The hole left by a takes the first request that fits in it; a larger one goes past b.
    QYSegmentAllocatorFree(allocator, a);
    // Freeing a leaves two holes, [0,112) and [320,1024), separated by b. That makes 2 free
    // segments and 816 free bytes.
    EXPECT_EQ(statistics(allocator), (Statistics{1, 1, 208, 2, 1024 - 208}));
    // A request for 128 bytes is larger than the 112-byte hole, so it lands in the tail at 320. A
    // request for 48 bytes fits the hole at the base and splits it, leaving 64 free bytes there.
    const uint64_t larger = QYSegmentAllocatorAlloc(allocator, 128, nullptr);
    EXPECT_EQ(larger, heap->base + 320);
    const uint64_t smaller = QYSegmentAllocatorAlloc(allocator, 48, nullptr);
    EXPECT_EQ(smaller, heap->base);
    expectConsistent(allocator);

    // Once all three are freed, every neighbour has merged, so a single free segment of 1024 bytes
    // covers the heap and firstFree points to it.
    for (uint64_t offset : {b, larger, smaller})
        QYSegmentAllocatorFree(allocator, offset);
    EXPECT_EQ(statistics(allocator), (Statistics{1, 0, 0, 1, 1024}));
    ASSERT_NE(heap->segments, nullptr);
    EXPECT_EQ(heap->segments->next, nullptr);
    EXPECT_EQ(heap->segments->size, 1024u);
    EXPECT_EQ(heap->firstFree, heap->segments);
}

TEST(QYSegmentAllocatorFree, MergesWithEitherNeighbourInAnyOrder) {
    // Frees of three neighbours in every order end in one free segment over the heap.
    const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders) {
        AllocatorOwner owner(newAllocator(256, 4));
        QYSegmentAllocator* allocator = owner.get();
        // Four 64-byte requests fill the 256-byte heap exactly, at base, +64, +128 and +192. The
        // last one keeps [192,256) used, so the three freed ranges can merge only with each other.
        uint64_t offsets[3];
        for (uint64_t& offset : offsets)
            offset = QYSegmentAllocatorAlloc(allocator, 64, nullptr);
        QYSegmentAllocatorAlloc(allocator, 64, nullptr); // keeps the tail used
        for (int i : order) {
            QYSegmentAllocatorFree(allocator, offsets[i]);
            expectConsistent(allocator);
        }
        // In every order the end state is [0,192) free and [192,256) used: one allocation of 64
        // bytes and one free segment of 192 bytes.
        EXPECT_EQ(statistics(allocator), (Statistics{1, 1, 64, 1, 192})) << order[0] << order[1] << order[2];
    }
}

TEST(QYSegmentAllocatorFree, AnOffsetInsideASegmentFreesAllOfIt) {
    AllocatorOwner owner(newAllocator(256, 4));
    QYSegmentAllocator* allocator = owner.get();
    const uint64_t a = QYSegmentAllocatorAlloc(allocator, 64, nullptr);
    // a + 63 is the last byte of the 64-byte segment. The whole containing segment is freed and
    // merges with the free tail, giving one free segment of 256 bytes.
    QYSegmentAllocatorFree(allocator, a + 63);
    EXPECT_EQ(statistics(allocator), (Statistics{1, 0, 0, 1, 256}));
}

TEST(QYSegmentAllocatorFree, IgnoresOffsetsThatNameNoAllocation) {
    AllocatorOwner owner(newAllocator(256, 4));
    QYSegmentAllocator* allocator = owner.get();
    QYSegmentHeap* heap = nullptr;
    QYSegmentAllocatorAlloc(allocator, 64, &heap);
    QYSegmentAllocatorAlloc(allocator, 64, nullptr);
    const Statistics before = statistics(allocator);
    // The invalid value, the byte before the heap, the first byte past its end and an offset far
    // beyond it all lie outside every segment.
    for (uint64_t offset :
         {allocator->invalidOffset, heap->base - 1, heap->base + heap->size, heap->base + heap->size + 4096})
        QYSegmentAllocatorFree(allocator, offset);
    QYSegmentAllocatorFree(nullptr, heap->base);
    EXPECT_EQ(statistics(allocator), before);
    expectConsistent(allocator);
}

TEST(QYSegmentAllocatorFree, ARepeatedFreeChangesNothingAndIsReported) {
    AllocatorOwner owner(newAllocator(256, 4));
    QYSegmentAllocator* allocator = owner.get();
    const uint64_t a = QYSegmentAllocatorAlloc(allocator, 64, nullptr);
    const uint64_t b = QYSegmentAllocatorAlloc(allocator, 64, nullptr);
    QYSegmentAllocatorAlloc(allocator, 64, nullptr);
    QYSegmentAllocatorFree(allocator, a);
    // After both frees the heap is laid out as [0,128) free, [128,192) used and [192,256) never
    // allocated, which gives {1, 1, 64, 2, 192}.
    QYSegmentAllocatorFree(allocator, b); // merged with a
    const Statistics before = statistics(allocator);
    EXPECT_EQ(before, (Statistics{1, 1, 64, 2, 192}));

    QYReportRecorderClear();
    // All three offsets fall inside free segments. a and b + 8 land in the merged run, and base +
    // 200 lands in the tail. Each call is therefore a free of bytes that are already free.
    QYSegmentAllocatorFree(allocator, a);
    QYSegmentAllocatorFree(allocator, b + 8);
    QYSegmentAllocatorFree(allocator, allocator->heaps->base + 200); // the untouched tail
    EXPECT_EQ(statistics(allocator), before);
    expectConsistent(allocator);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
#ifdef NDEBUG
    EXPECT_TRUE(reports.empty());
#else
    // One diagnostic is expected for each of the three frees, and only in builds without NDEBUG.
    ASSERT_EQ(reports.size(), 3u);
    for (const QYRecordedReport& report : reports) {
        EXPECT_EQ(report.level, QYReportLevelDiagnostic);
        EXPECT_EQ(report.code, QYReportCodeGeneral);
        EXPECT_NE(report.text.find("already free"), std::string::npos) << report.text;
    }
#endif
    // Cleared again so that no later test inherits these reports.
    QYReportRecorderClear();
}

TEST(QYSegmentAllocatorAlloc, ARequestLargerThanAHeapAddsAnEmptyHeapAndFails) {
    AllocatorOwner owner(newAllocator(256, 4));
    QYSegmentAllocator* allocator = owner.get();
    QYSegmentHeap* heap = nullptr;
    // 257 bytes cannot fit a 256-byte heap. The test still expects a heap to be added, and expects
    // the call to answer the invalid offset with the heap output left null.
    EXPECT_EQ(QYSegmentAllocatorAlloc(allocator, 257, &heap), allocator->invalidOffset);
    EXPECT_EQ(heap, nullptr);
    EXPECT_EQ(statistics(allocator), (Statistics{1, 0, 0, 1, 256}));
    // The empty heap serves the next request that fits.
    QYSegmentHeap* first = allocator->heaps;
    EXPECT_EQ(QYSegmentAllocatorAlloc(allocator, 256, &heap), first->base);
    EXPECT_EQ(heap, first);
    // The empty heap takes the 256-byte request, so no second heap is added.
    EXPECT_EQ(statistics(allocator).heapCount, 1u);
}

TEST(QYSegmentAllocatorAlloc, AddsHeapsWhenFullAndNamesTheHeapOfEachSegment) {
    AllocatorOwner owner(newAllocator(256, 4));
    QYSegmentAllocator* allocator = owner.get();
    QYSegmentHeap* first = nullptr;
    QYSegmentHeap* second = nullptr;
    // The first heap has 56 bytes left after this request. A request for 100 bytes does not fit
    // there, so a second heap is made for it.
    QYSegmentAllocatorAlloc(allocator, 200, &first);
    const uint64_t other = QYSegmentAllocatorAlloc(allocator, 100, &second);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(other, second->base);
    // A small request still fits the first heap's tail, which comes first in base order or not.
    QYSegmentHeap* small = nullptr;
    const uint64_t tail = QYSegmentAllocatorAlloc(allocator, 56, &small);
    EXPECT_EQ(small, first);
    EXPECT_EQ(tail, first->base + 200);
    // Totals: 2 heaps and 3 allocations, with 200 + 100 + 56 = 356 bytes used. The first heap is
    // full, so only the second heap's 156-byte tail is free.
    EXPECT_EQ(statistics(allocator), (Statistics{2, 3, 356, 1, 156}));
    expectConsistent(allocator);
}

TEST(QYSegmentAllocatorReserve, AddsWholeHeapsUpFront) {
    struct Case {
        uint64_t bytes, heaps;
    };
    // The expected heap counts match the byte count divided by 256 and rounded down, with a
    // minimum of one heap for any nonzero count. So 255 gives 1, and 1023 gives 3 rather than 4.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{255, 1}, Case{512, 2}, Case{3 * 256 + 255, 3}}) {
        AllocatorOwner owner(newAllocator(256, 4));
        QYSegmentAllocatorReserve(owner.get(), c.bytes);
        EXPECT_EQ(statistics(owner.get()), (Statistics{c.heaps, 0, 0, c.heaps, c.heaps * 256})) << c.bytes;
        expectConsistent(owner.get());
    }
    AllocatorOwner owner(newAllocator(256, 4));
    QYSegmentAllocatorReserve(owner.get(), 1024);
    QYSegmentHeap* heap = nullptr;
    // With four empty heaps reserved, a 256-byte request fills the first heap in list order and no
    // heap is added.
    EXPECT_EQ(QYSegmentAllocatorAlloc(owner.get(), 256, &heap), owner.get()->heaps->base);
    EXPECT_EQ(statistics(owner.get()).heapCount, 4u);
    // A null allocator must be ignored, with no crash.
    QYSegmentAllocatorReserve(nullptr, 1024);
}

// Random allocations and frees against a record of what is live: after every step the heaps stay
// consistent and the totals match the live set.
TEST(QYSegmentAllocatorStatistics, StayConsistentUnderRandomUse) {
    AllocatorOwner owner(newAllocator(4096, 16));
    QYSegmentAllocator* allocator = owner.get();
    // A fixed seed makes any failing step reproducible.
    std::mt19937 random(12345);
    std::map<uint64_t, uint64_t> live; // offset to rounded size
    for (int step = 0; step < 4000; step++) {
        // Allocation is favoured slightly over freeing, so the live set grows over the run and
        // forces new heaps. A free is attempted only when something is live.
        const bool allocate = live.empty() || random() % 100 < 55;
        if (allocate) {
            // Most sizes fall between 1 and 300 bytes. About one in eight can reach 4096 bytes,
            // the full heap size, so no single request is ever too large to succeed.
            const uint64_t size = 1 + random() % (random() % 8 == 0 ? 4096 : 300);
            QYSegmentHeap* heap = nullptr;
            const uint64_t offset = QYSegmentAllocatorAlloc(allocator, size, &heap);
            ASSERT_NE(offset, allocator->invalidOffset);
            ASSERT_TRUE(heap != nullptr && offset >= heap->base && offset < heap->base + heap->size);
            // Mirrors the rounding to an alignment of 16. For example, 100 becomes 112, and that
            // is the amount the allocator should count as used.
            const uint64_t rounded = (size + 15) & ~uint64_t(15);
            // If the insert fails, the allocator has handed out an offset that is still live.
            ASSERT_TRUE(live.emplace(offset, rounded).second);
        } else {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            // Frees through a random byte inside the rounded size, which relies on lookup by
            // containing segment rather than by exact start.
            QYSegmentAllocatorFree(allocator, it->first + random() % it->second);
            live.erase(it);
        }
        // The full structural walk is costly, so it runs every 50 steps and on each of the last 49
        // steps. The totals below are checked on every step.
        if (step % 50 == 0 || step > 3950) expectConsistent(allocator);

        const Statistics s = statistics(allocator);
        uint64_t usedBytes = 0;
        for (const auto& [offset, size] : live)
            usedBytes += size;
        ASSERT_EQ(s.allocationCount, live.size());
        ASSERT_EQ(s.usedBytes, usedBytes);
        // Every byte of every heap is counted exactly once, as either used or free.
        ASSERT_EQ(s.usedBytes + s.freeBytes, s.heapCount * 4096);
        ASSERT_EQ(s.heapCount, heapsOf(allocator).size());
    }
    while (!live.empty()) {
        QYSegmentAllocatorFree(allocator, live.begin()->first);
        live.erase(live.begin());
    }
    const Statistics s = statistics(allocator);
    // Heaps are not given back when they empty. heapCount can be any value, but each heap must be
    // left as one free segment.
    EXPECT_EQ(s, (Statistics{s.heapCount, 0, 0, s.heapCount, s.heapCount * 4096}));
}

// Several threads allocating and freeing at once leave the heaps consistent and, once every
// thread has freed what it took, empty.
TEST(QYSegmentAllocatorStatistics, StayConsistentUnderConcurrentUse) {
    AllocatorOwner owner(newAllocator(2048, 16));
    QYSegmentAllocator* allocator = owner.get();
    std::vector<std::thread> threads;
    for (unsigned seed = 1; seed <= 4; seed++) {
        // Each thread frees only the offsets it took, newest first, so the allocator's own state
        // is all the threads share.
        threads.emplace_back([allocator, seed] {
            std::mt19937 random(seed);
            std::vector<uint64_t> mine;
            for (int step = 0; step < 1000; step++) {
                if (mine.empty() || random() % 2 == 0) {
                    mine.push_back(QYSegmentAllocatorAlloc(allocator, 1 + random() % 500, nullptr));
                } else {
                    QYSegmentAllocatorFree(allocator, mine.back());
                    mine.pop_back();
                }
            }
            for (uint64_t offset : mine)
                QYSegmentAllocatorFree(allocator, offset);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Checked only after every join, so no thread is changing the lists during the walk.
    expectConsistent(allocator);
    const Statistics s = statistics(allocator);
    EXPECT_EQ(s, (Statistics{s.heapCount, 0, 0, s.heapCount, s.heapCount * 2048}));
}

// A subclass in the manner of the GPU back ends: synthetic bases handed out in a given order
// (from 0 unless told otherwise), records freed by its own FreeHeap answer, and a switch that
// makes its AllocHeap answer refuse.
struct SyntheticAllocator {
    // The base object comes first, so a pointer to this struct and to its QYSegmentAllocator
    // address the same object. The casts in the handlers and in newSyntheticAllocator depend on
    // this.
    QYSegmentAllocator base;
    const uint64_t* bases; // the bases to hand out in turn, or NULL for 0, heapSize, 2 heapSize ...
    // Counts the heaps handed out. It serves as the index into bases, or as the multiplier of
    // heapSize when bases is null. bases therefore needs one entry for every heap that will be
    // made.
    uint64_t heapsMade;
    bool refuse;
};

intptr_t allocSyntheticHeap(void* object, KZSelector*, void* argument) {
    auto* allocator = static_cast<SyntheticAllocator*>(object);
    // A nonzero answer refuses the heap. This return comes before heapsMade is incremented, so
    // refused requests use up no base.
    if (allocator->refuse) return 1;
    // Only base and size are filled in. The other fields stay zero from calloc, and no memory
    // backs the range, because the tests use offsets only.
    auto* heap = static_cast<QYSegmentHeap*>(calloc(1, sizeof(QYSegmentHeap)));
    heap->base = allocator->bases != nullptr ? allocator->bases[allocator->heapsMade]
                                             : allocator->heapsMade * allocator->base.heapSize;
    heap->size = allocator->base.heapSize;
    allocator->heapsMade++;
    *static_cast<QYSegmentHeap**>(argument) = heap;
    return 0;
}

// Frees only the record that allocSyntheticHeap obtained with calloc. No backing memory exists to
// release.
intptr_t freeSyntheticHeap(void*, KZSelector*, void* argument) {
    free(argument);
    return 0;
}

KZLazyClass syntheticClass;

KZClass* SyntheticAllocatorClass() {
    // The definition names QYSegmentAllocatorClass as the superclass and sizes instances to hold
    // the extra fields. Its set-up function replaces the two heap messages, which makes this
    // class, not the base class, the source and sink of heaps.
    static const KZClassDefinition definition{
        "SyntheticAllocatorForTests",
        QYSegmentAllocatorClass,
        sizeof(SyntheticAllocator),
        0,
        nullptr,
        nullptr,
        [](KZClass* cls) {
            KZInstallMsgHandler(cls, QYSegmentAllocatorAllocHeap(), allocSyntheticHeap);
            KZInstallMsgHandler(cls, QYSegmentAllocatorFreeHeap(), freeSyntheticHeap);
        }};
    return KZGetLazyClass(&syntheticClass, definition);
}

SyntheticAllocator* newSyntheticAllocator(uint64_t heapSize, const uint64_t* bases = nullptr) {
    auto* allocator = reinterpret_cast<SyntheticAllocator*>(
        QYSegmentAllocatorInit(KZAlloc(SyntheticAllocatorClass(), 0), heapSize, 16));
    // Set after init, because a heap based at 0 makes 0 a real offset, so it cannot serve as the
    // failure value.
    allocator->base.invalidOffset = UINT64_MAX;
    // The bases array is not copied, so it must outlive the allocator.
    allocator->bases = bases;
    return allocator;
}

QYSegmentAllocator* asAllocator(SyntheticAllocator* allocator) {
    return &allocator->base;
}

TEST(QYSegmentAllocatorSubclass, AHeapBasedAtZeroGivesOffsetZeroAndTakesItBack) {
    SyntheticAllocator* synthetic = newSyntheticAllocator(1024);
    AllocatorOwner owner(asAllocator(synthetic));
    QYSegmentAllocator* allocator = owner.get();
    EXPECT_TRUE(KZIsKindOfClass(allocator, QYSegmentAllocatorClass()));

    QYSegmentHeap* heap = nullptr;
    // The first segment of a heap based at 0 starts at offset 0. The second starts at 64.
    EXPECT_EQ(QYSegmentAllocatorAlloc(allocator, 64, &heap), 0u);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->base, 0u);
    EXPECT_EQ(QYSegmentAllocatorAlloc(allocator, 64, nullptr), 64u);
    QYSegmentAllocatorFree(allocator, 0);
    // The layout is now [0,64) free, [64,128) used and [128,1024) free. That gives one allocation,
    // two free segments and 960 free bytes.
    EXPECT_EQ(statistics(allocator), (Statistics{1, 1, 64, 2, 960}));
    // The 32-byte request reuses the hole at offset 0.
    EXPECT_EQ(QYSegmentAllocatorAlloc(allocator, 32, nullptr), 0u);

    // Failures answer the subclass's invalid value, which free then ignores.
    EXPECT_EQ(QYSegmentAllocatorAlloc(allocator, 2048, nullptr), UINT64_MAX);
    EXPECT_EQ(statistics(allocator).heapCount, 2u);
    const Statistics before = statistics(allocator);
    QYSegmentAllocatorFree(allocator, UINT64_MAX);
    EXPECT_EQ(statistics(allocator), before);
    // The second heap starts where the first ends and is told apart from it.
    EXPECT_EQ(QYSegmentAllocatorAlloc(allocator, 1024, &heap), 1024u);
    EXPECT_EQ(heap->base, 1024u);
    expectConsistent(allocator);
}

TEST(QYSegmentAllocatorSubclass, HeapsAreKeptInBaseOrderWhateverOrderTheyArrive) {
    // Arrival order for the four heaps. The repeated 1000 checks how ties are ordered.
    const uint64_t bases[] = {3000, 1000, 2000, 1000};
    SyntheticAllocator* synthetic = newSyntheticAllocator(256, bases);
    AllocatorOwner owner(asAllocator(synthetic));
    QYSegmentAllocator* allocator = owner.get();
    // Each reservation of 256 bytes adds exactly one heap, so the four calls use the bases in the
    // order given.
    QYSegmentAllocatorReserve(allocator, 256);
    QYSegmentAllocatorReserve(allocator, 256);
    QYSegmentAllocatorReserve(allocator, 256);
    QYSegmentAllocatorReserve(allocator, 256);
    std::vector<uint64_t> order;
    std::vector<QYSegmentHeap*> heaps = heapsOf(allocator);
    for (QYSegmentHeap* heap : heaps)
        order.push_back(heap->base);
    EXPECT_EQ(order, (std::vector<uint64_t>{1000, 1000, 2000, 3000}));
    // A later heap with an equal base goes after the earlier one.
    EXPECT_EQ(heaps[1]->next, heaps[2]);
    EXPECT_EQ(statistics(allocator).heapCount, 4u);
    // First fit searches in base order.
    QYSegmentHeap* heap = nullptr;
    // Although the heap at 3000 arrived first, the search starts at the first heap in the list,
    // the earliest heap based at 1000.
    EXPECT_EQ(QYSegmentAllocatorAlloc(allocator, 16, &heap), 1000u);
    EXPECT_EQ(heap, heaps[0]);
}

TEST(QYSegmentAllocatorSubclass, ARefusedHeapFailsTheAllocationAndIsSkippedByReserve) {
    SyntheticAllocator* synthetic = newSyntheticAllocator(256);
    AllocatorOwner owner(asAllocator(synthetic));
    synthetic->refuse = true;
    // With every heap refused, the request fails with the subclass's invalid value. The empty
    // Statistics{} expected next shows that Reserve added nothing as well.
    EXPECT_EQ(QYSegmentAllocatorAlloc(owner.get(), 16, nullptr), UINT64_MAX);
    QYSegmentAllocatorReserve(owner.get(), 1024);
    EXPECT_EQ(statistics(owner.get()), (Statistics{}));
    synthetic->refuse = false;
    // No base was used while heaps were refused, so the first heap made now is based at 0 and the
    // first offset is 0.
    EXPECT_EQ(QYSegmentAllocatorAlloc(owner.get(), 16, nullptr), 0u);
}

TEST(QYScratchpad, GivesZeroedBytesThatLiveUntilThePoolDrains) {
    KZPushAutoreleasePool();
    // The expected sizes are the two arguments multiplied together: 10 × 12 = 120 bytes and 3 ×
    // 1000 = 3000 bytes, each zero-filled.
    auto* first = static_cast<uint8_t*>(QYScratchpadAlloc(10, 12));
    auto* second = static_cast<uint8_t*>(QYScratchpadAlloc(3, 1000));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(std::all_of(first, first + 120, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(second, second + 3000, [](uint8_t b) { return b == 0; }));
    // Writing the full extent of each block checks that the blocks are as large as requested.
    std::memset(first, 0xAB, 120);
    std::memset(second, 0xCD, 3000);
    EXPECT_EQ(first[119], 0xAB);
    EXPECT_EQ(second[0], 0xCD);
    // A count of 0 still answers a non-null pointer.
    EXPECT_NE(QYScratchpadAlloc(0, 16), nullptr);
    // SIZE_MAX / 2 × 3 overflows size_t, so the call answers null instead of returning a short
    // block. SIZE_MAX - 8 × 1 does not overflow the product but is refused as well.
    EXPECT_EQ(QYScratchpadAlloc(SIZE_MAX / 2, 3), nullptr);
    EXPECT_EQ(QYScratchpadAlloc(SIZE_MAX - 8, 1), nullptr);
    // Both blocks are expected to stay valid until this pool drains.
    KZPopAutoreleasePool();
    // Scratchpads cannot be subclassed.
    EXPECT_NE(QYScratchpadClass()->options & KZClassNoSubclasses, 0u);
}

} // namespace
