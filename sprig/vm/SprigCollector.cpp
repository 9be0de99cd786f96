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

#include <chrono>
#include <vector>

namespace Sprig {

namespace {

// Objects marked whose references are still to be marked. Its storage is kept between
// collections, so a steady heap marks without allocating.
std::vector<RefCounted*> markQueue;

int32_t threshold = 0;
constexpr int32_t SweepPrefetchDistance = 16;
constexpr size_t MarkPrefetchDistance = 6;
constexpr int32_t MarkPrefetchLines = 6;
double startTime = 0.0;
// Set when the host took the start time for the collection under way.
bool startTaken = false;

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

void drainMarkQueue() {
    while (!markQueue.empty()) {
        // The queue is worked from its end, so the object a few places before the end is marked
        // a few steps from now: fetching the start of it (a small table's nodes live there) now
        // overlaps the wait for its memory with the work in between.
        size_t queued = markQueue.size();
        if (queued > MarkPrefetchDistance) {
            const char* ahead = reinterpret_cast<const char*>(markQueue[queued - 1 - MarkPrefetchDistance]);
            for (int32_t line = 1; line <= MarkPrefetchLines; line++)
                __builtin_prefetch(ahead + line * 64);
        }
        RefCounted* object = markQueue.back();
        markQueue.pop_back();
        object->markReferences();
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

} // namespace

void queueForMarking(RefCounted* object) {
    if (object == nullptr || object->marked != 0 || object->isStatic()) return;
    object->marked = 1;
    markQueue.push_back(object);
}

void queueLeafForMarking(RefCounted* object) {
    if (object == nullptr) return;
    __builtin_prefetch(object, 1);
    RefCounted* due = pendingLeaves[nextLeaf];
    pendingLeaves[nextLeaf] = object;
    nextLeaf = (nextLeaf + 1) % LeafDelay;
    markLeaf(due);
}

void RefCounted::mark() {
    queueForMarking(this);
    drainMarkQueue();
}

int32_t garbageCollect() {
    bool tracing = objectTraceLevel >= 1;
    if (tracing && !startTaken) startTime = PuxSprigSeconds();
    startTaken = false;

    // The externally referenced objects are exactly the first part of the registry.
    int32_t external = externalObjectCount();
    for (int32_t i = 0; i < external; i++) {
        RefCounted* object = liveObjectList()[i];
        if (object != nullptr && object->externalRefs > 0) queueForMarking(object);
    }
    drainMarkQueue();

    int32_t countBefore = liveObjectCount();
    SweepCounts removed;
    for (int32_t i = countBefore - 1; i >= 0; i--) {
        // A destructor may give back counted references, which reorders the referenced part
        // below this slot; it never removes other objects, but the bound is checked anyway.
        if (i >= liveObjectCount()) continue;
        RefCounted* object = liveObjectList()[i];
        // The objects lie all over the heap: fetching the ones a few slots ahead hides the wait.
        if (i >= SweepPrefetchDistance) __builtin_prefetch(liveObjectList()[i - SweepPrefetchDistance]);
        if (object == nullptr) continue;
        if (object->marked != 0) {
            object->marked = 0;
            continue;
        }
        if (tracing) removed.count(object->typeTag());
        RefCounted::destroy(object);
    }

    if (tracing) printStatistics(removed, countBefore);
    int32_t unreferenced = PuxSprigUnreferencedCount();
    threshold = unreferenced > 10000 ? unreferenced : 10000;
    return unreferenced;
}

int32_t collectGarbage(SprigVM* vm, Thread* const* threads, int32_t threadCount) {
    if (vm == nullptr) return 0;
    if (objectTraceLevel >= 1) {
        startTime = PuxSprigSeconds();
        startTaken = true;
    }
    if (vm->root != nullptr) vm->root->mark();
    for (int32_t i = 0; threads != nullptr && i < threadCount; i++) {
        if (threads[i] != nullptr) threads[i]->mark();
    }
    return garbageCollect();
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
