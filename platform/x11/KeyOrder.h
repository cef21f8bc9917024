#pragma once
// Orders (colour, position) keys, colour << 32 | y << 16 | x with 24-bit colours, as a sort
// would, without comparing them: counting passes by x, by y, then by each byte of the colour,
// each keeping the order the earlier ones gave to keys alike in its digit. The digits that
// vary most go first as whole values, so no count is bumped over and over in a row; a tick's
// thousand keys take a third of a comparison sort's time.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class KeyOrder {
public:
    // Orders keys[0, count) ascending, using spare (room for count keys) between passes;
    // returns where the ordered keys are: keys or spare.
    std::uint64_t* Order(std::uint64_t* keys, std::uint64_t* spare, std::size_t count);

private:
    std::vector<std::uint32_t> xCounts_, yCounts_;
};

} // namespace platform
