#pragma once
// Resolving a path for writing without trusting other users' links. A link on the way is
// followed only when the effective user or root owns it, the rule the kernel applies to links
// in shared folders: a link another user planted cannot redirect a privileged write.

#include <string>

namespace platform {

// An open folder (an O_PATH descriptor, closed with the object) and a name in it.
class TrustedPlace {
public:
    enum class Folders { Create, Existing };

    // Walks path one name at a time, following only trusted links and, with Folders::Create,
    // creating missing folders (mode 0700, only where WriteProtectedAt allows). Valid() is
    // false when a link is not trusted, a folder is missing or cannot be made or entered, or
    // the path ends in no name; Error() then tells which.
    explicit TrustedPlace(const std::string& path, Folders folders = Folders::Create);
    ~TrustedPlace();
    TrustedPlace(const TrustedPlace&) = delete;
    TrustedPlace& operator=(const TrustedPlace&) = delete;

    bool Valid() const { return folder_ >= 0; }
    int Folder() const { return folder_; }
    const std::string& Name() const { return name_; }
    // Why the walk failed: an errno value (EACCES for a link that is not trusted).
    int Error() const { return error_; }
    bool UntrustedLink() const { return untrustedLink_; }
    // Name is a trusted link of a process to an open pipe or socket (as /dev/stdout may be),
    // to be opened through the link, or to any open file of this process.
    bool OpenFileLink() const { return openFileLink_; }
    // When name is the link of one of this process's own open descriptors (/dev/stdout,
    // /dev/fd/N, /proc/self/fd/N): its number, to be written through, as reopening the file
    // would start at its beginning. -1 otherwise.
    int Descriptor() const { return descriptor_; }

private:
    int folder_ = -1;
    int error_ = 0;
    bool untrustedLink_ = false;
    bool openFileLink_ = false;
    int descriptor_ = -1;
    std::string name_;
};

// Whether name in folder ("." for the folder itself) may not be written by the user. Root
// passes the kernel's permission checks, but a user who write-protects a file means it: for
// root the owner, group and other write bits are honoured as they would be for anyone else.
bool WriteProtectedAt(int folder, const char* name, int flags);

} // namespace platform
