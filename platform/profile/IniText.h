#pragma once
// The text of a settings file: its lines, sections and keys, found in one pass with no storage
// per line, and the text with one value set. The text is the file's code units after its
// byte-order mark: bytes for an 8-bit or UTF-8 file, 16-bit units for a UTF-16 one. No file
// access here.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// In code units of the file's encoding.
inline constexpr std::size_t kProfileValueLimit = 255;

// A key to look up: section and key names as the writer stores them (trimmed), and after the
// lookup the value, trimmed and cut to kProfileValueLimit code units, or nullopt when the
// section or the key is missing.
template <typename Char> struct BasicProfileEntry {
    std::basic_string_view<Char> section;
    std::basic_string_view<Char> key;
    std::optional<std::basic_string<Char>> value;
};
using ProfileEntry = BasicProfileEntry<char>;
using ProfileEntry16 = BasicProfileEntry<char16_t>;

// Looks up every entry in one pass over text.
void FindProfileValues(std::string_view text, std::span<ProfileEntry> entries);
void FindProfileValues(std::u16string_view text, std::span<ProfileEntry16> entries);

// text with section/key set to value (all three already trimmed and storable). New lines take
// the first line's line end, or the system's (kNewLineEnd) in a text that has none.
std::string WithProfileValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value);
std::u16string WithProfileValue(std::u16string_view text, std::u16string_view section,
                                std::u16string_view key, std::u16string_view value);

// The line end of a file that has none yet: CRLF on Windows, LF elsewhere.
#if defined(_WIN32)
inline constexpr std::string_view kNewLineEnd = "\r\n";
#else
inline constexpr std::string_view kNewLineEnd = "\n";
#endif

// Where text's lines start and end: the length of text up to and with its last line end.
std::size_t WholeLines(std::string_view text);
std::size_t WholeLines(std::u16string_view text);

std::string_view TrimmedName(std::string_view text);

// ASCII letters to lower case, every other unit as it is: names and hexadecimal digits match
// without regard to case whatever the locale.
template <typename Char> constexpr Char Lower(Char c) {
    return (c >= Char('A') && c <= Char('Z')) ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

} // namespace platform
