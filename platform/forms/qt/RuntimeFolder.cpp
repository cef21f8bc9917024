#include "platform/forms/qt/RuntimeFolder.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Qt's own rule: a folder owned by the effective user with mode 0700 exactly.
bool Usable(const char* path) {
    struct stat info {};
    return path != nullptr && *path == '/' && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

} // namespace

RuntimeFolderForQt::RuntimeFolderForQt() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    if (Usable(value)) {
        return;
    }
    changed_ = true;
    inherited_ = value != nullptr;
    value_ = value != nullptr ? value : "";
    // The session's folder, which the variable names in a full session.
    const std::string session = "/run/user/" + std::to_string(::geteuid());
    if (Usable(session.c_str())) {
        ::setenv("XDG_RUNTIME_DIR", session.c_str(), 1);
        return;
    }
    const char* temporary = std::getenv("TMPDIR");
    const std::string pattern =
        std::string(temporary != nullptr && *temporary == '/' ? temporary : "/tmp") +
        "/orlixss-runtime-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        changed_ = false;
        return; // Qt's notes are dropped as noise; only its folder may stay
    }
    made_ = name.data();
    ::setenv("XDG_RUNTIME_DIR", made_.c_str(), 1);
}

RuntimeFolderForQt::~RuntimeFolderForQt() {
    if (!made_.empty()) {
        ::rmdir(made_.c_str());
    }
    if (changed_ && inherited_) {
        ::setenv("XDG_RUNTIME_DIR", value_.c_str(), 1);
    } else if (changed_) {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

} // namespace platform
