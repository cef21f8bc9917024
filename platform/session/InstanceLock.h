#pragma once
// The previous-instance indication. On Linux a listening socket on the abstract name
// "<module>-<euid>-<display>", which needs no folder, and a per-user advisory lock on
// "<module>.lock" in the runtime directory; either held means a previous instance. On Windows
// a named mutex "Local\<module>", one per logon session. The system drops each when the
// process ends, so a crash leaves no stale lock.

#include <string>
#include <vector>

namespace platform {

class InstanceLock {
public:
#if defined(_WIN32)
    // Creates or opens the mutex of module. PreviousInstance() when it was there already.
    explicit InstanceLock(const std::string& module);
#else
    // A folder the lock may live in. With create set, a missing one is made (private), as are
    // missing folders above it; only inside folders no other user may write, and the folder
    // is used only when its parent is such a folder, so that no other user can take its name.
    struct Folder {
        std::string path;
        bool create = false;
    };

    // Takes the abstract name of module, the effective user and DISPLAY, and the lock file of
    // module in the first of folders that is owned by the effective user, not writable by
    // group or others, and where the file opens; without waiting.
    explicit InstanceLock(const std::string& module,
                          const std::vector<Folder>& folders = Folders());
#endif
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when another running process holds the lock.
    bool PreviousInstance() const {
        return previous_;
    }
    // The lock file (the mutex's name on Windows); empty when no folder would take it (on
    // Linux the abstract name may still hold the lock; on Windows the program runs unlocked).
    const std::string& Path() const {
        return path_;
    }

#if !defined(_WIN32)
    // The abstract name ("@" for its leading zero byte) when this lock holds it or a process
    // of the user does; empty when another user holds it or the kernel refused it.
    const std::string& SocketName() const {
        return socketName_;
    }

    // XDG_RUNTIME_DIR; /run/user/<uid>, which the variable names in a full session, so that a
    // program started without it (by a daemon) meets the same lock; then ~/.cache/orlixss in
    // the home folder of the password database. Not /tmp: another user could make the folder
    // first, and either the lock would be theirs or there would be none.
    static std::vector<Folder> Folders();
#endif

private:
#if defined(_WIN32)
    void* mutex_ = nullptr;
#else
    int fd_ = -1;
    int socket_ = -1;
    std::string socketName_;
#endif
    bool previous_ = false;
    std::string path_;
};

} // namespace platform
