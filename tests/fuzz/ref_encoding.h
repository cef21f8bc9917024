/*
 * Gives a test its own byte-level model of such a file, to hold against the product's result.
 * Split comes first and yields a File; for the two wide kinds Units turns its body into 16-bit
 * units and Bytes turns units back into a whole file. ToUtf16 and ToUtf8 carry text between those
 * units and UTF-8, both resting on code points. Nothing is shared between calls: the functions
 * work on their arguments and return new values.
 */
#pragma once
// The fuzz target's own reading of the settings file's encodings, apart from the product's: the
// byte-order mark at the start picks UTF-8, UTF-16 LE or UTF-16 BE, and without one the file
// is 8-bit. UTF-16 is read as 16-bit units, an odd last byte being none; names and values go
// through UTF-8, a lone surrogate coming out as U+FFFD.

#include <optional>
#include <string>
#include <string_view>

namespace ref {

enum class Kind { Bytes, Utf8, Utf16Le, Utf16Be };

// mark followed by body is the input again, byte for byte, for each kind; with Kind::Bytes the
// mark is empty.
struct File {
    Kind kind = Kind::Bytes;
    std::string mark;
    std::string body; // after the mark
};

inline File Split(std::string_view bytes) {
    // substr clamps its length, so a file shorter than a mark simply compares unequal, and an
    // empty one ends up as Bytes with an empty body.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        return {Kind::Utf8, "\xEF\xBB\xBF", std::string(bytes.substr(3))};
    }
    if (bytes.substr(0, 2) == "\xFF\xFE") {
        return {Kind::Utf16Le, "\xFF\xFE", std::string(bytes.substr(2))};
    }
    if (bytes.substr(0, 2) == "\xFE\xFF") {
        return {Kind::Utf16Be, "\xFE\xFF", std::string(bytes.substr(2))};
    }
    return {Kind::Bytes, "", std::string(bytes)};
}

inline bool Wide(Kind kind) {
    return kind == Kind::Utf16Le || kind == Kind::Utf16Be;
}

// The kind is not checked: whatever is not Utf16Le is read high byte first, so Wide should hold
// for the file before this is called.
inline std::u16string Units(const File& file) {
    std::u16string units;
    // The test on i + 1 drops an odd last byte: a body of 5 bytes gives units at 0 and 2 and stops
    // at 4.
    for (std::size_t i = 0; i + 1 < file.body.size(); i += 2) {
        const auto first = static_cast<unsigned char>(file.body[i]);
        const auto second = static_cast<unsigned char>(file.body[i + 1]);
        // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian.
        units += static_cast<char16_t>(file.kind == Kind::Utf16Le ? second * 256 + first
                                                                  : first * 256 + second);
    }
    return units;
}

// The bytes of a UTF-16 file with these units and the old file's mark and odd last byte.
inline std::string Bytes(const File& file, std::u16string_view units) {
    std::string out = file.mark;
    for (const char16_t unit : units) {
        const char pair[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        out += file.kind == Kind::Utf16Le ? pair[0] : pair[1];
        out += file.kind == Kind::Utf16Le ? pair[1] : pair[0];
    }
    if (file.body.size() % 2 != 0) {
        out += file.body.back();
    }
    return out;
}

// The code points of well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
inline std::optional<std::u32string> Points(std::string_view text) {
    std::u32string points;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t point = lead;
        char32_t least = 0;
        // C0 and C1 could only start overlong forms, so they fall through to the refusal below, as
        // do stray continuation bytes and F5 upwards.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, point = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, point = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, point = lead & 0x07, least = 0x10000;
        } else if (lead >= 0x80) {
            return std::nullopt;
        }
        // Must come before the loop, which reads text[i + extra]: a lone C3 at the end has i + 1
        // equal to the size and is refused.
        if (extra > 0 && i + extra >= text.size()) {
            return std::nullopt;
        }
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < 0x80 || next > 0xBF) {
                return std::nullopt;
            }
            point = point * 64 + (next & 0x3F);
        }
        // Catches what the lead byte alone lets through: E0 80 80 gives 0, below 0x800; ED A0 80
        // gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return std::nullopt;
        }
        points += point;
        i += 1 + extra;
    }
    return points;
}

inline bool IsUtf8(std::string_view text) {
    return Points(text).has_value();
}

// All or nothing: one malformed sequence refuses the whole text, while empty text gives an empty
// string and not nullopt.
inline std::optional<std::u16string> ToUtf16(std::string_view text) {
    const std::optional<std::u32string> points = Points(text);
    if (!points) {
        return std::nullopt;
    }
    std::u16string units;
    for (const char32_t point : *points) {
        if (point >= 0x10000) {
            // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset in the same step:
            // U+1F600 gives 0xD7C0 + 0x7D = 0xD83D, then 0xDC00 | 0x200 = 0xDE00.
            units += static_cast<char16_t>(0xD7C0 + (point >> 10));
            units += static_cast<char16_t>(0xDC00 | (point & 0x3FF));
        } else {
            units += static_cast<char16_t>(point);
        }
    }
    return units;
}

inline std::string ToUtf8(std::u16string_view units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t point = units[i];
        const bool high = point >= 0xD800 && point <= 0xDBFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // The ++i consumes the low half, or the next round would meet it as a lone surrogate.
            // D83D DE00 gives 0xF400 | 0x200, plus 0x10000, which is U+1F600.
            point = ((point - 0xD800) << 10 | (units[++i] - 0xDC00)) + 0x10000;
        } else if (point >= 0xD800 && point <= 0xDFFF) {
            point = 0xFFFD;
        }
        if (point < 0x80) {
            out += static_cast<char>(point);
        } else if (point < 0x800) {
            out += {static_cast<char>(0xC0 | point >> 6), static_cast<char>(0x80 | (point & 0x3F))};
        } else if (point < 0x10000) {
            out += {static_cast<char>(0xE0 | point >> 12),
                    static_cast<char>(0x80 | (point >> 6 & 0x3F)),
                    static_cast<char>(0x80 | (point & 0x3F))};
        } else {
            out += {static_cast<char>(0xF0 | point >> 18),
                    static_cast<char>(0x80 | (point >> 12 & 0x3F)),
                    static_cast<char>(0x80 | (point >> 6 & 0x3F)),
                    static_cast<char>(0x80 | (point & 0x3F))};
        }
    }
    return out;
}

} // namespace ref
