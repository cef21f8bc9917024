// libFuzzer target for the settings file: arbitrary bytes as ORLIXSS.INI, every setting read
// and checked against a second, independent reading of the file's rules, then one key written,
// then two with one replace, and the new file checked byte for byte against what the rules allow.

#include "platform/profile/IniFile.h"
#include "platform/rtl/Error.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- failure report ------------------------------------------------------------------------

std::string Shown(std::string_view text) {
    // Makes file contents readable in a report. Quotes, backslashes and bytes outside printable
    // ASCII appear as hexadecimal, so a carriage return shows as \x0d and two texts that differ
    // only in line ends look different.
    std::string out = "\"";
    // The bytes are taken as unsigned: a negative char would be widened and printed as eight
    // hexadecimal digits, which the small buffer would cut off.
    for (const unsigned char c : text.substr(0, 400)) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    // The dots stand outside the closing quote, so they cannot be mistaken for part of the text.
    return out + (text.size() > 400 ? "\"..." : "\"");
}

// Aborting is how libFuzzer learns of a failure and keeps the input that caused it. Exit handlers
// do not run on an abort, so the scratch folder stays behind with the file in it.
[[noreturn]] void Broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "\n*** broken invariant: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// The detail is evaluated only when the condition fails, so the long messages passed inline cost
// nothing on a passing run. The loop wrapper makes the macro a single statement, usable after an
// if without braces.
#define FUZZ_CHECK(cond, detail)                                                                   \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            Broken(#cond, detail);                                                                 \
        }                                                                                          \
    } while (0)

// ---- the scratch folder, one per process ---------------------------------------------------

std::string MakeFolder() {
    // An empty TMPDIR counts as unset. Whatever folder is picked must exist, otherwise /tmp is
    // used.
    const char* base = std::getenv("TMPDIR");
    std::string root = (base != nullptr && *base != '\0') ? base : "/dev/shm";
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        root = "/tmp";
    }
    // mkdtemp overwrites the six X characters in place, so it needs a writable string. Each
    // process gets a folder of its own and parallel fuzzing jobs do not overwrite each other's
    // settings file.
    std::string pattern = root + "/orlixss-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

// Plain storage: the clean-up at exit must not outlive a static string.
char gFolder[4096];

// Deletes the entries directly inside the folder first, because rmdir removes only an empty one.
void RemoveFolder() {
    DIR* dir = ::opendir(gFolder);
    if (dir != nullptr) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                ::unlink((std::string(gFolder) + "/" + name).c_str());
            }
        }
        ::closedir(dir);
    }
    ::rmdir(gFolder);
}

const std::string& Folder() {
    static const std::string folder = [] {
        std::string made = MakeFolder();
        std::snprintf(gFolder, sizeof gFolder, "%s", made.c_str());
        // The copy into gFolder must precede this call. The handler is registered before the
        // static string is complete, so at exit the string is destroyed first and the handler can
        // only use the plain buffer.
        std::atexit(RemoveFolder);
        return made;
    }();
    return folder;
}

const std::string& IniPath() {
    static const std::string path = Folder() + "/ORLIXSS.INI";
    return path;
}

