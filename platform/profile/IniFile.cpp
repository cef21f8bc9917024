/*
 * Reads and writes the values of a settings file as a whole, choosing between the 8-bit and the
 * UTF-16 path by the file's mark and leaving the rules for lines to the text functions. A read
 * loads the file once and fills the entries from that one copy. A write checks the settings before
 * it hands them to WriteSettingsInPlace. UpdatedSettingsText works out the new contents in memory
 * only, and gives nothing when a setting cannot be encoded or the result is too long. IniFile ties
 * reading and writing to one path and turns a failed write into an exception.
 */
#include "platform/profile/IniFile.h"

#include "platform/profile/IniEncoding.h"
#include "platform/profile/SettingsFile.h"
#include "platform/rtl/Error.h"

#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::string BaseName(const std::string& path) {
#if defined(_WIN32)
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    // "conf/app.ini" gives "app.ini"; a path without a separator is returned whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name or value that would break the line it is written into.
bool Storable(std::string_view text) {
    // True when the text fits on one line. A line end inside it would make the rest a line of its
    // own when the file is read again.
    return text.find_first_of("\r\n") == std::string_view::npos && text.find('\0') == text.npos;
}

// Refuses names that the parser would read back differently: ']' ends a section name early, '='
// ends a key early, and a key that starts with ';' or '[' turns its line into a comment or a
// header. A value may hold these characters, since the line is split at its first '='.
bool Writable(std::string_view section, std::string_view key, std::string_view value) {
    // Trimmed before the first character is tested, because the key is also stored trimmed: " ;x"
    // would be written as ";x".
    const std::string_view name = TrimmedName(key);
    return Storable(section) && Storable(key) && Storable(value) &&
           section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
           !TrimmedName(section).empty() && !name.empty() && name[0] != ';' && name[0] != '[';
}

// The names and values of a UTF-16 file go through UTF-8: a name that is no UTF-8 matches
// nothing there.
void FindUtf16Values(const MarkedText& file, bool cut, std::span<ProfileEntry> entries) {
    std::u16string units = UnitsOf(file.body, file.encoding);
    if (cut) {
        // Cut after decoding, not on the raw bytes, where a 0x0A or 0x0D may be one half of
        // another unit, such as U+0A05.
        units.resize(WholeLines(units));
    }
    std::vector<std::u16string> names;
    names.reserve(2 * entries.size()); // never moves: the entries below point into it
    std::vector<ProfileEntry16> wide;
    // from[i] is the index of the entry that wide[i] stands for; the two indexes drift apart once
    // an entry is skipped.
    std::vector<std::size_t> from;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::optional<std::u16string> section = Utf16FromUtf8(entries[i].section);
        std::optional<std::u16string> key = Utf16FromUtf8(entries[i].key);
        if (section && key) {
            names.push_back(std::move(*section));
            names.push_back(std::move(*key));
            wide.push_back({names[names.size() - 2], names.back(), std::nullopt});
            from.push_back(i);
        }
    }
    FindProfileValues(units, wide);
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (wide[i].value) {
            entries[from[i]].value = Utf8FromUtf16(*wide[i].value);
        }
    }
}

} // namespace

void ReadProfileStrings(const std::string& path, std::span<ProfileEntry> entries) {
    for (ProfileEntry& entry : entries) {
        // Cleared first, so that a file that cannot be read, or a key that is not found, leaves
        // nullopt and not a value from an earlier read.
        entry.value.reset();
    }
    std::string bytes;
    const ReadResult result = ReadSettingsText(path, bytes);
    if (result != ReadResult::Ok && result != ReadResult::TooLong) {
        return;
    }
    // A line cut by the limit is not read.
    const bool cut = result == ReadResult::TooLong;
    const MarkedText file = SplitMark(bytes);
    if (IsUtf16(file.encoding)) {
        FindUtf16Values(file, cut, entries);
        return;
    }
    FindProfileValues(cut ? file.body.substr(0, WholeLines(file.body)) : file.body, entries);
}

bool WriteProfileStrings(const std::string& path, std::span<const ProfileSetting> settings) {
    // Checks all settings before anything is written, so a bad one late in the list cannot leave
    // the earlier ones stored. Whether the text suits the file's encoding is tested later, once
    // the mark is known.
    for (const ProfileSetting& setting : settings) {
        if (!Writable(setting.section, setting.key, setting.value)) {
            return false;
        }
    }
    // Nothing to set counts as success and does not create the file.
    if (settings.empty()) {
        return true;
    }
    return WriteSettingsInPlace(path, settings);
}

