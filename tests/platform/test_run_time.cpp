// The run-time services the star field stands on: the seeded generator, the zero-filled
// block that can be made to fail, and the halt hook.
#include "platform/rtl/Halt.h"
#include "platform/rtl/Memory.h"
#include "platform/rtl/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<int> Draws(int n, int count) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(platform::Random(n));
    }
    return values;
}

// Seeding again rewinds the sequence, so the second 50 draws match the first only if Randomize()
// in between leaves a fixed seed alone.
TEST(RandomTest, FixedSeedSurvivesRandomize) {
    platform::SetRandomSeed(42);
    const auto first = Draws(1000, 50);
    platform::SetRandomSeed(42);
    platform::Randomize();
    EXPECT_TRUE(platform::RandomSeedFixed());
    EXPECT_EQ(Draws(1000, 50), first);
}

TEST(RandomTest, DrawsCoverZeroToNMinusOne) {
    platform::SetRandomSeed(7);
    for (const int n : {1, 2, 5, 265, 360}) {
        std::vector<int> seen(n, 0);
        // About 200 hits are expected per value, 72000 draws for n = 360, so a value never seen
        // points to the generator's range and not to chance.
        for (int v : Draws(n, 200 * n)) {
            ASSERT_GE(v, 0);
            // These two must be assertions that stop the test, since v indexes seen on the next
            // line.
            ASSERT_LT(v, n);
            ++seen[v];
        }
        for (int v = 0; v < n; ++v) {
            EXPECT_GT(seen[v], 0) << "n " << n << " never gave " << v;
        }
    }
    // A bound of zero or less has no range to draw from and gives 0.
    EXPECT_EQ(platform::Random(0), 0);
    EXPECT_EQ(platform::Random(-3), 0);
}

class MemoryTest : public ::testing::Test {
protected:
    // The forced failure outlives a test, so it is lifted here even when an assertion ends the
    // test early.
    void TearDown() override { platform::SetAllocationFailureForTesting(false); }
};

TEST_F(MemoryTest, BlockIsZeroFilled) {
    constexpr std::size_t kBytes = 4096;
    auto* block = static_cast<unsigned char*>(platform::TryAllocateZeroed(kBytes));
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < kBytes; ++i) {
        ASSERT_EQ(block[i], 0u);
    }
    platform::ReleaseBlock(block);
    platform::ReleaseBlock(nullptr);
}

TEST_F(MemoryTest, FailureCanBeForcedAndLifted) {
    platform::SetAllocationFailureForTesting(true);
    EXPECT_EQ(platform::TryAllocateZeroed(16), nullptr);
    platform::SetAllocationFailureForTesting(false);
    void* block = platform::TryAllocateZeroed(16);
    EXPECT_NE(block, nullptr);
    platform::ReleaseBlock(block);
    // With the failure lifted, a size of zero still gives null, so null alone does not mean that
    // memory ran out.
    EXPECT_EQ(platform::TryAllocateZeroed(0), nullptr);
}

TEST(HaltTest, HandlerReplacesTheExit) {
    int code = -1;
    platform::SetHaltHandlerForTesting([&code](int c) { code = c; });
    platform::Halt(3);
    // The handler holds a reference to the local code, so it must be gone before this test
    // returns.
    platform::SetHaltHandlerForTesting({});
    EXPECT_EQ(code, 3);
}

TEST(HaltDeathTest, EndsTheProgramWithTheCode) {
    // Each Halt runs in a child process, so the test program itself goes on.
    EXPECT_EXIT(platform::Halt(0), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(platform::Halt(5), ::testing::ExitedWithCode(5), "");
}

} // namespace
