#pragma once
// The private-profile services of the old platform and the form library's INI-file class over
// them: keys written with one replace of the file and read with one read of it, the file
// opened for each access.
//
// Rules: sections "[Name]", lines "key=value"; names match without regard to letter case; the
// first matching section, and within it the first matching key, wins; blanks around names and
// values are ignored; lines starting with ';' are comments; values are read up to 255
// code units; LF, CRLF and CR alone all end a line. A byte-order mark at the start tells the
// encoding (IniEncoding.h): UTF-8, or UTF-16 in either byte order, whose names and values are
// given and taken as UTF-8; without one the file is 8-bit, each byte as it is. Only the first
// kProfileSizeLimit bytes are read, up to the last whole line.
// Opening never blocks, and anything but a regular file reads as no file: the kind is checked
// before the file is opened for reading, since opening alone acts on some devices. Without
// /proc the file is opened only in a folder that no other user may change.
//
// A write changes only the one value (or adds the key at the end of its section, or the
// section at the end of the file) and keeps every other byte, the mark and the encoding; new
// lines take the first line's line end, or the system's (CRLF on Windows, LF elsewhere) in a
// file that has none, and a new file is 8-bit. It goes through a temporary file in the same folder,
// flushed and renamed over the old one with the old permissions and extended attributes, so no
// write leaves a truncated file; a hard link to the old file keeps the old contents. The write
// fails, leaving the file as it was, when the file or folder is one the user may not write or may
// only write by privilege, when the file is not a regular file, when the old or the new file is
// longer than kProfileSizeLimit, when the path is too long for the kernel to open whole (so that
// what is written can always be read back), and when the way to it passes a link that neither the
// effective user nor root owns.
//
// On Windows the file is replaced the same way through ReplaceFileW, which keeps its security
// descriptor and attributes (MoveFileExW for a new file); a read-only file, and a reparse point
// in the file's place, are never replaced.

#include "platform/profile/IniText.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The most of a settings file that is read. A real one is a few hundred bytes; the limit only
// bounds the time and memory a hostile or broken file can cost.
inline constexpr std::size_t kProfileSizeLimit = 4 * 1024 * 1024;

// Every entry's value with one read of the file and one pass over it.
void ReadProfileStrings(const std::string& path, std::span<ProfileEntry> entries);

// One value to set.
struct ProfileSetting {
    std::string_view section;
    std::string_view key;
    std::string_view value;
};

// Sets every value in order, creating the keys, the sections, the file and its folder as
// needed, with one replace of the file: either all are written, or none (false) and the file
// is as it was. New folders are 0700, made only where the user may write (as for the file's
// folder), and a new file is 0644 at most (the umask may take more away). False also when a
// name or a value cannot be stored in a line of the file (in a file with a byte-order mark:
// text that is no UTF-8).
bool WriteProfileStrings(const std::string& path, std::span<const ProfileSetting> settings);

// The text of an integer setting as the run-time library converts it: leading blanks, an
// optional sign, then decimal digits or '$' and hexadecimal digits; a leading "0x" or "0X"
// counts as '$'. A number too large for 32 bits gives INT32_MAX, or INT32_MIN with a minus
// sign; anything else that is no number gives defaultValue.
std::int32_t StrToIntClamped(std::string_view text, std::int32_t defaultValue);

class IniFile {
public:
    explicit IniFile(std::string path);

    const std::string& Path() const { return path_; }

    // Every entry's value with one read of the file, as ReadProfileStrings.
    void ReadValues(std::span<ProfileEntry> entries) const;
    // Every value with one replace of the file, as WriteProfileStrings: all or none. Raises
    // EError("Unable to write to <name>") when the write fails, with the file's name without
    // its folder.
    void WriteValues(std::span<const ProfileSetting> settings);

private:
    std::string path_;
    std::string fileName_; // for the error message
};

} // namespace platform
