// Marking through a work list, the sweep over the registry, the trace statistics and the
// threshold. The sweep runs from the last registry slot down: destroying an object moves the
// last registered one into its slot, and that one has already been visited.
#include "sprig/vm/SprigCollector.h"

#include "sprig/vm/SprigRefCounted.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "sprig/vm/SprigPrint.h"

#include "engine/foundation/PuxLog.h"

#include "sys/GloamrunAssert.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace Sprig {

namespace {

// The room the mark queue always has.
constexpr size_t MinimumMarkQueue = 4096;

// Objects marked whose references are still to be marked. Its storage is kept between
// collections, so a steady heap marks without allocating. Marking never makes it grow: a
// collection first tries to give it room for every registered object, and when memory is short
// an object that finds it full is marked as overflowed instead and queued by a later pass over
// the registry, so a collection always completes. The slots are used by index (the vector's
// size is the room), so queueing is a store and never reaches the vector's growth path.
struct MarkQueue {
    // Left uninitialised: only the slots below count are ever read, so making room touches no
    // memory beyond what the queue holds.
    std::unique_ptr<RefCounted*[]> slots;
    size_t room = 0;
    size_t count = 0;

    bool empty() const { return count == 0; }
    bool full() const { return count == room; }
    void push(RefCounted* object) { slots[count++] = object; }
    RefCounted* pop() { return slots[--count]; }
    // The object queued the given number of places before the last one, or null.
    RefCounted* behindLast(size_t places) const {
        return count > places ? slots[count - 1 - places] : nullptr;
    }
    // Room for at least n objects, and an eighth more so that a slowly growing heap does not
    // reallocate at every collection. Throws std::bad_alloc, changing nothing, without memory.
    void makeRoom(size_t n) {
        if (room >= n) return;
        size_t larger = n + n / 8;
        std::unique_ptr<RefCounted*[]> grown(new RefCounted*[larger]);
        std::copy(slots.get(), slots.get() + count, grown.get());
        slots = std::move(grown);
        room = larger;
    }
};
MarkQueue& markQueue = []() -> MarkQueue& {
    auto* queue = new MarkQueue();
    queue->makeRoom(MinimumMarkQueue);
    return *queue;
}();
bool markOverflowed = false;

int32_t threshold = 0;
constexpr int32_t SweepPrefetchDistance = 16;
constexpr size_t MarkPrefetchDistance = 16;
constexpr int32_t MarkPrefetchLines = 6;
double startTime = 0.0;

// Leaves waiting for their mark, in the order they came: the oldest is marked when a new one
// takes its place, by which time the fetch issued for it has mostly arrived.
constexpr uint32_t LeafDelay = 8;
RefCounted* pendingLeaves[LeafDelay] = {};
uint32_t nextLeaf = 0;

void markPendingLeaves() {
    for (RefCounted*& leaf : pendingLeaves) {
        markLeaf(leaf);
        leaf = nullptr;
    }
}

// Queues the overflowed objects, as many as the queue takes; the rest stay overflowed.
void requeueOverflowed() {
    markOverflowed = false;
    uint8_t* marks = registryMarks();
    for (int32_t i = 0; i < liveObjectCount(); i++) {
        if (marks[i] != MarkedToQueue) continue;
        if (markQueue.full()) {
            markOverflowed = true;
            return;
        }
        marks[i] = Marked;
        markQueue.push(liveObjectList()[i]);
    }
}

void drainQueuedObjects() {
    while (!markQueue.empty()) {
        // The queue is worked from its end, so the object a few places before the end is marked
        // a few steps from now: fetching what its marking reads (a table's used nodes) now
        // overlaps the wait for its memory with the work in between.
        // What it reads is found through the object's first line, which is fetched twice as
        // far ahead: objects queued long ago may have left the nearer caches.
        if (RefCounted* further = markQueue.behindLast(2 * MarkPrefetchDistance)) __builtin_prefetch(further);
        if (RefCounted* ahead = markQueue.behindLast(MarkPrefetchDistance)) ahead->prefetchForMarking();
        markQueue.pop()->markReferences();
    }
}

void drainMarkQueue() {
    drainQueuedObjects();
    while (markOverflowed) {
        requeueOverflowed();
        drainQueuedObjects();
    }
    markPendingLeaves();
}

// Destroyed objects by kind, for the trace.
struct SweepCounts {
    int32_t arrays = 0;
    int32_t tables = 0;
    int32_t strings = 0;
    int32_t closures = 0;
    int32_t pointers = 0;
    int32_t total = 0;

