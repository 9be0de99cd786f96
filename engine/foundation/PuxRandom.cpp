// The engine's random seed, its stack and the draws. The seed starts at 0 until set.
#include "engine/foundation/PuxRandom.h"

#include <cmath>

#include "engine/foundation/PuxLog.h"

#include <ctime>

namespace {

uint32_t seed = 0;
uint32_t timeSeedCalls = 0;
uint32_t savedSeeds[PuxRandomSeedStackDepth];
int32_t savedCount = 0;

uint32_t seedFromTime() {
    timeSeedCalls++;
    return timeSeedCalls * static_cast<uint32_t>(std::time(nullptr));
}

} // namespace

uint32_t PuxRandomSeed() {
    return seed;
}

uint32_t PuxRandomSetSeed(uint32_t value) {
    seed = value;
    return seed;
}

uint32_t PuxRandomSeedFromTime() {
    return PuxRandomSetSeed(seedFromTime());
}

uint32_t PuxRandomPushSeed(uint32_t value) {
    if (savedCount < PuxRandomSeedStackDepth) {
        savedSeeds[savedCount++] = seed;
    } else {
        PuxLogWarning("PuxRandomPushSeed: the seed stack holds %d seeds; the current seed is not saved",
                      static_cast<int>(PuxRandomSeedStackDepth));
    }
    seed = value;
    return seed;
}

uint32_t PuxRandomPushSeedFromTime() {
    return PuxRandomPushSeed(seedFromTime());
}

void PuxRandomPopSeed() {
    if (savedCount > 0) savedCount--;
    seed = savedSeeds[savedCount];
}

int32_t PuxRandomSeedStackCount() {
    return savedCount;
}

uint32_t PuxRandomStep() {
    seed = seed * 214013u + 2531011u;
    return seed;
}

float PuxRandomFloat(float low, float high) {
    uint32_t first = PuxRandomStep();
    uint32_t second = PuxRandomStep();
    uint32_t value = ((first >> 16) & 0x7FFF) << 16 | second >> 16;
    float result = low + (high - low) * static_cast<float>(value) * 0x1p-31f;
    // The draw is below 1, but rounding to float can reach the upper bound; keep it out.
    if (high > low && result >= high) result = std::nextafter(high, low);
    return result;
}

int32_t PuxRandomInt(int32_t low, int32_t high) {
    uint32_t drawn = PuxRandomStep() >> 16;
    // Unsigned arithmetic: a range of 2^32 values wraps to 0 and keeps the draw whole.
    uint32_t range = static_cast<uint32_t>(high) - static_cast<uint32_t>(low) + 1;
    if (range != 0) drawn %= range;
    return static_cast<int32_t>(static_cast<uint32_t>(low) + drawn);
}