void PutFile(std::string_view bytes) {
    // Truncating matters because the same path is used for each input: a short file written over a
    // longer one would otherwise keep the old tail.
    const int fd = ::open(IniPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror("open");
        std::abort();
    }
    while (!bytes.empty()) {
        // A write may take fewer bytes than offered, so the loop goes on with the rest.
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put <= 0) {
            std::perror("write");
            std::abort();
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    ::close(fd);
}

std::string GetFile() {
    std::string text;
    const int fd = ::open(IniPath().c_str(), O_RDONLY | O_CLOEXEC);
    // PutFile has created the file before, so if it cannot be opened now, the write under test has
    // lost it.
    FUZZ_CHECK(fd >= 0, "the settings file vanished");
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        // Appended by count, so NUL bytes in the file survive and the later comparison sees the
        // whole content.
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// Used to notice files left beside the settings file. An unreadable folder gives an empty list,
// which then fails the comparison with the one expected name.
std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    DIR* dir = ::opendir(Folder().c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

// ---- a second reading of the rules ----------------------------------------------------------
// Sections "[name]" (an unclosed bracket runs to the line's end), "key=value" at the first '=',
// ';' comments, blanks (space, tab) trimmed around names and values, lines ended by "\r\n", a
// lone '\n' or a lone '\r'; a UTF-8 byte-order mark at the very start belongs to no line.

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

// Folds ASCII letters only and leaves bytes from 0x80 up as they are, so the result does not
// depend on the locale.
std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return folded;
}

// A half-open range of offsets, not a copy, so that Expected can replace exactly these bytes in
// the old file.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// A span of nothing but blanks ends up empty at its end, because the first loop runs through it
// and the second then has nothing to do.
Span TrimSpan(std::string_view text, Span span) {
    while (span.begin < span.end && Blank(text[span.begin])) {
        ++span.begin;
    }
    while (span.end > span.begin && Blank(text[span.end - 1])) {
        --span.end;
    }
    return span;
}

std::size_t MarkLength(std::string_view text) {
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

// The value offsets count from the start of the whole file, not of the line. A line of kind Other
// has no name or value but is still recorded, so positions in the list match the lines of the
// file.
struct RefLine {
    enum Kind { Other, Section, Key } kind = Other;
    std::size_t next = 0; // offset just past the line end
    std::string name;     // folded
    Span value;
};

std::vector<RefLine> RefParse(std::string_view text) {
    std::vector<RefLine> lines;
    // Without skipping the mark, a header on the first line would not begin with '[' and its
    // section would be missed.
    std::size_t start = MarkLength(text);
    while (start < text.size()) {
        std::size_t stop = start;
        while (stop < text.size() && text[stop] != '\n' && text[stop] != '\r') {
            ++stop;
        }
        RefLine line;
        line.next = stop;
        // "\r\n" counts as one line end: for "a\r\nb" stop is 1 and next is 3. A last line without
        // an end has next at the file's size. Either way next lies beyond start, so the outer loop
        // ends.
        if (stop < text.size()) {
            const bool crlf =
                text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n';
            line.next = stop + (crlf ? 2 : 1);
        }
        const std::size_t contentEnd = stop;
        const Span content = TrimSpan(text, {start, contentEnd});
        const std::string_view body = text.substr(content.begin, content.end - content.begin);
        // Tested before the search for '=', so "[a=b" is a section and not a key. Text after the
        // closing bracket is ignored: "[ Stars ]x=1" gives just the section "stars".
        if (!body.empty() && body.front() == '[') {
            const std::size_t close = body.find(']');
            const std::size_t nameEnd = close == std::string_view::npos ? body.size() : close;
            const Span name = TrimSpan(body, {1, nameEnd});
            line.kind = RefLine::Section;
            line.name = Folded(body.substr(name.begin, name.end - name.begin));
        } else if (!body.empty() && body.front() != ';' &&
                   body.find('=') != std::string_view::npos) {
            // Only the first '=' splits, so "X=1=2" has the value "1=2". A line such as "=5" is a
            // key with an empty name.
            const std::size_t equals = body.find('=');
            const Span name = TrimSpan(body, {0, equals});
            line.kind = RefLine::Key;
            line.name = Folded(body.substr(name.begin, name.end - name.begin));
            // Offsets in body are shifted by content.begin to become file offsets. In "[a]\n x = 5
            // " the content starts at 5 and '=' is 2 further on, so the value search starts at 8
            // and trimming leaves the span 9 to 10.
            line.value = TrimSpan(text, {content.begin + equals + 1, content.end});
        }
        lines.push_back(std::move(line));
        start = lines.back().next;
    }
    return lines;
}

// lastEntry means something only when header is set; without a section it stays 0, which is a
// valid line number but no answer.
struct RefFind {
    std::optional<std::size_t> header; // first matching section
    std::optional<std::size_t> key;    // first matching key in it
    std::size_t lastEntry = 0;         // its last key line, or the header
};

// Expects names without outer blanks, as both callers pass them; case is folded here. Only the
// first section of that name is searched, so keys in a later section of the same name are not
// found.
RefFind RefLocate(const std::vector<RefLine>& lines, std::string_view section,
                  std::string_view key) {
    RefFind found;
    const std::string wantSection = Folded(section);
    const std::string wantKey = Folded(key);
    std::size_t i = 0;
    while (i < lines.size() &&
           !(lines[i].kind == RefLine::Section && lines[i].name == wantSection)) {
        ++i;
    }
    if (i == lines.size()) {
        return found;
    }
    found.header = i;
    found.lastEntry = i;
    // The loop runs on after the key is found, because lastEntry must reach the section's last key
    // line. The first of several equal keys wins. Blank and comment lines do not move lastEntry,
    // so a new key goes above the blank lines and comments that close a section.
    for (std::size_t j = i + 1; j < lines.size() && lines[j].kind != RefLine::Section; ++j) {
        if (lines[j].kind == RefLine::Key) {
            found.lastEntry = j;
            if (!found.key && lines[j].name == wantKey) {
                found.key = j;
            }
        }
    }
    return found;
}

// The result points into the caller's text, which must outlive it.
std::string_view TrimmedView(std::string_view text) {
    const Span span = TrimSpan(text, {0, text.size()});
    return text.substr(span.begin, span.end - span.begin);
}

std::optional<std::string> RefRead(std::string_view text, std::string_view section,
                                   std::string_view key) {
    const std::vector<RefLine> lines = RefParse(text);
    const RefFind found = RefLocate(lines, TrimmedView(section), TrimmedView(key));
    // Nothing means the key is absent; a key with an empty value gives an empty string instead.
    // CheckReads relies on the difference.
    if (!found.key) {
        return std::nullopt;
    }
    const Span value = lines[*found.key].value;
    return std::string(
        text.substr(value.begin, std::min<std::size_t>(value.end - value.begin, 255)));
}

// The run-time library's conversion, by way of from_chars: "0x" at the very start stands for
// '$'; leading spaces, an optional sign, then decimal digits or '$' and hexadecimal digits.
// Well-formed digits beyond 32 bits give the extreme of their sign.
std::int32_t RefStrToInt(std::string_view text, std::int32_t fallback) {
    // Only the very start is rewritten: "0x10" gives 16, but " 0x10" and "-0x10" fail the digit
    // test below and give the fallback. A lone "0x" becomes "$" with no digits and fails too.
    std::string s(text);
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s = "$" + s.substr(2);
    }
    // Only spaces are skipped. A leading tab is left in place and then fails the digit test.
    std::size_t i = s.find_first_not_of(' ');
    if (i == std::string::npos) {
        return fallback;
    }
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    }
    const std::string digits = s.substr(i);
    // The whole rest must be digits, so "12 " and "12a" give the fallback rather than 12. A sign
    // must stand before the '$': "-$10" is -16, while "$-10" is refused.
    const char* allowed = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) {
        return fallback;
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    // Hexadecimal numbers may use all 32 bits; decimal ones must fit a signed number, with one
    // more allowed on the negative side. Digits beyond 64 bits leave no usable magnitude, so the
    // error code stands for them.
    const bool tooLarge =
        error == std::errc::result_out_of_range || magnitude > (base == 16 ? 0xFFFFFFFFull
                                                                : negative ? 2147483648ull
                                                                           : 2147483647ull);
    if ((error != std::errc() && !tooLarge) || end != digits.data() + digits.size()) {
        return fallback;
    }
    // "3000000000" gives 2147483647 and "-3000000000" gives -2147483648, not the fallback.
    if (tooLarge) {
        return negative ? INT32_MIN : INT32_MAX;
    }
    // Hexadecimal digits are a bit pattern: "$FFFFFFFF" is -1 and "-$FFFFFFFF" is 1. Negating as
    // unsigned wraps around, where a signed negation of the lowest value would overflow.
    if (base == 16) {
        const auto bits = static_cast<std::uint32_t>(magnitude);
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }
    // Negated in 64 bits because a magnitude of 2147483648 has no positive 32-bit form.
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                              : static_cast<std::int64_t>(magnitude));
}

