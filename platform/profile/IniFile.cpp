#include "platform/profile/IniFile.h"

#include "platform/profile/FileReplace.h"
#include "platform/profile/TrustedPath.h"
#include "platform/rtl/Error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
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
    // Others may never write the settings: a new file is at most 0644 (less as the umask asks).
    return ReplaceFile(folder, place.Name(), updated, file.Get() >= 0 ? &old : nullptr, 0644) == 0;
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

// An integer's text as StrToIntClamped reads it; TooLarge for well-formed digits beyond 32 bits.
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

void IniFile::WriteValues(std::span<const ProfileSetting> settings) {
    if (!WriteProfileStrings(path_, settings)) {
        throw EError("Unable to write to " + fileName_);
    }
}

} // namespace platform
