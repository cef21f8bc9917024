// libFuzzer target for the settings file: arbitrary bytes as ORLIXSS.INI, every setting read
// and checked against a second, independent reading of the file's rules, then one key written,
// then two with one replace, and the new file checked byte for byte against what the rules allow.
// A byte-order mark at the start of the input makes the file UTF-8 or UTF-16, for the write too.

#include "platform/profile/IniFile.h"
#include "platform/rtl/Error.h"
#include "support/ProfileKeys.h"

#include "ref_encoding.h"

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
// lone '\n' or a lone '\r'; the byte-order mark at the very start belongs to no line and tells
// the encoding (ref_encoding.h). The rules are read in the file's code units.

template <typename Char> using View = std::basic_string_view<Char>;
template <typename Char> using Text = std::basic_string<Char>;

template <typename Char> bool Blank(Char c) {
    return c == Char(' ') || c == Char('\t');
}

template <typename Char> Text<Char> Folded(View<Char> name) {
    Text<Char> folded(name);
    for (Char& c : folded) {
        if (c >= Char('A') && c <= Char('Z')) {
            c = static_cast<Char>(c + ('a' - 'A'));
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

template <typename Char> Span TrimSpan(View<Char> text, Span span) {
    while (span.begin < span.end && Blank(text[span.begin])) {
        ++span.begin;
    }
    while (span.end > span.begin && Blank(text[span.end - 1])) {
        --span.end;
    }
    return span;
}

template <typename Char> struct RefLine {
    enum Kind { Other, Section, Key } kind = Other;
    std::size_t next = 0; // offset just past the line end
    Text<Char> name;      // folded
    Span value;
};

template <typename Char> std::vector<RefLine<Char>> RefParse(View<Char> text) {
    std::vector<RefLine<Char>> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = start;
        while (stop < text.size() && text[stop] != Char('\n') && text[stop] != Char('\r')) {
            ++stop;
        }
        RefLine<Char> line;
        line.next = stop;
        if (stop < text.size()) {
            const bool crlf =
                text[stop] == Char('\r') && stop + 1 < text.size() && text[stop + 1] == Char('\n');
            line.next = stop + (crlf ? 2 : 1);
        }
        const Span content = TrimSpan(text, {start, stop});
        const View<Char> body = text.substr(content.begin, content.end - content.begin);
        if (!body.empty() && body.front() == Char('[')) {
            const std::size_t close = body.find(Char(']'));
            const std::size_t nameEnd = close == View<Char>::npos ? body.size() : close;
            const Span name = TrimSpan(body, {1, nameEnd});
            line.kind = RefLine<Char>::Section;
            line.name = Folded(body.substr(name.begin, name.end - name.begin));
        } else if (!body.empty() && body.front() != Char(';') &&
                   body.find(Char('=')) != View<Char>::npos) {
            const std::size_t equals = body.find(Char('='));
            const Span name = TrimSpan(body, {0, equals});
            line.kind = RefLine<Char>::Key;
            line.name = Folded(body.substr(name.begin, name.end - name.begin));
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

template <typename Char>
RefFind RefLocate(const std::vector<RefLine<Char>>& lines, View<Char> section, View<Char> key) {
    RefFind found;
    const Text<Char> wantSection = Folded(section);
    const Text<Char> wantKey = Folded(key);
    std::size_t i = 0;
    while (i < lines.size() &&
           !(lines[i].kind == RefLine<Char>::Section && lines[i].name == wantSection)) {
        ++i;
    }
    if (i == lines.size()) {
        return found;
    }
    found.header = i;
    found.lastEntry = i;
    for (std::size_t j = i + 1; j < lines.size() && lines[j].kind != RefLine<Char>::Section; ++j) {
        if (lines[j].kind == RefLine<Char>::Key) {
            found.lastEntry = j;
            if (!found.key && lines[j].name == wantKey) {
                found.key = j;
            }
        }
    }
    return found;
}

template <typename Char> View<Char> TrimmedView(View<Char> text) {
    const Span span = TrimSpan(text, {0, text.size()});
    return text.substr(span.begin, span.end - span.begin);
}

std::string_view TrimmedView(std::string_view text) {
    return TrimmedView<char>(text);
}

template <typename Char>
std::optional<Text<Char>> RefReadText(View<Char> text, View<Char> section, View<Char> key) {
    const std::vector<RefLine<Char>> lines = RefParse(text);
    const RefFind found = RefLocate(lines, TrimmedView(section), TrimmedView(key));
    if (!found.key) {
        return std::nullopt;
    }
    const Span value = lines[*found.key].value;
    return Text<Char>(
        text.substr(value.begin, std::min<std::size_t>(value.end - value.begin, 255)));
}

// The value as read from the file's bytes, in UTF-8 from a UTF-16 file.
std::optional<std::string> RefRead(std::string_view bytes, std::string_view section,
                                   std::string_view key) {
    const ref::File file = ref::Split(bytes);
    if (!ref::Wide(file.kind)) {
        return RefReadText<char>(file.body, section, key);
    }
    const std::optional<std::u16string> wideSection = ref::ToUtf16(section);
    const std::optional<std::u16string> wideKey = ref::ToUtf16(key);
    if (!wideSection || !wideKey) {
        return std::nullopt;
    }
    const std::u16string units = ref::Units(file);
    const std::optional<std::u16string> value =
        RefReadText<char16_t>(units, *wideSection, *wideKey);
    return value ? std::optional(ref::ToUtf8(*value)) : std::nullopt;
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
    // Names beyond ASCII, and names that are no UTF-8.
    {"St\xC3\xA9rne", "\xC3\x84", 0},
    {"Orlix\xFF", "X", 1},
    {"Orlix", "\xED\xA0\x80", 1},
};

// The nine the options dialog reads come first.
constexpr std::size_t kSettingCount = 9;

// Longer than the 255 bytes at which values are cut. The reference does not cut names, so the
// reader may not match on a shortened one.
const std::string kLongName(300, 'K');

void CheckReads(std::string_view bytes) {
    PutFile(bytes);
    const bool wide = ref::Wide(ref::Split(bytes).kind);
    const platform::IniFile ini(IniPath());
    auto checkOne = [&](std::string_view section, std::string_view key, std::int32_t fallback,
                        bool asSetting) {
        const std::optional<std::string> got = testsupport::ReadKey(IniPath(), section, key);
        const std::optional<std::string> want = RefRead(bytes, section, key);
        FUZZ_CHECK(got == want, "read [" + Shown(section) + "] " + Shown(key) + " gave " +
                                    (got ? Shown(*got) : "nothing") + ", expected " +
                                    (want ? Shown(*want) : "nothing"));
        if (got) {
            // 255 units: of a UTF-16 file, up to three UTF-8 bytes each.
            const std::size_t most = platform::kProfileValueLimit * (wide ? 3 : 1);
            FUZZ_CHECK(got->size() <= most, Shown(*got));
            FUZZ_CHECK(got->find('\n') == std::string::npos, Shown(*got));
            CheckStrToInt(*got);
        }
        if (!asSetting) {
            return;
        }
        // Through the class, as the options dialog loads: all nine with one read.
        platform::ProfileEntry entry[] = {{section, key, {}}};
        ini.ReadValues(entry);
        FUZZ_CHECK(entry[0].value == want, "ReadValues [" + Shown(section) + "] " + Shown(key));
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
    CheckStrToInt(bytes);
}

// ---- one write ------------------------------------------------------------------------------

// What the writer refuses: a name or value that would break its line, names that would read
// back as something else, and in a file with a mark, text that is no UTF-8.
bool Acceptable(ref::Kind kind, std::string_view section, std::string_view key,
                std::string_view value) {
    auto storable = [&](std::string_view text) {
        return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos &&
               (kind == ref::Kind::Bytes || ref::IsUtf8(text));
    };
    const std::string_view name = TrimmedView(key);
    return storable(section) && storable(key) && storable(value) &&
           section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
           !TrimmedView(section).empty() && !name.empty() && name.front() != ';' &&
           name.front() != '[';
}

// The text without line ends, NULs and the banned bytes, and for a file with a mark without
// bytes that are no UTF-8 (the longest UTF-8 prefix of each run is kept).
std::string Sanitized(ref::Kind kind, std::string text, std::string_view banned,
                      const char* fallback) {
    std::string kept;
    for (const char c : text) {
        if (c != '\r' && c != '\n' && c != '\0' && banned.find(c) == std::string_view::npos) {
            kept.push_back(c);
        }
    }
    if (kind != ref::Kind::Bytes) {
        std::string valid;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            for (std::size_t length = 4; length >= 1; --length) {
                if (i + length <= kept.size() && ref::IsUtf8(kept.substr(i, length))) {
                    valid += kept.substr(i, length);
                    i += length - 1;
                    break;
                }
            }
        }
        kept = valid;
    }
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

// The text after the write, as the rules put it: the old value's span replaced; or the line
// "key=value" inserted after the section's last key line (its header when it has none), a line
// end first when that line ends the text without one; or, at the end of the text, a line end
// when the last line lacks one, a blank line when the text is not empty, then "[section]" and
// "key=value". New lines take the line end of the text's first line, else LF.
template <typename Char>
Text<Char> ExpectedText(const Text<Char>& old, View<Char> section, View<Char> key,
                        View<Char> value) {
    const std::vector<RefLine<Char>> lines = RefParse<Char>(old);
    const RefFind found = RefLocate<Char>(lines, section, key);
    Text<Char> eol(1, Char('\n'));
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (old[i] == Char('\r')) {
            eol = i + 1 < old.size() && old[i + 1] == Char('\n')
                      ? Text<Char>{Char('\r'), Char('\n')}
                      : Text<Char>(1, Char('\r'));
            break;
        }
        if (old[i] == Char('\n')) {
            break;
        }
    }
    const bool open = !old.empty() && old.back() != Char('\n') && old.back() != Char('\r');
    const Text<Char> entry = Text<Char>(key) + Char('=') + Text<Char>(value) + eol;
    if (found.key) {
        const Span span = lines[*found.key].value;
        return old.substr(0, span.begin) + Text<Char>(value) + old.substr(span.end);
    }
    if (found.header) {
        const std::size_t at = lines[found.lastEntry].next;
        return old.substr(0, at) + (at == old.size() && open ? eol : Text<Char>()) + entry +
               old.substr(at);
    }
    Text<Char> result = old;
    if (!old.empty()) {
        result += (open ? eol : Text<Char>()) + eol;
    }
    return result + Char('[') + Text<Char>(section) + Char(']') + eol + entry;
}

// The file after the write, in its own encoding: the mark kept, and for UTF-16 an odd last
// byte kept last. Names and value are acceptable.
std::string Expected(const std::string& old, std::string_view section, std::string_view key,
                     std::string_view value) {
    section = TrimmedView(section);
    key = TrimmedView(key);
    value = TrimmedView(value);
    const ref::File file = ref::Split(old);
    if (!ref::Wide(file.kind)) {
        return file.mark + ExpectedText<char>(file.body, section, key, value);
    }
    return ref::Bytes(file, ExpectedText<char16_t>(ref::Units(file), *ref::ToUtf16(section),
                                                   *ref::ToUtf16(key), *ref::ToUtf16(value)));
}

// What a value written reads back as: cut at 255 units of the file's encoding.
std::string ReadBack(ref::Kind kind, std::string_view value) {
    const std::string stored(TrimmedView(value));
    if (!ref::Wide(kind)) {
        return stored.substr(0, platform::kProfileValueLimit);
    }
    return ref::ToUtf8(ref::ToUtf16(stored)->substr(0, platform::kProfileValueLimit));
}

// The file is the mark of the fuzz input (when it has one) and the input's last bytes; the
// names and the value come from the rest.
void CheckWrite(std::string_view mark, FuzzedDataProvider& data) {
    const auto control = data.ConsumeIntegral<std::uint16_t>();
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
    // The rest may start with a mark of its own when the input has none.
    const std::string old = std::string(mark) + data.ConsumeRemainingBytesAsString();
    const ref::Kind kind = ref::Split(old).kind;
    if (!raw) {
        section = Sanitized(kind, section, "]", "Section");
        key = Sanitized(kind, key, "=", "Key");
        if (TrimmedView(key).front() == ';' || TrimmedView(key).front() == '[') {
            key = "k" + key;
        }
        value = Sanitized(kind, value, "", "");
    }
    PutFile(old);

    const std::string what = "write [" + Shown(section) + "] " + Shown(key) + " = " + Shown(value) +
                             " into " + Shown(old);
    const bool accepted = Acceptable(kind, section, key, value);
    const bool written = testsupport::WriteKey(IniPath(), section, key, value);
    const std::string now = GetFile();
    FUZZ_CHECK(written == accepted, what + (written ? ": accepted" : ": refused"));
    FUZZ_CHECK(FolderEntries() == std::vector<std::string>{"ORLIXSS.INI"},
               what + ": a stray file is left in the folder");
    if (!written) {
        FUZZ_CHECK(now == old, what + ": a refused write changed the file to " + Shown(now));
        return;
    }
    const std::string want = Expected(old, section, key, value);
    FUZZ_CHECK(now == want, what + "\n  gave     " + Shown(now) + "\n  expected " + Shown(want));
    const std::optional<std::string> back = testsupport::ReadKey(IniPath(), section, key);
    FUZZ_CHECK(back == ReadBack(kind, value),
               what + ": reads back " + (back ? Shown(*back) : "nothing"));

    // The same write again changes nothing.
    FUZZ_CHECK(testsupport::WriteKey(IniPath(), section, key, value), what + " (again)");
    FUZZ_CHECK(GetFile() == now, what + ": a second identical write changed the file");

    // Through the class, as the options dialog saves: a number, then a check state.
    platform::IniFile ini(IniPath());
    try {
        for (const char* number : {"-32768", "1"}) {
            const platform::ProfileSetting setting[] = {{section, key, number}};
            ini.WriteValues(setting);
            FUZZ_CHECK(testsupport::ReadKey(IniPath(), section, key) == number,
                       what + ": WriteValues " + number);
        }
    } catch (const platform::EError& error) {
        Broken("no EError from a write that can succeed", what + ": " + error.what());
    }

    // Two values with one replace, as the dialog saves: the file as the two writes one after
    // the other would leave it, or, when the second cannot be stored, as it was.
    const std::string before = GetFile();
    const bool spoiled = (control & 0x4000) != 0;
    const platform::ProfileSetting batch[] = {{section, key, "42"},
                                              {"Stars", "Amount", spoiled ? "9\n1" : "901"}};
    const bool batched = platform::WriteProfileStrings(IniPath(), batch);
    const std::string after = GetFile();
    FUZZ_CHECK(batched == !spoiled, what + (batched ? ": batch accepted" : ": batch refused"));
    const std::string wantBatch =
        spoiled ? before : Expected(Expected(before, section, key, "42"), "Stars", "Amount", "901");
    FUZZ_CHECK(after == wantBatch,
               what + ": batch\n  gave     " + Shown(after) + "\n  expected " + Shown(wantBatch));
    FUZZ_CHECK(FolderEntries() == std::vector<std::string>{"ORLIXSS.INI"},
               what + ": a stray file is left after the batch");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    CheckReads(text);
    const std::string mark = ref::Split(text).mark;
    FuzzedDataProvider data(bytes + mark.size(), size - mark.size());
    CheckWrite(mark, data);
    return 0;
}
