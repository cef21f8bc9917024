#include "platform/profile/posix/TrustedPath.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/magic.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The kernel's own limit on links in one lookup.
constexpr int kMaxLinks = 40;

bool Trusted(const struct stat& link) {
    return link.st_uid == ::geteuid() || link.st_uid == 0;
}

// Pushes the names of path so that the first comes off the back first.
void PushNames(std::string_view path, std::vector<std::string>& pending) {
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const std::size_t slash = std::min(path.find('/', pos), path.size());
        if (slash > pos && path.substr(pos, slash - pos) != ".") {
            names.emplace_back(path.substr(pos, slash - pos));
        }
        pos = slash + 1;
    }
    pending.insert(pending.end(), names.rbegin(), names.rend());
}

int OpenRoot(bool absolute) {
    return ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

std::string ReadLink(int folder, const std::string& name) {
    std::string target(PATH_MAX, '\0');
    const ssize_t got = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    target.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return target;
}

bool OnProcFs(int folder) {
    struct statfs fs {};
    return ::fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Whether folder is this process's own descriptor folder, or its thread's.
bool OwnDescriptorFolder(int folder) {
    struct stat st {};
    if (::fstat(folder, &st) != 0) {
        return false;
    }
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat ours {};
        if (::stat(own, &ours) == 0 && ours.st_dev == st.st_dev && ours.st_ino == st.st_ino) {
            return true;
        }
    }
    return false;
}

// The open descriptor of this process whose link name in folder is; -1 for any other name.
int OwnDescriptor(int folder, std::string_view name) {
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != name.npos) {
        return -1;
    }
    int fd = 0;
    for (const char digit : name) {
        fd = fd * 10 + (digit - '0');
    }
    return OwnDescriptorFolder(folder) && ::fcntl(fd, F_GETFD) != -1 ? fd : -1;
}

bool IsMemberOf(gid_t group) {
    if (group == ::getegid()) {
        return true;
    }
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(got, 0), group) !=
           groups.begin() + std::max(got, 0);
}

// The folder fd entered from folder through name, made when missing if create; -1 on failure.
// A folder is made only where the user may write by the rule that guards the file's own folder,
// so root saving with another user's HOME leaves no folder of root's in it; and it is the
// user's alone, as the XDG rules ask, whatever the umask.
int Enter(int folder, const std::string& name, bool create) {
    const int next = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next >= 0 || errno != ENOENT || !create) {
        return next;
    }
    if (WriteProtectedAt(folder, ".", 0)) {
        errno = EACCES;
        return -1;
    }
    if (::mkdirat(folder, name.c_str(), 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    return ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

bool WriteProtectedAt(int folder, const char* name, int flags) {
    if (::faccessat(folder, name, W_OK, AT_EACCESS | flags) != 0) {
        return true;
    }
    if (::geteuid() != 0) {
        return false;
    }
    struct stat st {};
    if (::fstatat(folder, name, &st, flags) != 0) {
        return true;
    }
    mode_t bit = S_IWOTH;
    if (st.st_uid == ::geteuid()) {
        bit = S_IWUSR;
    } else if (IsMemberOf(st.st_gid)) {
        bit = S_IWGRP;
    }
    return (st.st_mode & bit) == 0;
}

TrustedPlace::TrustedPlace(const std::string& path, Folders folders) {
    error_ = ENOENT;
    if (path.empty()) {
        return;
    }
    std::vector<std::string> pending;
    PushNames(path, pending);
    int folder = OpenRoot(path.front() == '/');
    error_ = folder < 0 ? errno : EISDIR; // a path of no names names no file
    int links = 0;
    while (folder >= 0 && !pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            const std::string target = ReadLink(folder, name);
            if (!Trusted(st)) {
                untrustedLink_ = true;
                error_ = EACCES;
                break;
            }
            const bool procLink = pending.empty() && OnProcFs(folder);
            const int descriptor = procLink ? OwnDescriptor(folder, name) : -1;
            if (procLink && (descriptor >= 0 || (!target.empty() && target.front() != '/'))) {
                // A process's link to an open pipe or socket ("pipe:[123]") names no path;
                // only the kernel can follow it. One of our own descriptors (/dev/stdout to a
                // file, say) is its open file, not the file's name.
                folder_ = folder;
                name_ = name;
                error_ = 0;
                openFileLink_ = true;
                descriptor_ = descriptor;
                return;
            }
            if (++links > kMaxLinks || target.empty()) {
                error_ = target.empty() ? ENOENT : ELOOP;
                break;
            }
            if (target.front() == '/') {
                ::close(folder);
                folder = OpenRoot(true);
                error_ = folder < 0 ? errno : EISDIR;
            }
            PushNames(target, pending);
            continue;
        }
        if (pending.empty()) {
            if (name != "..") {
                folder_ = folder;
                name_ = name;
                error_ = 0;
                return;
            }
            break;
        }
        const int next = Enter(folder, name, folders == Folders::Create);
        error_ = next < 0 ? errno : EISDIR;
        ::close(folder);
        folder = next;
    }
    if (folder >= 0) {
        ::close(folder);
    }
}

TrustedPlace::~TrustedPlace() {
    if (folder_ >= 0) {
        ::close(folder_);
    }
}

} // namespace platform
