// The profiler record's construction, recording and averaging.
#include "engine/foundation/PuxProfiler.h"

#include <cstdlib>
#include <cstring>

namespace {

bool validSlot(int32_t slot) {
    return slot >= 0 && slot < PuxProfilerSlotCount;
}

// Heap copy including the NUL, freed in the destructor; null when malloc fails.
char* copyText(const char* text) {
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

} // namespace

PuxProfiler::PuxProfiler() : active{}, position{}, peak{}, samples{}, name{} {
    static const char* const names[PuxProfilerSlotCount] = {"Rendering", "Display",   "Scripts",
                                                            "Updates",   "Script GC", "Savegame"};
    for (int32_t i = 0; i < PuxProfilerSlotCount; i++)
        name[i] = copyText(names[i]);
}

PuxProfiler::~PuxProfiler() {
    for (char* text : name)
        std::free(text);
}

// Out-of-range slots are ignored. The position advances before the write, so the ring overwrites
// its oldest sample, and the first sample after construction lands at index 1.
void PuxProfiler::record(int32_t slot, float milliseconds) {
    if (!validSlot(slot)) return;
    active[slot] = true;
    position[slot] = (position[slot] + 1) % PuxProfilerSampleCount;
    samples[slot][position[slot]] = milliseconds;
}

// One process-wide record, built on the first call.
PuxProfiler* PuxGetProfiler() {
    static PuxProfiler profiler;
    return &profiler;
}

// The sum is divided by the full sample count, so samples not yet recorded count as zero. The peak
// keeps the largest sum, not the largest average, seen by these calls.
float PuxProfilerAverage(PuxProfiler* profiler, int32_t slot) {
    if (profiler == nullptr || !validSlot(slot)) return 0.0f;
    float sum = 0.0f;
    for (float sample : profiler->samples[slot])
        sum += sample;
    if (sum > profiler->peak[slot]) profiler->peak[slot] = sum;
    return sum * (1.0f / PuxProfilerSampleCount);
}