void CheckStrToInt(std::string_view text) {
    // A single fallback could hide a mistake: for the text "0", a refusal with fallback 0 looks
    // like a success. The largest integer is here because it is also what clamping returns.
    for (const std::int32_t fallback : {0, -1, 0x7fffffff}) {
        const std::int32_t clamped = platform::StrToIntClamped(text, fallback);
        const std::int32_t wantClamped = RefStrToInt(text, fallback);
        FUZZ_CHECK(clamped == wantClamped,
                   "StrToIntClamped(" + Shown(text) + ", " + std::to_string(fallback) + ") gave " +
                       std::to_string(clamped) + ", expected " + std::to_string(wantClamped));
    }
}

// ---- the names read ---------------------------------------------------------------------------

struct Setting {
    const char* section;
    const char* key;
    std::int32_t fallback;
};

// The order matters, as CheckReads treats the leading entries as dialog settings. The odd names
// that hold a bracket or '=' or begin with ';' can match no line, whatever the file holds, but the
// empty pair can: "[]" followed by "=5" is found.
const Setting kSettings[] = {
    {"Orlix", "X", 1},
    {"Orlix", "Y", 1},
    {"Orlix", "Z", 1},
    {"Stars", "StarSpeed", 1},
    {"Stars", "Amount", 500},
    {"Stars", "Enabled", 0},
    {"Stars", "Fixed", 0},
    {"Stars", "Backwards", 0},
    {"Stars", "Rotation", 0},
    // Odd names: other case, blanks, brackets, separators, the empty name, a long one.
    {"oRLIX", "x", 1},
    {" Stars ", " amount ", 500},
    {"[Orlix]", "X", 1},
    {"Orlix", ";X", 1},
    {"Orlix", "[X]", 1},
    {"", "", 0},
    {"Orlix", "X=1", 1},
    {"Stars\t", "\tRotation", 0},
};

