#include "platform/session/InstanceLock.h"

#include "platform/session/posix/AbstractName.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

bool OwnedAndPrivate(int fd, bool rootWillDo) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) &&
           (info.st_uid == ::geteuid() || (rootWillDo && info.st_uid == 0)) &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens the folder, making it and any missing folder above it (private), but only inside
// folders where no other user may add or rename an entry: in a folder others may write
// (/tmp) another user could claim the name first. -1 when that fails.
int MakeFolder(const std::string& path) {
    int dir = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::size_t start = 1;
    while (dir >= 0 && start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") {
            continue;
        }
        const bool last = start >= path.size();
        // Existing folders on the way are followed through links, the last one is not.
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (last ? O_NOFOLLOW : 0);
        int next = ::openat(dir, name.c_str(), flags);
        if (next < 0 && errno == ENOENT && name != ".." && OwnedAndPrivate(dir, true)) {
            if (::mkdirat(dir, name.c_str(), 0700) == 0) {
                ::fchmodat(dir, name.c_str(), 0700, 0); // whatever the umask
            }
            next = ::openat(dir, name.c_str(), flags);
        }
        if (next >= 0 && last && !OwnedAndPrivate(dir, true)) {
            ::close(next); // a folder of ours inside a shared one: others may swap it
            next = -1;
        }
        ::close(dir);
        dir = next;
    }
    return dir;
}

// The folder opened when it is ours alone to write: a folder others may write (a shared
// runtime folder) would let them hold or remove our lock. -1 otherwise.
int OpenPrivateFolder(const InstanceLock::Folder& folder) {
    if (folder.path.empty() || folder.path.front() != '/') {
        return -1;
    }
    const int fd = folder.create ? MakeFolder(folder.path)
                                 : ::open(folder.path.c_str(),
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && !OwnedAndPrivate(fd, false)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The user's home folder as the password database has it, whatever HOME says; HOME only for a
// user without an entry.
std::string HomeFolder() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

struct FileLock {
    int fd = -1;
    bool held = false;
    std::string path;
};

// The lock file for module in the first folder that takes it. held: another process has it.
FileLock LockFile(const std::string& module, const std::vector<InstanceLock::Folder>& folders) {
    const std::string name = module + ".lock";
    for (const InstanceLock::Folder& folder : folders) {
        const int dir = OpenPrivateFolder(folder);
        if (dir < 0) {
            continue;
        }
        const int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        ::close(dir);
        if (fd < 0) {
            continue;
        }
        int result = 0;
        do {
            result = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        if (result == 0) {
            return {fd, false, folder.path + "/" + name};
        }
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        if (held) {
            return {-1, true, folder.path + "/" + name};
        }
    }
    return {};
}

} // namespace

std::vector<InstanceLock::Folder> InstanceLock::Folders() {
    const std::string uid = std::to_string(::geteuid());
    std::vector<Folder> folders;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        folders.push_back({runtime, false});
    }
    folders.push_back({"/run/user/" + uid, false});
    const std::string home = HomeFolder();
    if (!home.empty() && home.front() == '/') {
        folders.push_back({home + "/.cache/orlixss", true});
    }
    return folders;
}

// The abstract name first: copies whose folders differ, or that have none, meet there. The
// file as well, for copies in another network namespace and for a name another user holds.
InstanceLock::InstanceLock(const std::string& module, const std::vector<Folder>& folders) {
    const char* display = std::getenv("DISPLAY");
    const std::string name = module + "-" + std::to_string(::geteuid()) + "-" +
                             NormalDisplay(display != nullptr ? display : "");
    const NameClaim claim = ClaimAbstractName(name, socket_);
    if (claim != NameClaim::Unknown) {
        socketName_ = "@" + name;
    }
    if (claim == NameClaim::HeldByUs) {
        previous_ = true;
        return;
    }
    const FileLock file = LockFile(module, folders);
    fd_ = file.fd;
    path_ = file.path;
    if (file.held) {
        previous_ = true;
        if (socket_ >= 0) {
            ::close(socket_); // the name goes with the copy that holds the file
            socket_ = -1;
            socketName_.clear();
        }
    }
}

InstanceLock::~InstanceLock() {
    // Closing drops the lock and frees the name.
    for (const int fd : {fd_, socket_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

} // namespace platform
