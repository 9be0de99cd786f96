// The frame record a shard fills once per tick and hands by address to its gamepad listeners and
// to its pipeline's update: the tick's event masks, the clock's total time and frame count, and
// the step of this tick.
#pragma once

#include <cstdint>

struct QYFrameRecord {
    uint32_t eventMaskA; // the groups the tick enables; simulated objects outside them wait
    uint32_t eventMaskB;
    double totalTime; // seconds
    int64_t frameCount;
    float frameDelta; // seconds
};
