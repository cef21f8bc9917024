#pragma once
// Writing a file whole: the bytes of a write all put, and a file replaced so that no failure
// or crash leaves it truncated. For the settings file and the renderer's pictures.

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// Writes all of data to fd, going on after interruptions; false (errno set) on an error.
bool WriteAll(int fd, std::string_view data);

// The file being replaced: its status, and a descriptor open on it for its extended
// attributes (-1: none are copied).
struct OldFile {
    int fd;
    struct stat st;
};

// Replaces the file name in the open folder with contents: a temporary file beside it
// (".<name>.<pid>-<n>.tmp", private until it has the old mode, and under flock until renamed)
// takes the old file's mode, owner (where privilege allows) and extended attributes, or
// newMode (less the umask) when old is null; it is flushed, renamed over name, and the folder
// flushed. A hard link to the old file keeps the old contents. Temporary files of ours whose
// lock is free, so whose writer has ended, are removed. A failure leaves the old file as it was
// and no temporary file. 0, or the errno value of the step that failed.
int ReplaceFile(int folder, const std::string& name, std::string_view contents, const OldFile* old,
                mode_t newMode);

} // namespace platform
