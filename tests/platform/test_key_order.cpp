// The colour grouping's ordering of (colour, position) keys must be exactly a sort's: the
// point requests, one per colour in ascending order with its positions ascending, depend on it.

#include "platform/x11/KeyOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Keys {
    const char* Name;
    std::size_t Count;
    std::uint32_t Colours;      // distinct colours drawn from (0: any 24-bit colour)
    std::uint32_t ColourShift;  // where in the 24 bits they lie
    std::uint32_t Positions;    // distinct positions drawn from, as y << 16 | x ...
    std::uint32_t Width = 1280; // ... of a frame this size
    std::uint32_t Height = 800;
    std::uint64_t Fixed = 0; // or'ed into every key
};

class KeyOrderTest : public ::testing::TestWithParam<Keys> {};

TEST_P(KeyOrderTest, OrdersAsASortDoes) {
    const Keys& c = GetParam();
    std::mt19937_64 random(11);
    std::vector<std::uint64_t> palette(std::max<std::uint32_t>(c.Colours, 1));
    for (std::uint64_t& colour : palette) {
        colour = c.Colours == 0 ? 0 : (random() % 256) << c.ColourShift;
    }
    std::vector<std::uint64_t> places(std::max<std::uint32_t>(c.Positions, 1));
    for (std::uint64_t& at : places) {
        at = (random() % c.Height) << 16 | random() % c.Width;
    }
    std::vector<std::uint64_t> keys(c.Count);
    for (std::uint64_t& key : keys) {
        const std::uint64_t colour =
            c.Colours == 0 ? random() & 0xFFFFFFu : palette[random() % palette.size()];
        key = (colour << 32 | places[random() % places.size()]) | c.Fixed;
    }
    std::vector<std::uint64_t> expected = keys;
    std::sort(expected.begin(), expected.end());
    std::vector<std::uint64_t> spare(c.Count);
    platform::KeyOrder order;
    const std::uint64_t* ordered = order.Order(keys.data(), spare.data(), c.Count);
    EXPECT_EQ(std::vector<std::uint64_t>(ordered, ordered + c.Count), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyOrderTest,
    ::testing::Values(
        // A tick of stars: a few hundred colours, some positions listed twice.
        Keys{"StarsTick", 1200, 200, 0, 1000}, Keys{"AnyColourAnyPlace", 5000, 0, 0, 100000},
        // Colours apart only in their top byte, or their bottom byte; positions all alike.
        Keys{"ColoursApartInTheTopByte", 300, 40, 16, 1},
        Keys{"ColoursApartInTheBottomByte", 300, 40, 0, 1},
        // One colour: the order is the positions'.
        Keys{"OneColour", 900, 1, 8, 700},
        // Every key alike, one key, none.
        Keys{"AllAlike", 64, 1, 0, 1, 1, 1, 0x00AB000012345678u},
        // Positions apart in x only, in y only, and over the whole coordinate range.
        Keys{"OneRow", 500, 30, 0, 400, 1280, 1}, Keys{"OneColumn", 500, 30, 0, 400, 1, 800},
        Keys{"LargestFrame", 3000, 0, 0, 3000, 65536, 65536}, Keys{"One", 1, 1, 0, 1},
        Keys{"None", 0, 1, 0, 1},
        // More keys than a 16-bit count holds.
        Keys{"Many", 70000, 0, 0, 300000}),
    [](const ::testing::TestParamInfo<Keys>& info) { return std::string(info.param.Name); });

} // namespace
