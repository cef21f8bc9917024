#pragma once
// The encodings of a settings file, told as the system's profile functions tell them: by the
// byte-order mark at the start. Without one the file is 8-bit text, each byte as it is.
// UTF-16 files are worked on in 16-bit code units, which map one to one to the file's bytes,
// so a write keeps every unit, and so every byte, it does not change.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class TextEncoding { Bytes, Utf8, Utf16Le, Utf16Be };

// A file's bytes split at the end of its mark.
struct MarkedText {
    TextEncoding encoding = TextEncoding::Bytes;
    std::string_view mark; // empty for TextEncoding::Bytes
    std::string_view body;
};

MarkedText SplitMark(std::string_view file);

inline bool IsUtf16(TextEncoding encoding) {
    return encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be;
}

// The code units of a UTF-16 body in its byte order; an odd last byte is no unit.
std::u16string UnitsOf(std::string_view body, TextEncoding order);

// Appends the units' bytes in the byte order.
void AppendUnitBytes(std::u16string_view units, TextEncoding order, std::string& out);

// Whether text is well-formed UTF-8 (no surrogates, no overlong forms).
bool IsUtf8(std::string_view text);

// UTF-8 text as UTF-16; nullopt when it is not well-formed UTF-8.
std::optional<std::u16string> Utf16FromUtf8(std::string_view text);

// UTF-16 units as UTF-8; a surrogate without its other half gives U+FFFD.
std::string Utf8FromUtf16(std::u16string_view units);

} // namespace platform
