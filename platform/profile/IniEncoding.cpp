/*
 * Splits a settings file's bytes into byte-order mark and body, and converts between UTF-8 text,
 * UTF-16 code units and UTF-16 bytes. One strict decoder serves both the UTF-8 check and the
 * conversion to UTF-16, so the two accept exactly the same text. The way back to UTF-8 does not
 * fail but replaces unpaired surrogates, whereas units written out as bytes keep them. The views
 * that SplitMark returns point into the caller's bytes, which must outlive them.
 */
#include "platform/profile/IniEncoding.h"

namespace platform {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

unsigned Byte(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]);
}

// The code point of the well-formed UTF-8 sequence at text[at], and its length; length 0 when
// there is none.
char32_t DecodeUtf8(std::string_view text, std::size_t at, std::size_t& length) {
    const unsigned lead = Byte(text, at);
    length = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    // The lead byte gives the size: 0xE2 gives 3. A continuation byte in the lead's place (0x80 to
    // 0xBF) gives 0, and a lead above 0xF4 could only start a code point above 0x10FFFF.
    const std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (size == 0 || lead > 0xF4 || at + size > text.size()) {
        return 0;
    }
    // Keeps the lead's payload bits. For size 3 the mask is 0x7F >> 3 = 0x0F, so E2 82 AC builds
    // up as 0x2, 0x82, 0x20AC.
    char32_t point = lead & (0x7F >> size);
    for (std::size_t i = 1; i < size; ++i) {
        const unsigned next = Byte(text, at + i);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        point = (point << 6) | (next & 0x3F);
    }
    // Indexed by size: the least code point that needs that many bytes. C0 80 decodes to 0, below
    // 0x80, and is refused.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kLeast[size] || point > 0x10FFFF || IsHighSurrogate(point) ||
        IsLowSurrogate(point)) {
        return 0;
    }
    // Set only on success, so callers must test the length: a returned 0 may also be a real
    // U+0000.
    length = size;
    return point;
}

void AppendUtf8(char32_t point, std::string& out) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
        return;
    }
    const int size = point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
    constexpr unsigned kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    // The lead takes the bits above those of the continuation bytes: U+20AC has size 3, so it
    // starts with 0xE0 | (0x20AC >> 12) = 0xE2.
    out.push_back(static_cast<char>(kLead[size] | (point >> (6 * (size - 1)))));
    for (int shift = 6 * (size - 2); shift >= 0; shift -= 6) {
        out.push_back(static_cast<char>(0x80 | ((point >> shift) & 0x3F)));
    }
}

} // namespace

MarkedText SplitMark(std::string_view file) {
    for (const auto& [mark, encoding] :
         {std::pair{kUtf8Mark, TextEncoding::Utf8}, std::pair{kUtf16LeMark, TextEncoding::Utf16Le},
          std::pair{kUtf16BeMark, TextEncoding::Utf16Be}}) {
        if (file.starts_with(mark)) {
            return {encoding, file.substr(0, mark.size()), file.substr(mark.size())};
        }
    }
    return {TextEncoding::Bytes, {}, file};
}

std::u16string UnitsOf(std::string_view body, TextEncoding order) {
    // Offset of the high byte within a pair; 1 - high is the low byte's. The bytes 41 00 give
    // 0x4100 in big-endian order and 0x0041 otherwise.
    const std::size_t high = order == TextEncoding::Utf16Be ? 0 : 1;
    std::u16string units(body.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] =
            static_cast<char16_t>(Byte(body, 2 * i + high) << 8 | Byte(body, 2 * i + 1 - high));
    }
    return units;
}

void AppendUnitBytes(std::u16string_view units, TextEncoding order, std::string& out) {
    const bool bigEndian = order == TextEncoding::Utf16Be;
    for (const char16_t unit : units) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out.push_back(bigEndian ? high : low);
        out.push_back(bigEndian ? low : high);
    }
}

bool IsUtf8(std::string_view text) {
    for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
        DecodeUtf8(text, at, length);
        // Must return here: a step of length 0 would loop for ever.
        if (length == 0) {
            return false;
        }
    }
    return true;
}

std::optional<std::u16string> Utf16FromUtf8(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
        const char32_t point = DecodeUtf8(text, at, length);
        if (length == 0) {
            return std::nullopt;
        }
        if (point < 0x10000) {
            units.push_back(static_cast<char16_t>(point));
        } else {
            // Splits the 20 bits above 0x10000 into two halves: U+1F600 leaves 0xF600, which gives
            // D83D and DE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        }
    }
    return units;
}

std::string Utf8FromUtf16(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t point = units[i];
        if (IsHighSurrogate(point) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            // The increment consumes the low half, so the loop does not meet it again as an
            // unpaired surrogate.
            point = 0x10000 + ((point - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (IsHighSurrogate(point) || IsLowSurrogate(point)) {
            point = 0xFFFD;
        }
        AppendUtf8(point, text);
    }
    return text;
}

} // namespace platform
