#include "platform/profile/posix/FileReplace.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

// A writer's temporary file: ".<file>.<pid>-<attempt>.tmp". Copies that judged a writer by
// its PID alone took "<pid>.<attempt>" and pass this shape over.
std::string TemporaryName(const std::string& fileName, int attempt) {
    return "." + fileName + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) +
           ".tmp";
}

bool Digits(std::string_view text, std::size_t most) {
    return !text.empty() && text.size() <= most &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Allocates nothing: the sweep runs once the new file is in place, when running out of memory
// must not turn a done write into a failed one.
bool IsTemporaryName(std::string_view name, std::string_view fileName) {
    constexpr std::string_view suffix = ".tmp";
    if (name.size() <= fileName.size() + 2 + suffix.size() || name[0] != '.' ||
        name.substr(1, fileName.size()) != fileName || name[fileName.size() + 1] != '.' ||
        name.substr(name.size() - suffix.size()) != suffix) {
        return false;
    }
    const std::string_view number =
        name.substr(fileName.size() + 2, name.size() - fileName.size() - 2 - suffix.size());
    const std::size_t dash = number.find('-');
    return dash != std::string_view::npos && Digits(number.substr(0, dash), 10) &&
           Digits(number.substr(dash + 1), 3);
}

// Takes the lock of a temporary file without waiting. A writer holds it from creating its file
// to renaming it, and the kernel drops it with the writer, in whatever PID namespace: a lock
// that is free proves the writer ended (a PID proves nothing across namespaces).
bool LockNow(int fd) {
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary file name when its writer has ended: a regular file (never a link, a
// pipe or a device, which are not opened) whose lock is free, still under that name.
void RemoveIfAbandoned(int folder, const char* name) {
    struct stat named {};
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) {
        return;
    }
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(folder, name, O_RDWR | flags); // NFS locks only what it may write
    if (fd < 0 && errno == EACCES) {
        fd = ::openat(folder, name, O_RDONLY | flags);
    }
    if (fd < 0) {
        return;
    }
    struct stat opened {};
    struct stat now {};
    if (::fstat(fd, &opened) == 0 && SameFile(opened, named) && LockNow(fd) &&
        ::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, opened)) {
        ::unlinkat(folder, name, 0);
    }
    ::close(fd);
}

// Removes the temporary files that writers no longer running left beside the file (a write
// killed between creating its temporary file and renaming it), so they cannot pile up.
void RemoveStaleTemporaries(int folder, const std::string& fileName) {
    const int listFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (dir == nullptr) {
        if (listFd >= 0) {
            ::close(listFd);
        }
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (IsTemporaryName(entry->d_name, fileName)) {
            RemoveIfAbandoned(folder, entry->d_name);
        }
    }
    ::closedir(dir);
}

// Creates the temporary file for name, locked. A sweep that took the lock between the creation
// and ours may have removed it, and one may hold the lock right now: the next name then. -1
// with errno when none can be made.
int CreateTemporary(int folder, const std::string& name, mode_t mode, std::string& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TemporaryName(name, attempt);
        const int fd = ::openat(folder, temp.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            return -1;
        }
        const bool locked = LockNow(fd);
        // Without locks on this file system no sweep can take one either: the file is safe.
        const bool unlockable = !locked && errno != EWOULDBLOCK;
        struct stat st {};
        const bool linked = ::fstat(fd, &st) == 0 && st.st_nlink > 0;
        if ((locked || unlockable) && linked) {
            return fd;
        }
        // Swept already, or under a sweep's lock: this name is given up (a closed, unlocked file
        // left behind goes with the next sweep).
        struct stat named {};
        if (linked && ::fstatat(folder, temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(named, st)) {
            ::unlinkat(folder, temp.c_str(), 0);
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// The old file's extended attributes (ACLs, labels, user tags) onto the new one, where the
// file system and the user's rights allow; what cannot be copied is left behind.
void CopyAttributes(int from, int to) {
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size <= 0) {
        return;
    }
    std::string names(static_cast<std::size_t>(size), '\0');
    // If the list grew since its size was asked, this gives -1 and the loop copies nothing.
    const ssize_t listed = ::flistxattr(from, names.data(), names.size());
    std::string value;
    for (std::size_t pos = 0; listed > 0 && pos < static_cast<std::size_t>(listed);) {
        const char* name = names.c_str() + pos;
        pos += std::char_traits<char>::length(name) + 1;
        const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
        if (length < 0) {
            continue;
        }
        value.resize(static_cast<std::size_t>(length));
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got >= 0) {
            ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0);
        }
    }
}

} // namespace

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

int ReplaceFile(int folder, const std::string& name, std::string_view contents, const OldFile* old,
                mode_t newMode) {
    std::string temp;
    const int fd = CreateTemporary(folder, name, old != nullptr ? 0600 : newMode, temp);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    if (old != nullptr) {
        if (old->st.st_uid != ::geteuid() || old->st.st_gid != ::getegid()) {
            // Keeps the owner where privilege allows; an ordinary user keeps their own.
            [[maybe_unused]] const int ignored = ::fchown(fd, old->st.st_uid, old->st.st_gid);
        }
        if (::fchmod(fd, old->st.st_mode & 07777) != 0) {
            error = errno;
        }
        try {
            CopyAttributes(old->fd, fd);
        } catch (...) { // out of memory: no temporary file is left behind
            ::close(fd);
            ::unlinkat(folder, temp.c_str(), 0);
            throw;
        }
    }
    if (error == 0 && !(WriteAll(fd, contents) && ::fsync(fd) == 0)) {
        error = errno;
    }
    // Renamed while still open and locked, so that no sweep takes it for a dead writer's; the
    // bytes are on the disk already (fsync), what close says after that changes nothing.
    if (error == 0 && ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlinkat(folder, temp.c_str(), 0);
    }
    ::close(fd);
    if (error != 0) {
        errno = error;
        return error;
    }
    const int sync = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sync >= 0) {
        ::fsync(sync);
        ::close(sync);
    }
    RemoveStaleTemporaries(folder, name);
    return 0;
}

} // namespace platform
