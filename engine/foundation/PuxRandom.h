// The engine's own random generator: one 32-bit seed stepped by the classic linear
// congruential rule (seed * 214013 + 2531011), the draws made from it, and a stack of 16 saved
// seeds. Main thread only; the C library's generator is never touched.
#pragma once

#include <cstdint>

constexpr int32_t PuxRandomSeedStackDepth = 16;

uint32_t PuxRandomSeed();
uint32_t PuxRandomSetSeed(uint32_t seed);
// Sets the seed to (number of time-seeding calls so far, this one included) * the current
// time in seconds, so that two calls in one second still differ; returns it.
uint32_t PuxRandomSeedFromTime();
// Saves the current seed and sets a new one; returns it. When 16 seeds are saved already the
// save is refused with a warning and the seed is still set.
uint32_t PuxRandomPushSeed(uint32_t seed);
uint32_t PuxRandomPushSeedFromTime();
// Restores the most recently saved seed (the oldest one again when none is saved).
void PuxRandomPopSeed();
// The number of seeds saved on the stack.
int32_t PuxRandomSeedStackCount();

// Advances the seed once and returns it.
uint32_t PuxRandomStep();
// low + (high - low) * u, u a 31-bit value from two steps scaled by 2^-31.
float PuxRandomFloat(float low, float high);
// low + (seed >> 16) mod (high - low + 1) after one step.
int32_t PuxRandomInt(int32_t low, int32_t high);
