#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool IsDirectory(const char* path) {
    struct stat info {};
    return path != nullptr && *path != '\0' && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string InstanceLock::RuntimeDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (IsDirectory(runtime)) {
        return runtime;
    }
    const std::string fallback = "/tmp/orlixss-" + std::to_string(getuid());
    mkdir(fallback.c_str(), 0700);
    // Only a private folder of ours: /tmp is shared, and another user could plant one.
    struct stat info {};
    if (lstat(fallback.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 0077) != 0) {
        return {};
    }
    return fallback;
}

InstanceLock::InstanceLock(const std::string& module) {
    const std::string directory = RuntimeDirectory();
    if (directory.empty()) {
        return; // no usable place for a lock: run rather than refuse to start
    }
    path_ = directory + "/" + module + ".lock";
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        return;
    }
    int result = 0;
    do {
        result = flock(fd_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        previous_ = errno == EWOULDBLOCK;
        close(fd_);
        fd_ = -1;
    }
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        close(fd_); // drops the lock
    }
}

} // namespace platform
