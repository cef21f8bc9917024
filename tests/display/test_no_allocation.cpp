// The saver's tick allocates nothing once running: a counting global operator new over a
// window of ticks after warm-up, with the tick's headless presentation included.

#include "app/Headless.h"
#include "display/Main.h"
#include "options/Conf.h"
#include "stars/StarField.h"
#include "support/CountingAllocator.h"
#include "test_main_fixture.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// Process-wide for this test program: it only counts, and only the test below looks.
using testsupport::Allocations;

namespace {

using saver_test::SaverTest;

struct AllocationCase {
    const char* Name;
    bool Stars;
    bool Fixed;
    int Width;
    int Height;
};

class NoAllocationTest : public SaverTest, public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(NoAllocationTest, TicksAfterWarmUpAllocateNothing) {
    const AllocationCase& c = GetParam();
    options::Config->StarBox->SetChecked(c.Stars);
    options::Config->FixedBox->SetChecked(c.Fixed);
    options::Config->StarBar->SetPosition(999);
    options::Config->SpeedBar->SetPosition(5);
    options::Config->RotBox->SetItemIndex(2);
    SetSpeeds(1, 2, 3);
    app::StartHeadless(c.Width, c.Height); // the stars are created, the window stays hidden
    ASSERT_EQ(stars::StarArray != nullptr, c.Stars);

    Tick(180); // two quarter turns: every buffer has reached its size
    const std::uint64_t before = Allocations.load(std::memory_order_relaxed);
    Tick(270); // three more, each ending in the colour shift and the geometry reset
    const std::uint64_t during = Allocations.load(std::memory_order_relaxed) - before;
    app::StopHeadless();
    EXPECT_EQ(during, 0u) << "allocations in 270 ticks";
}

INSTANTIATE_TEST_SUITE_P(
    Tick, NoAllocationTest,
    ::testing::Values(AllocationCase{"StarsOff640x480", false, false, 640, 480},
                      AllocationCase{"Flying999At640x480", true, false, 640, 480},
                      AllocationCase{"Fixed999At640x480", true, true, 640, 480},
                      AllocationCase{"Flying999At1920x1080", true, false, 1920, 1080},
                      AllocationCase{"Fixed999At1920x1080", true, true, 1920, 1080}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
