/*
 * Resolves a path name by name, each step starting from the open descriptor of the folder reached
 * so far instead of looking up the whole path again. Names still to visit wait on a stack; a link
 * is replaced there by the names of its target, and other names are entered as folders until the
 * last is left. The object then owns that folder's descriptor and keeps the last name beside it.
 */
#include "platform/TrustedPath.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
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
    // For "/a//./b" this collects a and b: empty names and "." are dropped, while ".." is kept for
    // the kernel to resolve. Pushed in reverse, a is popped first.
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
    // readlinkat adds no terminator, so the length comes from its result. A failure gives an empty
    // string, on which the caller gives up.
    target.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return target;
}

// The folder fd entered from folder through name, made when missing; -1 on failure.
int Enter(int folder, const std::string& name) {
    if (::mkdirat(folder, name.c_str(), 0777) != 0 && errno != EEXIST) {
        return -1;
    }
    // An existing name may be no folder, or a link that appeared after the caller's check; the
    // flags make the open fail for both.
    return ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

TrustedPlace::TrustedPlace(const std::string& path) {
    if (path.empty()) {
        return;
    }
    std::vector<std::string> pending;
    PushNames(path, pending);
    int folder = OpenRoot(path.front() == '/');
    int links = 0;
    while (folder >= 0 && !pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            const std::string target = ReadLink(folder, name);
            if (!Trusted(st) || ++links > kMaxLinks || target.empty()) {
                break;
            }
            // A relative target continues from the folder that holds the link; an absolute one
            // starts again at the root.
            if (target.front() == '/') {
                ::close(folder);
                folder = OpenRoot(true);
            }
            PushNames(target, pending);
            continue;
        }
        // The last name is neither entered nor created, so it need not exist. Returning here skips
        // the close below, because folder_ now owns the descriptor.
        if (pending.empty()) {
            if (name != "..") {
                folder_ = folder;
                name_ = name;
                return;
            }
            break;
        }
        const int next = Enter(folder, name);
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
