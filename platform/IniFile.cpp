#include "platform/IniFile.h"

#include "platform/Application.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

// [begin, end) of text without the blanks at either end.
void Trim(std::string_view text, std::size_t& begin, std::size_t& end) {
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
}

std::string_view Trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    Trim(text, begin, end);
    return text.substr(begin, end - begin);
}

// Offsets into the file's text of the parts of one line that matter.
struct Line {
    std::size_t begin;      // first byte of the line
    std::size_t contentEnd; // before the line end ("\n" or "\r\n"), or the end of the file
    std::size_t next;       // first byte of the next line
    bool isSection = false;
    bool isKey = false;
    std::string_view name; // section or key name, trimmed
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0; // the trimmed value
};

std::vector<Line> ParseLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        Line line{};
        line.begin = pos;
        const std::size_t newline = text.find('\n', pos);
        line.next = newline == std::string_view::npos ? text.size() : newline + 1;
        line.contentEnd = newline == std::string_view::npos ? text.size() : newline;
        if (line.contentEnd > line.begin && text[line.contentEnd - 1] == '\r') {
            --line.contentEnd;
        }
        std::size_t begin = line.begin;
        std::size_t end = line.contentEnd;
        Trim(text, begin, end);
        if (begin < end && text[begin] == '[') {
            std::size_t close = text.find(']', begin + 1);
            if (close == std::string_view::npos || close > end) {
                close = end;
            }
            line.isSection = true;
            line.name = Trimmed(text.substr(begin + 1, close - begin - 1));
        } else if (begin < end && text[begin] != ';') {
            const std::size_t equals = text.find('=', begin);
            if (equals != std::string_view::npos && equals < end) {
                line.isKey = true;
                line.name = Trimmed(text.substr(begin, equals - begin));
                line.valueBegin = equals + 1;
                line.valueEnd = end;
                Trim(text, line.valueBegin, line.valueEnd);
            }
        }
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

// Where section and key stand in the parsed file.
struct Location {
    std::optional<std::size_t> section; // index of the first matching section's header
    std::optional<std::size_t> key;     // index of the first matching key within it
    std::size_t lastEntry = 0;          // the header or the section's last key line
};

Location Find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Location where;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].isSection && SameName(lines[i].name, section)) {
            where.section = i;
            where.lastEntry = i;
            for (std::size_t j = i + 1; j < lines.size() && !lines[j].isSection; ++j) {
                if (lines[j].isKey) {
                    where.lastEntry = j;
                    if (!where.key && SameName(lines[j].name, key)) {
                        where.key = j;
                    }
                }
            }
            break;
        }
    }
    return where;
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::Failed;
    }
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return ReadResult::Failed;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ReadResult::Ok;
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

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates the folder and its parents as needed.
bool MakeFolders(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    if (errno != ENOENT) {
        return false;
    }
    const std::string parent = FolderOf(folder);
    if (parent != folder && !MakeFolders(parent)) {
        return false;
    }
    return ::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

bool IsMemberOf(gid_t group) {
    if (group == ::getegid()) {
        return true;
    }
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<std::size_t>(i)] == group) {
            return true;
        }
    }
    return false;
}

// A name or value that would break the line it is written into.
bool Storable(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos && text.find('\0') == text.npos;
}

// The new text of the file with section/key set to value.
std::string WithValue(const std::string& text, std::string_view section, std::string_view key,
                      std::string_view value) {
    const std::vector<Line> lines = ParseLines(text);
    const Location where = Find(lines, section, key);
    // New lines take the file's own line end.
    const std::size_t firstNewline = text.find('\n');
    const std::string eol =
        (firstNewline != std::string::npos && firstNewline > 0 && text[firstNewline - 1] == '\r')
            ? "\r\n"
            : "\n";
    const bool endsWithNewline = !text.empty() && text.back() == '\n';

    std::string result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 8);
    if (where.key) {
        const Line& line = lines[*where.key];
        result.append(text, 0, line.valueBegin);
        result.append(value);
        result.append(text, line.valueEnd, std::string::npos);
    } else if (where.section) {
        const Line& last = lines[where.lastEntry];
        result.append(text, 0, last.next);
        if (last.next == text.size() && !endsWithNewline) {
            result.append(eol);
        }
        result.append(key).append("=").append(value).append(eol);
        result.append(text, last.next, std::string::npos);
    } else {
        result = text;
        if (!text.empty()) {
            if (!endsWithNewline) {
                result.append(eol);
            }
            result.append(eol);
        }
        result.append("[").append(section).append("]").append(eol);
        result.append(key).append("=").append(value).append(eol);
    }
    return result;
}

