#include "platform/IniFile.h"

#include "platform/Application.h"
#include "platform/TrustedPath.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// An open file descriptor, closed with the object.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

enum class ReadResult { Ok, Missing, Failed, TooLong };

// Reads the regular file opened as fd, up to the size limit; TooLong when there is more.
ReadResult ReadOpenFile(int fd, std::string& text) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return ReadResult::Failed;
    }
    // One byte beyond the limit tells a longer file.
    const std::size_t most = kProfileSizeLimit + 1;
    text.resize(std::min(static_cast<std::size_t>(st.st_size) + 1, most));
    std::size_t have = 0;
    for (;;) {
        if (have == text.size()) {
            if (have == most) {
                break;
            }
            text.resize(std::min(text.size() * 2, most));
        }
        const ssize_t got = ::read(fd, text.data() + have, text.size() - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            text.clear();
            return ReadResult::Failed;
        }
        if (got == 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    text.resize(std::min(have, kProfileSizeLimit));
    return have > kProfileSizeLimit ? ReadResult::TooLong : ReadResult::Ok;
}

// Never blocks, and never takes a terminal: the file's kind is checked before this open.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file behind an O_PATH descriptor, opened for reading through /proc, which reaches the very
// file the descriptor holds. -1 with noProc set when /proc is not the proc file system.
int ReopenThroughProc(int pathFd, bool& noProc) {
    const Descriptor fds(::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct statfs fs {};
    if (fds.Get() < 0 || ::fstatfs(fds.Get(), &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) {
        noProc = true;
        return -1;
    }
    return ::openat(fds.Get(), std::to_string(pathFd).c_str(), kReadFlags);
}

// Without /proc, the file is opened by name again, which is safe only where no other user can
// put something else under that name in between: in a folder that only the effective user or
// root may change, with the name itself no link.
int ReopenInPrivateFolder(int folder, const std::string& path, const struct stat& file) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const Descriptor parent(slash == std::string::npos
                                ? ::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                : ::openat(folder, slash == 0 ? "/" : path.substr(0, slash).c_str(),
                                           O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat dir {};
    struct stat named {};
    if (name.empty() || parent.Get() < 0 || ::fstat(parent.Get(), &dir) != 0 ||
        (dir.st_uid != ::geteuid() && dir.st_uid != 0) || (dir.st_mode & (S_IWGRP | S_IWOTH)) ||
        ::fstatat(parent.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(named, file)) {
        errno = EACCES;
        return -1;
    }
    return ::openat(parent.Get(), name.c_str(), kReadFlags | O_NOFOLLOW);
}

// The regular file at path (from folder) opened for reading. -1 with errno ENOENT when there is
// nothing there; with another errno when it is no regular file or cannot be opened. The kind is
// checked on a descriptor that opens nothing: opening a device alone can arm a watchdog, rewind
// a tape or raise a serial line's signals.
int OpenRegular(int folder, const std::string& path, int linkFlags) {
    const Descriptor place(::openat(folder, path.c_str(), O_PATH | O_CLOEXEC | linkFlags));
    struct stat st {};
    if (place.Get() < 0) {
        return -1;
    }
    if (::fstat(place.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    bool noProc = false;
    int fd = ReopenThroughProc(place.Get(), noProc);
    if (noProc) {
        fd = ReopenInPrivateFolder(folder, path, st);
    }
    struct stat opened {};
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || !SameFile(opened, st))) {
        ::close(fd);
        fd = -1;
        errno = EIO;
    }
    if (fd < 0 && errno == ENOENT) {
        errno = EIO; // there was a file: never taken for a missing one
    }
    return fd;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name or value that would break the line it is written into.
bool Storable(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos && text.find('\0') == text.npos;
}

bool Writable(std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view name = TrimmedName(key);
    return Storable(section) && Storable(key) && Storable(value) &&
           section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
           !TrimmedName(section).empty() && !name.empty() && name[0] != ';' && name[0] != '[';
}

// Removes the temporary files that writes of processes no longer running left beside the file
// (a write killed between creating its temporary file and renaming it), so they cannot pile up.
void RemoveStaleTemporaries(int folder, const std::string& fileName) {
    const int listFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (dir == nullptr) {
        if (listFd >= 0) {
            ::close(listFd);
        }
        return;
    }
    const std::string prefix = "." + fileName + ".";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0) {
            continue;
        }
        // .<file>.<pid>.<attempt>.tmp
        const std::string rest = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        const std::size_t dot = rest.find('.');
        if (dot == 0 || dot == std::string::npos ||
            rest.find_first_not_of("0123456789.") != std::string::npos ||
            rest.find('.', dot + 1) != std::string::npos || dot > 9) {
            continue;
        }
        const long pid = std::strtol(rest.substr(0, dot).c_str(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid()) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

// The old file's extended attributes (ACLs, labels, user tags) onto the new one, where the
// file system and the user's rights allow; what cannot be copied is left behind.
void CopyAttributes(int from, int to) {
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size <= 0) {
        return;
    }
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t listed = ::flistxattr(from, names.data(), names.size());
    std::string value;
    for (std::size_t pos = 0; listed > 0 && pos < static_cast<std::size_t>(listed);) {
        const char* name = names.c_str() + pos;
        pos += std::char_traits<char>::length(name) + 1;
        const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
        if (length < 0) {
            continue;
        }
        value.resize(static_cast<std::size_t>(length));
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got >= 0) {
            ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0);
        }
    }
}

// The file being replaced: its descriptor and status.
struct OldFile {
    int fd;
    struct stat st;
};

// Writes contents to a new file beside the one named in folder, with the old file's mode,
// owner (where privilege allows) and extended attributes, flushes it and renames it over.
bool ReplaceFile(int folder, const std::string& name, const std::string& contents,
                 const OldFile* old) {
    const std::string stem = "." + name + "." + std::to_string(::getpid());
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = stem + "." + std::to_string(attempt) + ".tmp";
        // Others may never write the settings: a new file is at most 0644 (less as the umask
        // asks), and the replacement of an old one stays private until it has the old mode.
        fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      old != nullptr ? 0600 : 0644);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    if (old != nullptr) {
        if (old->st.st_uid != ::geteuid() || old->st.st_gid != ::getegid()) {
            // Keeps the owner where privilege allows; an ordinary user keeps their own.
            [[maybe_unused]] const int ignored = ::fchown(fd, old->st.st_uid, old->st.st_gid);
        }
        ok = ::fchmod(fd, old->st.st_mode & 07777) == 0;
        CopyAttributes(old->fd, fd);
    }
    ok = ok && WriteAll(fd, contents) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::renameat(folder, temp.c_str(), folder, name.c_str()) == 0;
    if (!ok) {
        ::unlinkat(folder, temp.c_str(), 0);
        return false;
    }
    const Descriptor sync(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (sync.Get() >= 0) {
        ::fsync(sync.Get());
    }
    RemoveStaleTemporaries(folder, name);
    return true;
}

// Sets the values in the file named in the trusted folder, with one replace of the file.
bool WriteInPlace(const TrustedPlace& place, std::span<const ProfileSetting> settings) {
    const int folder = place.Folder();
    const char* name = place.Name().c_str();
    if (WriteProtectedAt(folder, ".", 0)) {
        return false;
    }
    const Descriptor file(OpenRegular(folder, place.Name(), O_NOFOLLOW));
    if (file.Get() < 0 && errno != ENOENT) {
        return false;
    }
    OldFile old{file.Get(), {}};
    std::string text;
    if (file.Get() >= 0) {
        // A file that is protected, or not read in full, is never replaced.
        if (::fstat(file.Get(), &old.st) != 0 ||
            WriteProtectedAt(folder, name, AT_SYMLINK_NOFOLLOW) ||
            ReadOpenFile(file.Get(), text) != ReadResult::Ok) {
            return false;
        }
    }
    std::string updated = text;
    for (const ProfileSetting& setting : settings) {
        updated = WithProfileValue(updated, TrimmedName(setting.section), TrimmedName(setting.key),
                                   TrimmedName(setting.value));
    }
    // A file grown past the limit would no longer be read whole, nor written again.
    if (updated.size() > kProfileSizeLimit) {
        return false;
    }
    if (file.Get() >= 0 && updated == text) {
        return true;
    }
    return ReplaceFile(folder, place.Name(), updated, file.Get() >= 0 ? &old : nullptr);
}

} // namespace

void ReadProfileStrings(const std::string& path, std::span<ProfileEntry> entries) {
    for (ProfileEntry& entry : entries) {
        entry.value.reset();
    }
    const Descriptor file(OpenRegular(AT_FDCWD, path, 0));
    std::string text;
    const ReadResult result =
        file.Get() >= 0 ? ReadOpenFile(file.Get(), text) : ReadResult::Missing;
    if (result == ReadResult::TooLong) {
        text.resize(WholeLines(text)); // a line cut by the limit is not read
    } else if (result != ReadResult::Ok) {
        return;
    }
    FindProfileValues(text, entries);
}

std::optional<std::string> ReadProfileString(const std::string& path, std::string_view section,
                                             std::string_view key) {
    ProfileEntry entry{TrimmedName(section), TrimmedName(key), std::nullopt};
    ReadProfileStrings(path, {&entry, 1});
    return std::move(entry.value);
}

bool IsWriteProtectedForUser(const std::string& path) {
    return WriteProtectedAt(AT_FDCWD, path.c_str(), 0);
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
    const ProfileSetting setting{section, key, value};
    return WriteProfileStrings(path, {&setting, 1});
}

bool WriteProfileStrings(const std::string& path, std::span<const ProfileSetting> settings) {
    for (const ProfileSetting& setting : settings) {
        if (!Writable(setting.section, setting.key, setting.value)) {
            return false;
        }
    }
    if (settings.empty()) {
        return true;
    }
    // The reader opens the path whole, which the kernel refuses from PATH_MAX bytes on: such a
    // path is not written either, or the file would never be read back.
    if (path.size() >= PATH_MAX) {
        return false;
    }
    const TrustedPlace place(path);
    return place.Valid() && WriteInPlace(place, settings);
}

namespace {

enum class Parsed { Number, Garbage, TooLarge };

// The text of an integer as StrToIntDef reads it; TooLarge for well-formed digits beyond 32 bits.
Parsed ParseInteger(std::string_view text, std::int32_t& value, bool& negative) {
    std::string_view rest = text;
    bool hex = false;
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        rest.remove_prefix(2);
        hex = true;
    } else {
        while (!rest.empty() && rest.front() == ' ') {
            rest.remove_prefix(1);
        }
    }
    negative = false;
    if (!hex && !rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (!hex && !rest.empty() && rest.front() == '$') {
        hex = true;
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        return Parsed::Garbage;
    }
    // Decimal up to 2^31 (with a minus sign), hexadecimal up to 8 digits' worth of bits.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t number = 0;
    bool tooLarge = false;
    for (const char c : rest) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && Lower(c) >= 'a' && Lower(c) <= 'f') {
            digit = static_cast<unsigned>(Lower(c) - 'a' + 10);
        } else {
            return Parsed::Garbage;
        }
        // Past the limit the digits are only checked, so a long number cannot overflow.
        if (!tooLarge) {
            number = number * (hex ? 16u : 10u) + digit;
            tooLarge = number > limit;
        }
    }
    if (tooLarge) {
        return Parsed::TooLarge;
    }
    const auto bits = static_cast<std::uint32_t>(number);
    value = static_cast<std::int32_t>(negative ? 0u - bits : bits);
    return Parsed::Number;
}

} // namespace

std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue) {
    std::int32_t value = 0;
    bool negative = false;
    return ParseInteger(text, value, negative) == Parsed::Number ? value : defaultValue;
}

std::int32_t StrToIntClamped(std::string_view text, std::int32_t defaultValue) {
    std::int32_t value = 0;
    bool negative = false;
    switch (ParseInteger(text, value, negative)) {
    case Parsed::Number:
        return value;
    case Parsed::TooLarge:
        return negative ? INT32_MIN : INT32_MAX;
    case Parsed::Garbage:
        break;
    }
    return defaultValue;
}

IniFile::IniFile(std::string path) : path_(std::move(path)), fileName_(BaseName(path_)) {}

void IniFile::ReadValues(std::span<ProfileEntry> entries) const {
    ReadProfileStrings(path_, entries);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    const std::optional<std::string> value = ReadProfileString(path_, section, key);
    return value ? *value : std::string(defaultValue.substr(0, kProfileValueLimit));
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t defaultValue) const {
    return StrToIntDef(ReadString(section, key, ""), defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (!WriteProfileString(path_, section, key, value)) {
        throw EError("Unable to write to " + fileName_);
    }
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteValues(std::span<const ProfileSetting> settings) {
    if (!WriteProfileStrings(path_, settings)) {
        throw EError("Unable to write to " + fileName_);
    }
}

} // namespace platform
