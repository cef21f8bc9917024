#include "platform/profile/SettingsFile.h"

#include "platform/profile/posix/FileReplace.h"
#include "platform/profile/posix/TrustedPath.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace platform {

namespace {

// An open file descriptor, closed with the object.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Reads the regular file opened as fd, up to the size limit; TooLong when there is more.
ReadResult ReadOpenFile(int fd, std::string& text) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return ReadResult::Failed;
    }
    // One byte beyond the limit tells a longer file.
    const std::size_t most = kProfileSizeLimit + 1;
    text.resize(std::min(static_cast<std::size_t>(st.st_size) + 1, most));
    std::size_t have = 0;
    for (;;) {
        if (have == text.size()) {
            if (have == most) {
                break;
            }
            text.resize(std::min(text.size() * 2, most));
        }
        const ssize_t got = ::read(fd, text.data() + have, text.size() - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            text.clear();
            return ReadResult::Failed;
        }
        if (got == 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    text.resize(std::min(have, kProfileSizeLimit));
    return have > kProfileSizeLimit ? ReadResult::TooLong : ReadResult::Ok;
}

// Never blocks, and never takes a terminal: the file's kind is checked before this open.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file behind an O_PATH descriptor, opened for reading through /proc, which reaches the very
// file the descriptor holds. -1 with noProc set when /proc is not the proc file system.
int ReopenThroughProc(int pathFd, bool& noProc) {
    const Descriptor fds(::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct statfs fs {};
    if (fds.Get() < 0 || ::fstatfs(fds.Get(), &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) {
        noProc = true;
        return -1;
    }
    return ::openat(fds.Get(), std::to_string(pathFd).c_str(), kReadFlags);
}

// Without /proc, the file is opened by name again, which is safe only where no other user can
// put something else under that name in between: in a folder that only the effective user or
// root may change, with the name itself no link.
int ReopenInPrivateFolder(int folder, const std::string& path, const struct stat& file) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const Descriptor parent(slash == std::string::npos
                                ? ::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                : ::openat(folder, slash == 0 ? "/" : path.substr(0, slash).c_str(),
                                           O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat dir {};
    struct stat named {};
    if (name.empty() || parent.Get() < 0 || ::fstat(parent.Get(), &dir) != 0 ||
        (dir.st_uid != ::geteuid() && dir.st_uid != 0) || (dir.st_mode & (S_IWGRP | S_IWOTH)) ||
        ::fstatat(parent.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(named, file)) {
        errno = EACCES;
        return -1;
    }
    return ::openat(parent.Get(), name.c_str(), kReadFlags | O_NOFOLLOW);
}

// The regular file at path (from folder) opened for reading. -1 with errno ENOENT when there is
// nothing there; with another errno when it is no regular file or cannot be opened. The kind is
// checked on a descriptor that opens nothing: opening a device alone can arm a watchdog, rewind
// a tape or raise a serial line's signals.
int OpenRegular(int folder, const std::string& path, int linkFlags) {
    const Descriptor place(::openat(folder, path.c_str(), O_PATH | O_CLOEXEC | linkFlags));
    struct stat st {};
    if (place.Get() < 0) {
        return -1;
    }
    if (::fstat(place.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    bool noProc = false;
    int fd = ReopenThroughProc(place.Get(), noProc);
    if (noProc) {
        fd = ReopenInPrivateFolder(folder, path, st);
    }
    struct stat opened {};
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || !SameFile(opened, st))) {
        ::close(fd);
        fd = -1;
        errno = EIO;
    }
    if (fd < 0 && errno == ENOENT) {
        errno = EIO; // there was a file: never taken for a missing one
    }
    return fd;
}

// Sets the values in the file named in the trusted folder, with one replace of the file.
bool WriteInPlace(const TrustedPlace& place, std::span<const ProfileSetting> settings) {
    const int folder = place.Folder();
    const char* name = place.Name().c_str();
    if (WriteProtectedAt(folder, ".", 0)) {
        return false;
    }
    const Descriptor file(OpenRegular(folder, place.Name(), O_NOFOLLOW));
    if (file.Get() < 0 && errno != ENOENT) {
        return false;
    }
    OldFile old{file.Get(), {}};
    std::string text;
    if (file.Get() >= 0) {
        // A file that is protected, or not read in full, is never replaced.
        if (::fstat(file.Get(), &old.st) != 0 ||
            WriteProtectedAt(folder, name, AT_SYMLINK_NOFOLLOW) ||
            ReadOpenFile(file.Get(), text) != ReadResult::Ok) {
            return false;
        }
    }
    const std::optional<std::string> updated = UpdatedSettingsText(text, settings);
    if (!updated) {
        return false;
    }
    if (file.Get() >= 0 && *updated == text) {
        return true;
    }
    // Others may never write the settings: a new file is at most 0644 (less as the umask asks).
    return ReplaceFile(folder, place.Name(), *updated, file.Get() >= 0 ? &old : nullptr, 0644) == 0;
}

} // namespace

ReadResult ReadSettingsText(const std::string& path, std::string& text) {
    const Descriptor file(OpenRegular(AT_FDCWD, path, 0));
    return file.Get() >= 0 ? ReadOpenFile(file.Get(), text) : ReadResult::Missing;
}

bool WriteSettingsInPlace(const std::string& path, std::span<const ProfileSetting> settings) {
    // The reader opens the path whole, which the kernel refuses from PATH_MAX bytes on: such a
    // path is not written either, or the file would never be read back.
    if (path.size() >= PATH_MAX) {
        return false;
    }
    const TrustedPlace place(path);
    return place.Valid() && WriteInPlace(place, settings);
}

} // namespace platform