    void count(int32_t tag) {
        switch (tag) {
        case TypeArray:
            arrays++;
            break;
        case TypeTable:
            tables++;
            break;
        case TypeString:
            strings++;
            break;
        case TypeClosure:
            closures++;
            break;
        case TypePointer:
            pointers++;
            break;
        default:
            break;
        }
        total++;
    }
};

// Marks with the given roots, the externally referenced objects among them. The queue is given
// room for every registered object first (each is queued at most once) where memory allows.
template <class MarkRoots>
void markFrom(MarkRoots markRoots) {
    try {
        markQueue.makeRoom(static_cast<size_t>(liveObjectCount()));
    } catch (const std::bad_alloc&) {
        // Marking makes do with the room the queue has.
    }
    markRoots();
    int32_t external = externalObjectCount();
    for (int32_t i = 0; i < external; i++) {
        RefCounted* object = liveObjectList()[i];
        if (object != nullptr && object->externalRefs > 0) queueForMarking(object);
    }
    drainMarkQueue();
}

void printStatistics(const SweepCounts& removed, int32_t countBefore) {
    PuxLogInfoToFile("PuxSprigVM::garbageCollect (optimized mark-and-sweep): %g",
                     PuxSprigSeconds() - startTime);
    if (removed.arrays != 0) vmPrint("Removed %d Arrays.\n", removed.arrays);
    if (removed.tables != 0) vmPrint("Removed %d Tables.\n", removed.tables);
    if (removed.strings != 0) vmPrint("Removed %d Strings.\n", removed.strings);
    if (removed.closures != 0) vmPrint("Removed %d Closures.\n", removed.closures);
    if (removed.pointers != 0) vmPrint("Removed %d Pointers.\n", removed.pointers);
    if (liveObjectCount() < countBefore) {
        vmPrint("Deleted: %d / %d.\n", removed.total, countBefore);
        vmPrint("Total active: %d.\n", liveObjectCount());
    }
}

constexpr int32_t SweepSkipWidth = 8;

// Whether none of the eight marks from the given one is Unmarked (0).
bool allMarked(const uint8_t* marks) {
    uint64_t word;
    std::memcpy(&word, marks, sizeof word);
    constexpr uint64_t Ones = 0x0101010101010101ull;
    return ((word - Ones) & ~word & (Ones << 7)) == 0;
}

// Destroys every registered object left unmarked after a complete marking, then clears the
// marks. The survivors are not touched: their marks lie in the registry.
int32_t sweep() {
    bool tracing = objectTraceLevel >= 1;
    int32_t countBefore = liveObjectCount();
    SweepCounts removed;
    for (int32_t i = countBefore - 1; i >= 0; i--) {
        // Survivors are the rule: eight marked slots in a row are passed over at once. The marks
        // of the slots from liveObjectCount up are 0, so a word without a zero byte lies below it.
        if (i >= SweepSkipWidth && allMarked(registryMarks() + i + 1 - SweepSkipWidth)) {
            i -= SweepSkipWidth - 1;
            continue;
        }
        // A destructor may give back counted references, which reorders the referenced part
        // below this slot (the marks move along); it never removes other objects, but the bound
        // is checked anyway.
        if (i >= liveObjectCount()) continue;
        // The registry may have moved its storage during a destructor, so it is read afresh.
        const uint8_t* marks = registryMarks();
        RefCounted* const* objects = liveObjectList();
        // The garbage lies all over the heap: fetching what a destructor will read a few slots
        // ahead hides the wait.
        if (i >= SweepPrefetchDistance && marks[i - SweepPrefetchDistance] == Unmarked)
            __builtin_prefetch(objects[i - SweepPrefetchDistance]);
        if (marks[i] != Unmarked) continue;
        RefCounted* object = objects[i];
        if (object == nullptr) continue;
        if (tracing) removed.count(object->typeTag());
        RefCounted::destroy(object);
    }
    clearRegistryMarks();

    if (tracing) printStatistics(removed, countBefore);
    int32_t unreferenced = PuxSprigUnreferencedCount();
    threshold = unreferenced > 10000 ? unreferenced : 10000;
    return unreferenced;
}

} // namespace

void queueForMarking(RefCounted* object) {
    if (object == nullptr || object->registryIndex < 0) return;
    GLOAMRUN_ASSERT(object->registryIndex < liveObjectCount(), "a registered object's slot is live");
    uint8_t& mark = registryMarks()[object->registryIndex];
    if (mark != Unmarked) return;
    if (markQueue.full()) {
        mark = MarkedToQueue;
        markOverflowed = true;
        return;
    }
    mark = Marked;
    markQueue.push(object);
}

void queueLeafForMarking(RefCounted* object) {
    if (object == nullptr) return;
    // Only the slot index is read from the leaf; its mark is set in the registry.
    __builtin_prefetch(object);
    RefCounted* due = pendingLeaves[nextLeaf];
    pendingLeaves[nextLeaf] = object;
    nextLeaf = (nextLeaf + 1) % LeafDelay;
    markLeaf(due);
}

void RefCounted::prefetchForMarking() const {
    const char* object = reinterpret_cast<const char*>(this);
    for (int32_t line = 1; line <= MarkPrefetchLines; line++)
        __builtin_prefetch(object + line * 64);
}

void RefCounted::mark() {
    queueForMarking(this);
    drainMarkQueue();
}

int32_t garbageCollect() {
    if (objectTraceLevel >= 1) startTime = PuxSprigSeconds();
    // The externally referenced objects are exactly the first part of the registry.
    markFrom([] {});
    return sweep();
}

int32_t collectGarbage(SprigVM* vm, Thread* const* threads, int32_t threadCount) {
    if (vm == nullptr) return 0;
    if (objectTraceLevel >= 1) startTime = PuxSprigSeconds();
    markFrom([&] {
        if (vm->root != nullptr) vm->root->mark();
        for (int32_t i = 0; threads != nullptr && i < threadCount; i++) {
            if (threads[i] != nullptr) threads[i]->mark();
        }
    });
    return sweep();
}

} // namespace Sprig

int32_t PuxSprigUnreferencedCount() {
    return Sprig::liveObjectCount() - Sprig::externalObjectCount();
}

int32_t PuxSprigGCThreshold() {
    return Sprig::threshold;
}

float PuxSprigGCPressure() {
    if (Sprig::threshold <= 0) return 0.0f;
    return static_cast<float>(PuxSprigUnreferencedCount()) / static_cast<float>(Sprig::threshold);
}

double PuxSprigSeconds() {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point first = Clock::now();
    return std::chrono::duration<double>(Clock::now() - first).count();
}
