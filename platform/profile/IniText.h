#pragma once
// The text of a settings file: its lines, sections and keys, found in one pass with no storage
// per line, and the text with one value set. No file access here.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kProfileValueLimit = 255;

// A key to look up: section and key names as the writer stores them (trimmed), and after the
// lookup the value, trimmed and cut to kProfileValueLimit characters, or nullopt when the
// section or the key is missing.
struct ProfileEntry {
    std::string_view section;
    std::string_view key;
    std::optional<std::string> value;
};

// Looks up every entry in one pass over text.
void FindProfileValues(std::string_view text, std::span<ProfileEntry> entries);

// text with section/key set to value (all three already trimmed and storable).
std::string WithProfileValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value);

// Where text's lines start and end: the length of text up to and with its last line end.
std::size_t WholeLines(std::string_view text);

std::string_view TrimmedName(std::string_view text);

// ASCII letters to lower case, every other byte as it is: names and hexadecimal digits match
// without regard to case whatever the locale.
inline constexpr char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace platform
