// The script heap's garbage collector: a non-incremental mark and sweep over the live-object
// registry. Roots are the externally referenced objects plus whatever the host marks before the
// collection (the root table and its scheduled threads). Also the collector's statistics, its
// threshold and the clock it times itself with. Main thread only, never while a script runs.
#pragma once

#include <cstdint>

namespace Sprig {

class SprigVM;
class Thread;

// The collection itself: marks from every object with external references, destroys every
// registered object left unmarked and clears the marks of the survivors, prints statistics at
// trace level 1 or more and sets the threshold. Returns the number of unreferenced objects left.
int32_t garbageCollect();

// The host's full collection: takes the start time when tracing, marks the machine's root table
// and each of the threads (null entries are skipped), then garbageCollect. Nothing without a
// machine (returns 0).
int32_t collectGarbage(SprigVM* vm, Thread* const* threads, int32_t threadCount);

} // namespace Sprig

// Registered objects without external references: registry count minus external count.
int32_t PuxSprigUnreferencedCount();
// After each collection the larger of 10000 and the unreferenced count; 0 before the first one.
int32_t PuxSprigGCThreshold();
// The unreferenced count divided by the threshold; 0 while the threshold is not positive.
float PuxSprigGCPressure();
// Seconds since the first call, from the steady high-resolution clock.
double PuxSprigSeconds();
