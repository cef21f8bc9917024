/*
 * Reads and writes named settings in a profile text file, and turns stored text into 32-bit
 * integers. Reads meet in ReadProfileStrings, which loads the text once and looks up the whole
 * batch in it. Writes meet in WriteProfileStrings, which checks the batch before any of it goes to
 * the file. A failed read shows only as empty values, while a failed write comes back as false,
 * which IniFile turns into an EError.
 */
#include "platform/profile/IniFile.h"

#include "platform/profile/SettingsFile.h"
#include "platform/rtl/Error.h"

#include <string>
#include <utility>

namespace platform {

namespace {

std::string BaseName(const std::string& path) {
#if defined(_WIN32)
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name or value that would break the line it is written into.
bool Storable(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos && text.find('\0') == text.npos;
}

// The first character is tested on the trimmed key, because UpdatedSettingsText stores the trimmed
// form: leading blanks must not hide a ';' or '['.
bool Writable(std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view name = TrimmedName(key);
    return Storable(section) && Storable(key) && Storable(value) &&
           section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
           !TrimmedName(section).empty() && !name.empty() && name[0] != ';' && name[0] != '[';
}

} // namespace

void ReadProfileStrings(const std::string& path, std::span<ProfileEntry> entries) {
    for (ProfileEntry& entry : entries) {
        // Cleared before the read, so that a failed one leaves no value from an earlier call.
        entry.value.reset();
    }
    std::string text;
    const ReadResult result = ReadSettingsText(path, text);
    if (result == ReadResult::TooLong) {
        text.resize(WholeLines(text)); // a line cut by the limit is not read
    } else if (result != ReadResult::Ok) {
        return;
    }
    FindProfileValues(text, entries);
}

std::optional<std::string> ReadProfileString(const std::string& path, std::string_view section,
                                             std::string_view key) {
    ProfileEntry entry{TrimmedName(section), TrimmedName(key), std::nullopt};
    ReadProfileStrings(path, {&entry, 1});
    return std::move(entry.value);
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
    const ProfileSetting setting{section, key, value};
    return WriteProfileStrings(path, {&setting, 1});
}

bool WriteProfileStrings(const std::string& path, std::span<const ProfileSetting> settings) {
    // The whole batch is checked first: one bad setting refuses all of them with the file
    // untouched.
    for (const ProfileSetting& setting : settings) {
        if (!Writable(setting.section, setting.key, setting.value)) {
            return false;
        }
    }
    if (settings.empty()) {
        return true;
    }
    return WriteSettingsInPlace(path, settings);
}

std::optional<std::string> UpdatedSettingsText(const std::string& text,
                                               std::span<const ProfileSetting> settings) {
    std::string updated = text;
    // Each setting is applied to the text the previous one left; the size limit is tested only on
    // the final result.
    for (const ProfileSetting& setting : settings) {
        updated = WithProfileValue(updated, TrimmedName(setting.section), TrimmedName(setting.key),
                                   TrimmedName(setting.value));
    }
    if (updated.size() > kProfileSizeLimit) {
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
    // The 0x prefix counts only at the very start: " 0x10" and "-0x10" stop at the x and are
    // garbage, while "-$10" is read as -16.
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
    // A lone sign or prefix, such as "-" or "0x", is garbage, not zero.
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
            // This holds past the limit too: "99999999999x" is garbage, not too large.
            return Parsed::Garbage;
        }
        // Past the limit the digits are only checked, so a long number cannot overflow.
        if (!tooLarge) {
            // The number is at most 0xFFFFFFFF here, so one more digit fits easily in 64 bits.
            number = number * (hex ? 16u : 10u) + digit;
            tooLarge = number > limit;
        }
    }
    if (tooLarge) {
        return Parsed::TooLarge;
    }
    const auto bits = static_cast<std::uint32_t>(number);
    // Negated as unsigned, so "-2147483648" gives INT32_MIN without signed overflow; "$FFFFFFFF"
    // becomes -1.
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
        // "3000000000" gives INT32_MAX and "-3000000000" INT32_MIN; the default serves only text
        // that is no number.
        return negative ? INT32_MIN : INT32_MAX;
    case Parsed::Garbage:
        break;
    }
    return defaultValue;
}

// The base name is taken from path_, since the parameter has been moved from by then.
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
