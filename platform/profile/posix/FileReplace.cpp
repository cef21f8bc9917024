#include "platform/profile/posix/FileReplace.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

// The process id in a temporary file's name ".<file>.<pid>.<attempt>.tmp" (prefix ".<file>."),
// 0 when the name is none of that form.
long TemporaryOwner(std::string_view name, std::string_view prefix) {
    constexpr std::string_view suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix) {
        return 0;
    }
    const std::string_view rest =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const std::size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot > 9 ||
        rest.find_first_not_of("0123456789.") != std::string_view::npos ||
        rest.find('.', dot + 1) != std::string_view::npos) {
        return 0;
    }
    long pid = 0;
    for (const char digit : rest.substr(0, dot)) {
        pid = pid * 10 + (digit - '0');
    }
    return pid;
}

// Removes the temporary files that writes of processes no longer running left beside the file
// (a write killed between creating its temporary file and renaming it), so they cannot pile up.
// Allocates nothing: it runs once the new file is in place, when running out of memory must
// not turn a done write into a failed one.
void RemoveStaleTemporaries(int folder, const std::string& prefix) {
    const int listFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (dir == nullptr) {
        if (listFd >= 0) {
            ::close(listFd);
        }
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = TemporaryOwner(entry->d_name, prefix);
        if (pid <= 0 || pid == ::getpid()) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            ::unlinkat(folder, entry->d_name, 0);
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
    const std::string prefix = "." + name + ".";
    const std::string stem = prefix + std::to_string(::getpid());
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = stem + "." + std::to_string(attempt) + ".tmp";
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
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlinkat(folder, temp.c_str(), 0);
        errno = error;
        return error;
    }
    const int sync = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sync >= 0) {
        ::fsync(sync);
        ::close(sync);
    }
    RemoveStaleTemporaries(folder, prefix);
    return 0;
}

} // namespace platform