namespace {

// The settings applied to an 8-bit or UTF-8 file's text; a UTF-8 file takes only UTF-8.
std::optional<std::string> UpdatedBytes(const MarkedText& file,
                                        std::span<const ProfileSetting> settings) {
    std::string body(file.body);
    // Each setting is applied to the text that the previous one left. Two keys of a new section
    // therefore share one header, and of two values for the same key the last one stays.
    for (const ProfileSetting& setting : settings) {
        const std::string_view section = TrimmedName(setting.section);
        const std::string_view key = TrimmedName(setting.key);
        const std::string_view value = TrimmedName(setting.value);
        if (file.encoding == TextEncoding::Utf8 &&
            !(IsUtf8(section) && IsUtf8(key) && IsUtf8(value))) {
            return std::nullopt;
        }
        body = WithProfileValue(body, section, key, value);
    }
    return std::string(file.mark) + body;
}

// The settings applied to a UTF-16 file's units; what is no UTF-8 cannot be stored there. An
// odd last byte stays the last.
std::optional<std::string> UpdatedUnits(const MarkedText& file,
                                        std::span<const ProfileSetting> settings) {
    std::u16string units = UnitsOf(file.body, file.encoding);
    for (const ProfileSetting& setting : settings) {
        const std::optional<std::u16string> section = Utf16FromUtf8(TrimmedName(setting.section));
        const std::optional<std::u16string> key = Utf16FromUtf8(TrimmedName(setting.key));
        const std::optional<std::u16string> value = Utf16FromUtf8(TrimmedName(setting.value));
        if (!section || !key || !value) {
            return std::nullopt;
        }
        units = WithProfileValue(units, *section, *key, *value);
    }
    std::string bytes(file.mark);
    bytes.reserve(file.mark.size() + 2 * units.size() + 1);
    AppendUnitBytes(units, file.encoding, bytes);
    // The mask rounds the size down to an even number: a body of 7 bytes gives substr(6), its last
    // byte, and one of 8 bytes gives an empty tail.
    bytes.append(file.body.substr(file.body.size() & ~std::size_t{1}));
    return bytes;
}

} // namespace

std::optional<std::string> UpdatedSettingsText(const std::string& text,
                                               std::span<const ProfileSetting> settings) {
    const MarkedText file = SplitMark(text);
    std::optional<std::string> updated =
        IsUtf16(file.encoding) ? UpdatedUnits(file, settings) : UpdatedBytes(file, settings);
    // The size includes the mark. A file above the limit would be cut when read, so such a result
    // is refused.
    if (updated && updated->size() > kProfileSizeLimit) {
        return std::nullopt;
    }
    return updated;
}

namespace {

enum class Parsed { Number, Garbage, TooLarge };

// An integer's text as StrToIntClamped reads it; TooLarge for well-formed digits beyond 32 bits.
Parsed ParseInteger(std::string_view text, std::int32_t& value, bool& negative) {
    std::string_view rest = text;
    bool hex = false;
    // The prefix counts only at the very start, and no sign may follow it: "0x10" is 16 and "-$10"
    // is -16, but "0x-1" is garbage.
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        rest.remove_prefix(2);
        hex = true;
    } else {
        while (!rest.empty() && rest.front() == ' ') {
            rest.remove_prefix(1);
        }
    }
    negative = false;
    if (!hex && !rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (!hex && !rest.empty() && rest.front() == '$') {
        hex = true;
        rest.remove_prefix(1);
    }
    // Catches a lone sign, "$" or "0x" as well as empty or blank text.
    if (rest.empty()) {
        return Parsed::Garbage;
    }
    // Decimal up to 2^31 (with a minus sign), hexadecimal up to 8 digits' worth of bits.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t number = 0;
    bool tooLarge = false;
    for (const char c : rest) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && Lower(c) >= 'a' && Lower(c) <= 'f') {
            digit = static_cast<unsigned>(Lower(c) - 'a' + 10);
        } else {
            // Checked even after the limit is passed, so "99999999999x" is garbage and not too
            // large.
            return Parsed::Garbage;
        }
        // Past the limit the digits are only checked, so a long number cannot overflow.
        if (!tooLarge) {
            number = number * (hex ? 16u : 10u) + digit;
            tooLarge = number > limit;
        }
    }
    if (tooLarge) {
        return Parsed::TooLarge;
    }
    const auto bits = static_cast<std::uint32_t>(number);
    // Negated as unsigned, where 2^31 needs no special case: 0u - 0x80000000 is 0x80000000, which
    // converts to INT32_MIN. Hexadecimal digits fill all 32 bits, so "$FFFFFFFF" gives -1.
    value = static_cast<std::int32_t>(negative ? 0u - bits : bits);
    return Parsed::Number;
}

} // namespace

std::int32_t StrToIntClamped(std::string_view text, std::int32_t defaultValue) {
    std::int32_t value = 0;
    bool negative = false;
    switch (ParseInteger(text, value, negative)) {
    case Parsed::Number:
        return value;
    case Parsed::TooLarge:
        return negative ? INT32_MIN : INT32_MAX;
    case Parsed::Garbage:
        break;
    }
    return defaultValue;
}

// BaseName must read path_, not path, which has been moved from by then. This relies on path_
// being declared before fileName_.
IniFile::IniFile(std::string path) : path_(std::move(path)), fileName_(BaseName(path_)) {}

void IniFile::ReadValues(std::span<ProfileEntry> entries) const {
    ReadProfileStrings(path_, entries);
}

void IniFile::WriteValues(std::span<const ProfileSetting> settings) {
    if (!WriteProfileStrings(path_, settings)) {
        throw EError("Unable to write to " + fileName_);
    }
}

} // namespace platform
