/*
 * Tries candidate folders in order, opens each as a descriptor, and asks for a non-blocking
 * exclusive flock on a file inside it. The first folder that gives a definite answer, lock taken
 * or held elsewhere, ends the search. The open descriptor is the lock, so fd_ keeps it for the
 * object's life and the destructor releases it.
 */
#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The folder opened when it is ours alone to write: a folder others may write (a shared
// runtime folder) would let them hold or remove our lock. -1 otherwise.
int OpenPrivateFolder(const InstanceLock::Folder& folder) {
    if (folder.path.empty() || folder.path.front() != '/') {
        return -1;
    }
    // The result of mkdir is ignored: an existing folder is fine, and other failures show up in
    // the open below.
    if (folder.create) {
        ::mkdir(folder.path.c_str(), 0700);
    }
    // The checks run on the open descriptor, and the constructor opens the lock file through it,
    // so both concern the same folder even if the path is renamed in between.
    const int fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() ||
                    (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::vector<InstanceLock::Folder> InstanceLock::Folders() {
    const std::string uid = std::to_string(::geteuid());
    std::vector<Folder> folders;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        folders.push_back({runtime, false});
    }
    folders.push_back({"/run/user/" + uid, false});
    folders.push_back({"/tmp/orlixss-" + uid, true});
    return folders;
}

InstanceLock::InstanceLock(const std::string& module, const std::vector<Folder>& folders) {
    const std::string name = module + ".lock";
    for (const Folder& folder : folders) {
        const int dir = OpenPrivateFolder(folder);
        if (dir < 0) {
            continue;
        }
        fd_ = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        ::close(dir);
        if (fd_ < 0) {
            continue;
        }
        int result = 0;
        do {
            result = ::flock(fd_, LOCK_EX | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        if (result == 0) {
            path_ = folder.path + "/" + name;
            return;
        }
        // errno is read before close, which may change it. Errors other than EWOULDBLOCK say
        // nothing about another holder, so the next folder is tried.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd_);
        fd_ = -1;
        if (held) {
            previous_ = true;
            path_ = folder.path + "/" + name;
            return;
        }
    }
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_); // drops the lock
    }
}

} // namespace platform