// The nine the options dialog reads come first.
constexpr std::size_t kSettingCount = 9;

// Longer than the 255 bytes at which values are cut. The reference does not cut names, so the
// reader may not match on a shortened one.
const std::string kLongName(300, 'K');

// The file is written first, then each name is looked up by the reader and by the reference, which
// works on the bytes in memory and so shares no file handling with it.
void CheckReads(std::string_view bytes) {
    PutFile(bytes);
    const platform::IniFile ini(IniPath());
    auto checkOne = [&](std::string_view section, std::string_view key, std::int32_t fallback,
                        bool asSetting) {
        const std::optional<std::string> got = platform::ReadProfileString(IniPath(), section, key);
        const std::optional<std::string> want = RefRead(bytes, section, key);
        FUZZ_CHECK(got == want, "read [" + Shown(section) + "] " + Shown(key) + " gave " +
                                    (got ? Shown(*got) : "nothing") + ", expected " +
                                    (want ? Shown(*want) : "nothing"));
        if (got) {
            FUZZ_CHECK(got->size() <= platform::kProfileValueLimit, Shown(*got));
            FUZZ_CHECK(got->find('\n') == std::string::npos, Shown(*got));
            // Values found in the file go through the number conversion as well, since the
            // dialog's settings are stored as text.
            CheckStrToInt(*got);
        }
        if (!asSetting) {
            return;
        }
        // Through the class, as the options dialog loads: all nine with one read.
        platform::ProfileEntry entry[] = {{section, key, {}}};
        ini.ReadValues(entry);
        FUZZ_CHECK(entry[0].value == want, "ReadValues [" + Shown(section) + "] " + Shown(key));
        // An absent value turns into an empty text, which the conversion refuses, so a missing key
        // and an unreadable number both end in the setting's fallback.
        const std::int32_t number =
            platform::StrToIntClamped(entry[0].value.value_or(""), fallback);
        FUZZ_CHECK(number == RefStrToInt(want.value_or(""), fallback),
                   "the number of [" + Shown(section) + "] " + Shown(key));
    };
    for (std::size_t i = 0; i < std::size(kSettings); ++i) {
        checkOne(kSettings[i].section, kSettings[i].key, kSettings[i].fallback, i < kSettingCount);
    }
    checkOne(kLongName, "X", 1, false);
    checkOne("Orlix", kLongName, 1, false);
    // The raw input is tried as a number too, so the fuzzer can explore the conversion without
    // first having to form a matching section and key.
    CheckStrToInt(bytes);
}

// ---- one write ------------------------------------------------------------------------------

// What the writer refuses: a name or value that would break its line, names that would read
// back as something else.
bool Acceptable(std::string_view section, std::string_view key, std::string_view value) {
    auto storable = [](std::string_view text) {
        // The length is given because the set contains a NUL; without it the literal would end
        // there and NUL would not be looked for.
        return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
    };
    // The first character is judged after trimming: the key " ;X" would be stored as ";X=..." and
    // read back as a comment. An empty value is accepted, an empty name is not.
    const std::string_view name = TrimmedView(key);
    return storable(section) && storable(key) && storable(value) &&
           section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
           !TrimmedView(section).empty() && !name.empty() && name.front() != ';' &&
           name.front() != '[';
}

std::string Sanitized(std::string text, std::string_view banned, const char* fallback) {
    // Drops the characters that would get the text refused: "a]b\n" as a section becomes "ab".
    std::string kept;
    for (const char c : text) {
        if (c != '\r' && c != '\n' && c != '\0' && banned.find(c) == std::string_view::npos) {
            kept.push_back(c);
        }
    }
    // If only blanks are left, the fallback replaces them, so a section or key is never empty on
    // return. CheckWrite depends on that when it looks at the key's first character.
    if (TrimmedView(kept).empty()) {
        kept = fallback;
    }
    return kept;
}

