#include "platform/profile/OutputFile.h"

#include "platform/profile/posix/FileReplace.h"
#include "platform/profile/posix/TrustedPath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Writes into an open descriptor where it stands: at its end in append mode.
std::optional<std::string> WriteInto(int fd, std::string_view bytes) {
    return WriteAll(fd, bytes) ? std::nullopt : std::optional<std::string>(std::strerror(errno));
}

// Writes into the device, pipe or socket named in folder (through the name when it is a link
// only the kernel can follow).
std::optional<std::string> WriteThrough(int folder, const std::string& name, std::string_view bytes,
                                        int follow = O_NOFOLLOW) {
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CLOEXEC | follow);
    if (fd < 0) {
        return std::strerror(errno);
    }
    std::optional<std::string> error = WriteInto(fd, bytes);
    ::close(fd);
    return error;
}

// A regular file (or none yet) is replaced whole, with the old file's mode, so a failed run
// leaves the old file.
std::optional<std::string> Replace(int folder, const std::string& name, std::string_view bytes,
                                   const struct stat* old) {
    OldFile previous{-1, {}}; // no descriptor: the old file's attributes stay behind
    if (old != nullptr) {
        previous.st = *old;
    }
    const int error = ReplaceFile(folder, name, bytes, old != nullptr ? &previous : nullptr, 0666);
    return error == 0 ? std::nullopt : std::optional<std::string>(std::strerror(error));
}

} // namespace

// The bytes into out; the reason when they cannot be written. The way to out is walked as the
// settings file's is, so a link another user planted (in a shared folder, say) cannot turn the
// write onto a file or device of the user running this.
std::optional<std::string> WriteOutputFile(const std::string& out, std::string_view bytes) {
    if (out == "-") {
        return WriteInto(STDOUT_FILENO, bytes);
    }
    const TrustedPlace place(out, TrustedPlace::Folders::Existing);
    if (place.UntrustedLink()) {
        return std::string("a link on the way belongs to another user");
    }
    if (!place.Valid()) {
        return std::strerror(place.Error());
    }
    if (place.OpenFileLink()) {
        if (out.back() == '/') {
            return std::strerror(ENOTDIR);
        }
        // Our own descriptor is written where it stands, so a file that holds more than the
        // picture (a log, a stream of output) is neither replaced nor truncated.
        return place.Descriptor() >= 0 ? WriteInto(place.Descriptor(), bytes)
                                       : WriteThrough(place.Folder(), place.Name(), bytes, 0);
    }
    struct stat st {};
    if (::fstatat(place.Folder(), place.Name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // A name ending in '/' stands for a folder, which is never made here.
        return errno == ENOENT && out.back() != '/'
                   ? Replace(place.Folder(), place.Name(), bytes, nullptr)
                   : std::optional<std::string>(std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode) || out.back() == '/') {
        return std::strerror(S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        return WriteThrough(place.Folder(), place.Name(), bytes);
    }
    // As cp, a file the user may not write (read-only, or another's in a shared folder) is
    // refused, not replaced; the kernel's own check, so root writes any.
    if (::faccessat(place.Folder(), place.Name().c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) !=
        0) {
        return std::strerror(errno);
    }
    return Replace(place.Folder(), place.Name(), bytes, &st);
}

bool ReadableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
}

} // namespace platform
