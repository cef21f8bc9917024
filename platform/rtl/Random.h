#pragma once
// The run-time library's pseudo-random generator: seeded from the time of day, uniform whole
// numbers 0..n - 1. A std::mt19937 with std::uniform_int_distribution behind it.

#include <cstdint>

namespace platform {

// Seeds the generator from the clock, unless a fixed seed was set: then it does nothing, so a
// run with a given seed is reproducible.
void Randomize();

// A uniform whole number 0..n - 1; 0 for n <= 0.
int Random(int n);

// Seeds the generator and fixes the seed: later Randomize() calls keep this sequence.
void SetRandomSeed(std::uint32_t seed);

// Whether SetRandomSeed fixed the seed.
bool RandomSeedFixed();

} // namespace platform