// Removes the temporary files that writes of processes no longer running left beside target
// (a write killed between creating its temporary file and renaming it), so they cannot pile up.
void RemoveStaleTemporaries(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string prefix = "." + BaseName(target) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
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
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

// Writes contents to a new file beside target, with the given mode (and owner, when the file
// existed), flushes it and renames it over target.
bool ReplaceFile(const std::string& target, const std::string& contents, const struct stat* old) {
    const std::string folder = FolderOf(target);
    const std::string stem = folder + "/." + BaseName(target) + "." + std::to_string(::getpid());
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = stem + "." + std::to_string(attempt) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    if (old != nullptr) {
        if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
            // Keeps the owner where privilege allows; an ordinary user keeps their own.
            [[maybe_unused]] const int ignored = ::fchown(fd, old->st_uid, old->st_gid);
        }
        ok = ::fchmod(fd, old->st_mode & 07777) == 0;
    }
    ok = ok && WriteAll(fd, contents) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    RemoveStaleTemporaries(target);
    return true;
}

} // namespace

std::optional<std::string> ReadProfileString(const std::string& path, std::string_view section,
                                             std::string_view key) {
    std::string text;
    if (ReadWholeFile(path, text) != ReadResult::Ok) {
        return std::nullopt;
    }
    const std::vector<Line> lines = ParseLines(text);
    // The names as the writer stores them, so that what was written reads back.
    const Location where = Find(lines, Trimmed(section), Trimmed(key));
    if (!where.key) {
        return std::nullopt;
    }
    const Line& line = lines[*where.key];
    const std::size_t length = std::min(line.valueEnd - line.valueBegin, kProfileValueLimit);
    return text.substr(line.valueBegin, length);
}

bool IsWriteProtectedForUser(const std::string& path) {
    // The kernel's answer for the effective user: covers read-only mounts, immutable files and,
    // for anyone but root, the permission bits.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return true;
    }
    if (::geteuid() != 0) {
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return true;
    }
    mode_t bit = S_IWOTH;
    if (st.st_uid == ::geteuid()) {
        bit = S_IWUSR;
    } else if (IsMemberOf(st.st_gid)) {
        bit = S_IWGRP;
    }
    return (st.st_mode & bit) == 0;
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
    if (path.empty() || !Storable(section) || !Storable(key) || !Storable(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
        Trimmed(section).empty() || Trimmed(key).empty() || Trimmed(key)[0] == ';' ||
        Trimmed(key)[0] == '[') {
        return false;
    }
    section = Trimmed(section);
    key = Trimmed(key);
    value = Trimmed(value);

    // A link stays a link: the file it names is the one replaced.
    std::string target = path;
    struct stat linkStat {};
    if (::lstat(path.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            return false;
        }
        target = resolved;
        std::free(resolved);
    }

    const std::string folder = FolderOf(target);
    if (!MakeFolders(folder) || IsWriteProtectedForUser(folder)) {
        return false;
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) {
        return false;
    }
    std::string text;
    if (exists) {
        // An existing file that cannot be read in full is never replaced.
        if (!S_ISREG(old.st_mode) || IsWriteProtectedForUser(target) ||
            ReadWholeFile(target, text) != ReadResult::Ok) {
            return false;
        }
    }
    const std::string updated = WithValue(text, section, key, value);
    if (exists && updated == text) {
        return true;
    }
    return ReplaceFile(target, updated, exists ? &old : nullptr);
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue) {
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
    bool negative = false;
    if (!hex && !rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (!hex && !rest.empty() && rest.front() == '$') {
        hex = true;
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        return defaultValue;
    }
    // Decimal up to 2^31 (with a minus sign), hexadecimal up to 8 digits' worth of bits.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t number = 0;
    for (const char c : rest) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && Lower(c) >= 'a' && Lower(c) <= 'f') {
            digit = static_cast<unsigned>(Lower(c) - 'a' + 10);
        } else {
            return defaultValue;
        }
        number = number * (hex ? 16u : 10u) + digit;
        if (number > limit) {
            return defaultValue;
        }
    }
    const auto bits = static_cast<std::uint32_t>(number);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

IniFile::IniFile(std::string path) : path_(std::move(path)), fileName_(BaseName(path_)) {}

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

} // namespace platform