// Several entries differ only in case or outer blanks, so a write through one must find what
// another has stored. CheckWrite picks by index, so its limits 6 and 11 must follow the lengths of
// these two tables.
const char* const kSections[] = {"Orlix", "Stars", "orlix", "STARS", " Stars ", "New"};
const char* const kKeys[] = {"X",     "Y",         "Z",        "StarSpeed", "Amount",   "Enabled",
                             "Fixed", "Backwards", "Rotation", "amount",    "\tNewKey "};

// The file after the write, as the rules put it: the old value's span replaced; or the line
// "key=value" inserted after the section's last key line (its header when it has none), a line
// end first when that line ends the file without one; or, at the end of the file, a line end
// when the last line lacks one, a blank line when the file is not empty, then "[section]" and
// "key=value". New lines take the line end of the file's first line. A file of nothing but a
// byte-order mark counts as empty, and the mark stays.
std::string Expected(const std::string& old, std::string_view section, std::string_view key,
                     std::string_view value) {
    section = TrimmedView(section);
    key = TrimmedView(key);
    value = TrimmedView(value);
    const std::vector<RefLine> lines = RefParse(old);
    const RefFind found = RefLocate(lines, section, key);
    // Stays "\n" when the file has no line end at all. Only the first one counts: "a\rb\n" makes
    // new lines end in "\r".
    std::string eol = "\n";
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (old[i] == '\n' || old[i] == '\r') {
            eol =
                old[i] == '\n' ? "\n" : (i + 1 < old.size() && old[i + 1] == '\n' ? "\r\n" : "\r");
            break;
        }
    }
    // True when the last line has no end, in which case text appended directly would join that
    // line.
    const bool open = !old.empty() && old.back() != '\n' && old.back() != '\r';
    const std::string entry = std::string(key) + "=" + std::string(value) + eol;
    if (found.key) {
        const Span span = lines[*found.key].value;
        // Blanks, the key's spelling and the line end stay as they were: "X = 1 \r\n" with the
        // value 5 becomes "X = 5 \r\n".
        return old.substr(0, span.begin) + std::string(value) + old.substr(span.end);
    }
    if (found.header) {
        const std::size_t at = lines[found.lastEntry].next;
        // With "[Orlix]" as the whole file, X=1 gives "[Orlix]\nX=1\n". The extra line end is
        // added only when the insertion point is the end of an unfinished file.
        return old.substr(0, at) + (at == old.size() && open ? eol : "") + entry + old.substr(at);
    }
    std::string result = old;
    // "a" becomes "a\n\n[New]\n..." and "a\n" gives the same, since only the unfinished line needs
    // the first line end. A file with just the mark would count as open, so this test keeps line
    // ends from being put after it.
    if (old.size() > MarkLength(old)) {
        result += (open ? eol : "") + eol;
    }
    return result + "[" + std::string(section) + "]" + eol + entry;
}

