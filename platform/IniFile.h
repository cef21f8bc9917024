#pragma once
// The private-profile services of the old platform and the form library's INI-file class over
// them: one key read or written at a time, the file opened for each access.
//
// Rules: sections "[Name]", lines "key=value"; names match without regard to letter case; the
// first matching section, and within it the first matching key, wins; blanks around names and
// values are ignored; lines starting with ';' are comments; values are read up to 255
// characters; LF and CRLF are both read. A write changes only the one value (or adds the key
// at the end of its section, or the section at the end of the file) and keeps every other
// byte. It goes through a temporary file in the same folder, flushed and renamed over the old
// one with the old permissions, so no write leaves a truncated file. A file or folder the user
// may not write, or may only write by privilege, makes the write fail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kProfileValueLimit = 255;

// The value of section/key, trimmed and cut to 255 characters; nullopt when the file, the
// section or the key is missing.
std::optional<std::string> ReadProfileString(const std::string& path, std::string_view section,
                                             std::string_view key);

// Sets section/key to value, creating the key, the section, the file and its folder as needed.
// False when the write failed (the file is then as it was) or when a name or the value cannot
// be stored in a line of the file.
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

// The text of an integer setting as the run-time library converts it: leading blanks, an
// optional sign, then decimal digits or '$' and hexadecimal digits, all within 32 bits; a
// leading "0x" or "0X" counts as '$'. Anything else gives defaultValue.
std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue);

// Whether the file (or folder) at path may not be written by the user. Root passes the
// kernel's permission checks, but a user who write-protects a file means it: for root the
// owner, group and other write bits are honoured as they would be for anyone else.
bool IsWriteProtectedForUser(const std::string& path);

class IniFile {
public:
    explicit IniFile(std::string path);

    const std::string& Path() const { return path_; }
    // The name the error message gives: the file's name without its folder.
    const std::string& FileName() const { return fileName_; }

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;
    // A non-zero number is true.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Each raises EError("Unable to write to <FileName>") when the write fails.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

private:
    std::string path_;
    std::string fileName_;
};

} // namespace platform
