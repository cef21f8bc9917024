#pragma once
// The previous-instance indication: a per-user advisory lock on "<module>.lock" in the
// runtime directory. The kernel drops it when the process ends, so a crash leaves no stale
// lock.

#include <string>

namespace platform {

class InstanceLock {
public:
    // Takes the lock for module without waiting.
    explicit InstanceLock(const std::string& module);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when another running process holds the lock.
    bool PreviousInstance() const { return previous_; }
    const std::string& Path() const { return path_; }

    // XDG_RUNTIME_DIR when it names a directory, else /tmp/orlixss-<uid> (made private).
    static std::string RuntimeDirectory();

private:
    int fd_ = -1;
    bool previous_ = false;
    std::string path_;
};

} // namespace platform
