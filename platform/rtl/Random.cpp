/*
 * Draws all numbers from one process-wide generator; seeding it by hand also sets the flag that
 * turns clock seeding off.
 */
#include "platform/rtl/Random.h"

#include <chrono>
#include <random>

namespace platform {

namespace {
std::mt19937 generator; // default-seeded until Randomize or SetRandomSeed
bool seedFixed = false;
} // namespace

void Randomize() {
    if (seedFixed) {
        return;
    }
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    // Folds the high half of the tick count into the 32 bits kept.
    generator.seed(static_cast<std::uint32_t>(ticks ^ (ticks >> 32)));
}

int Random(int n) {
    if (n <= 0) {
        return 0;
    }
    // Both bounds are inclusive: Random(6) gives 0 to 5.
    return std::uniform_int_distribution<int>(0, n - 1)(generator);
}

void SetRandomSeed(std::uint32_t seed) {
    generator.seed(seed);
    seedFixed = true;
}

bool RandomSeedFixed() {
    return seedFixed;
}

} // namespace platform
