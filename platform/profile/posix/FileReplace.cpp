/*
 * Builds the new file under a temporary name in an already open folder, then renames it into
 * place. Owner, mode and extended attributes go on first, then the contents, then a flush, so the
 * rename only ever exposes a finished file. A failed step removes the temporary file and its errno
 * is returned; leftovers of dead processes are cleared only after a successful replace.
 */
#include "platform/profile/posix/FileReplace.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

// Removes the temporary files that writes of processes no longer running left beside the file
// (a write killed between creating its temporary file and renaming it), so they cannot pile up.
void RemoveStaleTemporaries(int folder, const std::string& fileName) {
    // Opening "." gives the listing a descriptor of its own: closedir closes that one, and the
    // caller's folder stays open.
    const int listFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (dir == nullptr) {
        if (listFd >= 0) {
            ::close(listFd);
        }
        return;
    }
    const std::string prefix = "." + fileName + ".";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The length test comes first, so the subtraction below cannot wrap and something is left
        // between prefix and suffix.
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0) {
            continue;
        }
        // .<file>.<pid>.<attempt>.tmp
        const std::string rest = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        const std::size_t dot = rest.find('.');
        // For a.ini, ".a.ini.4321.0.tmp" leaves "4321.0" with dot at 4, which passes. At most nine
        // digits keep the number within a 32-bit pid_t.
        if (dot == 0 || dot == std::string::npos ||
            rest.find_first_not_of("0123456789.") != std::string::npos ||
            rest.find('.', dot + 1) != std::string::npos || dot > 9) {
            continue;
        }
        const long pid = std::strtol(rest.substr(0, dot).c_str(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid()) {
            continue;
        }
        // Signal 0 only tests whether the process exists. EPERM means it runs under another user,
        // so only ESRCH lets the file go.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
    ::closedir(dir);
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
    const std::string stem = "." + name + "." + std::to_string(::getpid());
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = stem + "." + std::to_string(attempt) + ".tmp";
        // O_EXCL refuses a name that already exists, even as a link; EEXIST moves on to the next
        // attempt number.
        fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      old != nullptr ? 0600 : newMode);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    if (old != nullptr) {
        if (old->st.st_uid != ::geteuid() || old->st.st_gid != ::getegid()) {
            // Keeps the owner where privilege allows; an ordinary user keeps their own.
            [[maybe_unused]] const int ignored = ::fchown(fd, old->st.st_uid, old->st.st_gid);
        }
        // Comes after fchown, since a change of owner can clear the set-user-ID and set-group-ID
        // bits that this puts back.
        if (::fchmod(fd, old->st.st_mode & 07777) != 0) {
            error = errno;
        }
        CopyAttributes(old->fd, fd);
    }
    // Without the flush before the rename, a crash could leave the name on a file whose data never
    // reached the disk.
    if (error == 0 && !(WriteAll(fd, contents) && ::fsync(fd) == 0)) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlinkat(folder, temp.c_str(), 0);
        // unlinkat may have overwritten errno.
        errno = error;
        return error;
    }
    // The new file is already in place, so a failure to flush the folder is not reported.
    const int sync = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sync >= 0) {
        ::fsync(sync);
        ::close(sync);
    }
    RemoveStaleTemporaries(folder, name);
    return 0;
}

} // namespace platform
