#pragma once
// A window id as the Linux daemons and the Windows settings write it: "0x" (or "0X") and
// hexadecimal digits, or decimal digits. Nothing for an empty text, a sign, a blank, any other
// character, 0, or a value beyond Id.

#include <charconv>
#include <cstddef>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace app {

template <class Id> std::optional<Id> ParseWindowId(std::string_view text) {
    static_assert(std::is_unsigned_v<Id>, "from_chars then takes no sign: \"-1\" is no id");
    int base = 10;
    std::size_t start = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    const char* begin = text.data() + start;
    const char* end = text.data() + text.size();
    Id value = 0;
    const auto [at, error] = std::from_chars(begin, end, value, base);
    if (begin == end || error != std::errc() || at != end || value == 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace app
