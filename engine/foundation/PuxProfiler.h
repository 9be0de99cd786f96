// The frame-time profiler record: six named slots ("Rendering", "Display", "Scripts",
// "Updates", "Script GC", "Savegame"), each a ring of the last 16 durations in milliseconds.
// One process-wide instance, used from the main thread.
#pragma once

#include <cstdint>

constexpr int32_t PuxProfilerSlotCount = 6;
constexpr int32_t PuxProfilerSampleCount = 16;

enum PuxProfilerSlot : int32_t {
    PuxProfilerRendering = 0,
    PuxProfilerDisplay = 1,
    PuxProfilerScripts = 2,
    PuxProfilerUpdates = 3,
    PuxProfilerScriptGC = 4,
    PuxProfilerSavegame = 5,
};

class PuxProfiler {
public:
    PuxProfiler();
    ~PuxProfiler();
    PuxProfiler(const PuxProfiler&) = delete;
    PuxProfiler& operator=(const PuxProfiler&) = delete;

    // Stores a duration in the slot's ring: marks the slot active and advances its position
    // by one (modulo 16) before storing. Slots outside 0..5 are ignored.
    void record(int32_t slot, float milliseconds);

    bool active[PuxProfilerSlotCount];
    int32_t position[PuxProfilerSlotCount];
    float peak[PuxProfilerSlotCount];
    float samples[PuxProfilerSlotCount][PuxProfilerSampleCount];
    char* name[PuxProfilerSlotCount];
};

// The process-wide profiler, made on first use and kept to the end.
PuxProfiler* PuxGetProfiler();
// The mean of the slot's 16 samples (their sum times 1/16); the sum becomes the slot's peak
// when it is larger. 0 for a slot outside 0..5 or a null profiler.
float PuxProfilerAverage(PuxProfiler* profiler, int32_t slot);
