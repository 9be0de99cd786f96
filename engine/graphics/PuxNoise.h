// Six-octave one-dimensional value noise. The effect shaders' clocks, the motors' noise easing and
// the particle emission rate all read it; it keeps no state, so any thread may call it.
#pragma once

#include <cstdint>

// The smoothed lattice value of integer `n` in octave `octave` (0 to 5): a quarter of each
// neighbour plus half of `n` itself, each between -1 and 1. The lattice wraps at 32 bits.
double PuxNoiseHash(int32_t n, int octave);

// The sum of six octaves of frequency 2^i and amplitude persistence^i, each a cosine blend
// between the two lattice values around x·2^i. A position that is not a finite number gives 0.
double PuxNoise1D(double x, double persistence);
