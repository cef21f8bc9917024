// The window-id grammar both command lines share, at the two widths they read it in.

#include "app/WindowId.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

// Each row pairs one text with the result expected at both widths, where nullopt means the text is
// refused. An id too wide for 32 bits must be refused there, not cut to its low bits.
struct IdCase {
    const char* Text;
    std::optional<std::uint64_t> Wide;   // as a 64-bit handle
    std::optional<std::uint32_t> Narrow; // as an X window id
};

TEST(WindowId, ReadsHexOrDecimalAndNothingElse) {
    // The first three rows spell one value: 0x1a00007 is 27262976 + 7. 4294967296 is 2^32, one
    // past the narrow range, and 0x10000000000000000 is 2^64, one past the wide. Zero is refused
    // even though it fits both.
    const IdCase cases[] = {
        {"0x1a00007", 0x1a00007, 0x1a00007},
        {"0X1A00007", 0x1a00007, 0x1a00007},
        {"27262983", 27262983, 27262983},
        {"0xFFFFFFFF", 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"0x100000000", 0x100000000u, std::nullopt},
        {"4294967296", 4294967296u, std::nullopt},
        {"0x10000000000000000", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"0", std::nullopt, std::nullopt},
        {"0x0", std::nullopt, std::nullopt},
        {"0x", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"+1", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt},
        {"12ab", std::nullopt, std::nullopt},
        {"0x1g", std::nullopt, std::nullopt},
        {"0x0x1", std::nullopt, std::nullopt},
    };
    for (const IdCase& c : cases) {
        // The quotes make the empty and space-padded texts readable in a failure message.
        EXPECT_EQ(app::ParseWindowId<std::uint64_t>(c.Text), c.Wide) << '"' << c.Text << '"';
        EXPECT_EQ(app::ParseWindowId<std::uint32_t>(c.Text), c.Narrow) << '"' << c.Text << '"';
    }
}

} // namespace
