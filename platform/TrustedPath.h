#pragma once
// Resolving a path for writing without trusting other users' links. A link on the way is
// followed only when the effective user or root owns it, the rule the kernel applies to links
// in shared folders: a link another user planted cannot redirect a privileged write.

#include <string>

namespace platform {

// An open folder (an O_PATH descriptor, closed with the object) and a name in it.
class TrustedPlace {
public:
    // Walks path one name at a time, following only trusted links and creating missing folders;
    // Valid() is false when a link is not trusted, a folder cannot be made or entered, or the
    // path ends in no name.
    explicit TrustedPlace(const std::string& path);
    ~TrustedPlace();
    TrustedPlace(const TrustedPlace&) = delete;
    TrustedPlace& operator=(const TrustedPlace&) = delete;

    bool Valid() const { return folder_ >= 0; }
    int Folder() const { return folder_; }
    const std::string& Name() const { return name_; }

private:
    int folder_ = -1;
    std::string name_;
};

} // namespace platform
