// The value noise and its lattice hash. The hash runs in unsigned 32-bit arithmetic: its shifts
// and products are meant to wrap, which signed integers may not do.
#include "engine/graphics/PuxNoise.h"

#include <cmath>
#include <numbers>

namespace {

struct OctaveRow {
    uint32_t a, b, c;
};

constexpr OctaveRow octaveRows[6] = {
    {15731, 789221, 1376312589}, {15877, 789589, 1376375047}, {16007, 791111, 1376357573},
    {16253, 794089, 1376310119}, {16487, 794137, 1376375443}, {16901, 794831, 1376377889},
};

double latticeValue(uint32_t m, const OctaveRow& row) {
    const uint32_t mixed = (m << 13) ^ m;
    const uint32_t bits = (mixed * (mixed * mixed * row.a + row.b) + row.c) & 0x7fffffffu;
    return 1.0 - static_cast<double>(bits) / 1073741824.0;
}

// The integer part of v (truncated towards zero) brought onto the 32-bit lattice. A double of
// any size is reduced exactly first, so no conversion overflows.
uint32_t latticeIndex(double truncated) {
    const double wrapped = std::fmod(truncated, 4294967296.0);
    return static_cast<uint32_t>(static_cast<int64_t>(wrapped));
}

} // namespace

double PuxNoiseHash(int32_t n, int octave) {
    const OctaveRow& row = octaveRows[octave < 0 ? 0 : (octave > 5 ? 5 : octave)];
    const uint32_t m = static_cast<uint32_t>(n);
    return 0.25 * latticeValue(m - 1, row) + 0.5 * latticeValue(m, row) + 0.25 * latticeValue(m + 1, row);
}

double PuxNoise1D(double x, double persistence) {
    if (!std::isfinite(x)) {
        return 0.0;
    }
    double total = 0.0;
    double frequency = 1.0;
    double amplitude = 1.0;
    for (int octave = 0; octave < 6; ++octave) {
        const double v = x * frequency;
        const double truncated = std::trunc(v);
        const uint32_t n = latticeIndex(truncated);
        const double g = PuxNoiseHash(static_cast<int32_t>(n), octave);
        const double h = PuxNoiseHash(static_cast<int32_t>(n + 1), octave);
        const double w = 0.5 - 0.5 * std::cos((v - truncated) * std::numbers::pi);
        total += (g + (h - g) * w) * amplitude;
        frequency *= 2.0;
        amplitude *= persistence;
    }
    return total;
}