void CheckWrite(FuzzedDataProvider& data) {
    // One number steers the whole run: bits 0 to 2 choose the section, 3 to 6 the key, 7 to 9 the
    // kind of value and 10 to 12 raw names. Bit 14 spoils the batch and bit 15 is the check state.
    // Changing the layout changes what saved inputs mean.
    const auto control = data.ConsumeIntegral<std::uint16_t>();
    // One control pattern in eight leaves the texts as drawn, so that refusals are tested as well.
    const bool raw = ((control >> 10) & 7) == 0;
    std::string section =
        (control & 7) < 6 ? kSections[control & 7] : data.ConsumeRandomLengthString(24);
    const unsigned keyChoice = (control >> 3) & 15;
    std::string key = keyChoice < 11 ? kKeys[keyChoice] : data.ConsumeRandomLengthString(24);
    std::string value;
    switch ((control >> 7) & 7) {
    case 0:
    case 1:
    case 2:
        value = std::to_string(data.ConsumeIntegral<std::int32_t>());
        break;
    case 3:
        value = (control & 0x8000) ? "1" : "0";
        break;
    default:
        value = data.ConsumeRandomLengthString(300);
        break;
    }
    if (!raw) {
        section = Sanitized(section, "]", "Section");
        key = Sanitized(key, "=", "Key");
        // These two characters do harm only at the front, so they are not removed but pushed
        // inward: ";X" becomes "k;X". Sanitized has ensured that the trimmed key has a first
        // character.
        if (TrimmedView(key).front() == ';' || TrimmedView(key).front() == '[') {
            key = "k" + key;
        }
        value = Sanitized(value, "", "");
    }
    // Taken last, so the file is whatever the names and the value have left of the input.
    const std::string old = data.ConsumeRemainingBytesAsString();
    PutFile(old);

    const std::string what = "write [" + Shown(section) + "] " + Shown(key) + " = " + Shown(value) +
                             " into " + Shown(old);
    // The verdict comes from the texts alone, before the writer runs. A refusal of acceptable
    // texts is as much a failure as a write of bad ones.
    const bool accepted = Acceptable(section, key, value);
    const bool written = platform::WriteProfileString(IniPath(), section, key, value);
    const std::string now = GetFile();
    FUZZ_CHECK(written == accepted, what + (written ? ": accepted" : ": refused"));
    // Checked after refused writes too, so a working file must be gone on either path.
    FUZZ_CHECK(FolderEntries() == std::vector<std::string>{"ORLIXSS.INI"},
               what + ": a stray file is left in the folder");
    if (!written) {
        FUZZ_CHECK(now == old, what + ": a refused write changed the file to " + Shown(now));
        return;
    }
    const std::string want = Expected(old, section, key, value);
    FUZZ_CHECK(now == want, what + "\n  gave     " + Shown(now) + "\n  expected " + Shown(want));
    // The file holds the full value but reading cuts it: a value of 300 characters is stored whole
    // and comes back as its first 255.
    const std::string stored(TrimmedView(value));
    const std::optional<std::string> back = platform::ReadProfileString(IniPath(), section, key);
    FUZZ_CHECK(back == stored.substr(0, platform::kProfileValueLimit),
               what + ": reads back " + (back ? Shown(*back) : "nothing"));

    // The same write again changes nothing.
    FUZZ_CHECK(platform::WriteProfileString(IniPath(), section, key, value), what + " (again)");
    FUZZ_CHECK(GetFile() == now, what + ": a second identical write changed the file");

    // Through the class, as the options dialog saves: a number, then a check state.
    platform::IniFile ini(IniPath());
    // The names were accepted above and a plain number holds no line break, so an error thrown
    // here counts as a failure and not as a refusal.
    try {
        for (const char* number : {"-32768", "1"}) {
            const platform::ProfileSetting setting[] = {{section, key, number}};
            ini.WriteValues(setting);
            FUZZ_CHECK(platform::ReadProfileString(IniPath(), section, key) == number,
                       what + ": WriteValues " + number);
        }
    } catch (const platform::EError& error) {
        Broken("no EError from a write that can succeed", what + ": " + error.what());
    }

    // Two values with one replace, as the dialog saves: the file as the two writes one after
    // the other would leave it, or, when the second cannot be stored, as it was.
    const std::string before = GetFile();
    // The line break in "9\n1" makes the second value unstorable. The first is fine by itself, so
    // finding "42" in the file afterwards would show that a batch was half applied.
    const bool spoiled = (control & 0x4000) != 0;
    const platform::ProfileSetting batch[] = {{section, key, "42"},
                                              {"Stars", "Amount", spoiled ? "9\n1" : "901"}};
    const bool batched = platform::WriteProfileStrings(IniPath(), batch);
    const std::string after = GetFile();
    FUZZ_CHECK(batched == !spoiled, what + (batched ? ": batch accepted" : ": batch refused"));
    // The inner result is the input of the outer call because the two writes can meet. If the
    // drawn names are "stars" and "amount", both hit one key and 901 must remain; if the first
    // write adds the section Stars, the second must go into it.
    const std::string wantBatch =
        spoiled ? before : Expected(Expected(before, section, key, "42"), "Stars", "Amount", "901");
    FUZZ_CHECK(after == wantBatch,
               what + ": batch\n  gave     " + Shown(after) + "\n  expected " + Shown(wantBatch));
    FUZZ_CHECK(FolderEntries() == std::vector<std::string>{"ORLIXSS.INI"},
               what + ": a stray file is left after the batch");
}

} // namespace

// The input is used twice: whole as the file to read, then split into choices, names, value and
// old file for the write. Both parts start by replacing the settings file, so no state passes from
// one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    CheckReads(text);
    FuzzedDataProvider data(bytes, size);
    CheckWrite(data);
    return 0;
}
