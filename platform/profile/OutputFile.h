#pragma once
// The files a tool is told to read or write by name: a picture written whole, so that a failed
// run leaves the old one, and a settings file checked before it is read.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Writes bytes to path: "-" is standard output. A regular file, or none yet, is replaced
// whole; one the user may not write is refused; a device, pipe or socket is written into and
// stays what it was; a folder is never made. On Linux the way to path is walked as the settings
// file's is, so that a link another user planted cannot turn the write onto a file of the user
// running this, and a name of one of the process's open descriptors (/dev/stdout, /dev/fd/N)
// is written through the descriptor. The reason when it cannot be written.
std::optional<std::string> WriteOutputFile(const std::string& path, std::string_view bytes);

// Whether path is a regular file (links followed) that the user may read.
bool ReadableFile(const std::string& path);

} // namespace platform
