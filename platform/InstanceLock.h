#pragma once
// The previous-instance indication: a per-user advisory lock on "<module>.lock" in the
// runtime directory. The kernel drops it when the process ends, so a crash leaves no stale
// lock.

#include <string>
#include <vector>

namespace platform {

class InstanceLock {
public:
    // A folder the lock may live in; a missing one is made (private) when create is set.
    struct Folder {
        std::string path;
        bool create = false;
    };

    // Takes the lock for module without waiting, in the first of folders that is owned by
    // the effective user, not writable by group or others, and where the lock file opens.
    explicit InstanceLock(const std::string& module,
                          const std::vector<Folder>& folders = Folders());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when another running process holds the lock.
    bool PreviousInstance() const { return previous_; }
    // The lock file; empty when no folder would take it, and the program runs unlocked.
    const std::string& Path() const { return path_; }

    // XDG_RUNTIME_DIR; /run/user/<uid>, which the variable names in a full session, so that a
    // program started without it (by a daemon) meets the same lock; then /tmp/orlixss-<uid>.
    static std::vector<Folder> Folders();

private:
    int fd_ = -1;
    bool previous_ = false;
    std::string path_;
};

} // namespace platform
