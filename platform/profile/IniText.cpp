/*
 * Finds and replaces values in settings text held in memory, with one set of templates for 8-bit
 * text and for UTF-16 units. ParseLine describes a line by offsets and views into the original
 * text, and ForEachLine feeds such lines from front to back to both the lookup and the search
 * behind a rewrite, so the two agree on what a section, a key and a value are. A rewrite builds a
 * new string and copies everything around the change as it stands. The plain functions at the end
 * select the code-unit type.
 */
#include "platform/profile/IniText.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// The units the rules look at, in the text's own code-unit type.
template <typename Char> struct Units {
    // One array serves every line end: both units together are CRLF, the first alone CR, the
    // second alone LF. kLineEnds doubles as the set of units that the searches for a line end look
    // for.
    static constexpr Char kCrLf[] = {Char('\r'), Char('\n')};
    static constexpr std::basic_string_view<Char> kLineEnds{kCrLf, 2};
    static constexpr std::basic_string_view<Char> kCr{kCrLf, 1};
    static constexpr std::basic_string_view<Char> kLf{kCrLf + 1, 1};
};

template <typename Char> using View = std::basic_string_view<Char>;

template <typename Char> bool IsBlank(Char c) {
    return c == Char(' ') || c == Char('\t');
}

template <typename Char> bool IsLineEnd(Char c) {
    return c == Char('\n') || c == Char('\r');
}

template <typename Char> bool SameName(View<Char> a, View<Char> b) {
    // The sizes are compared first because this form of std::equal takes no end for b and would
    // read past a shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](Char x, Char y) { return Lower(x) == Lower(y); });
}

// [begin, end) of text without the blanks at either end.
template <typename Char> void Trim(View<Char> text, std::size_t& begin, std::size_t& end) {
    // Blank text ends with begin == end at the end of the range, so an empty value still has a
    // definite place in the line.
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
}

template <typename Char> View<Char> Trimmed(View<Char> text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    Trim(text, begin, end);
    return text.substr(begin, end - begin);
}

// Offsets into the file's text of the parts of one line that matter.
template <typename Char> struct Line {
    std::size_t begin = 0;      // first unit of the line
    std::size_t contentEnd = 0; // before the line end (LF, CRLF or CR), or the end of the file
    std::size_t next = 0;       // first unit of the next line
    bool isSection = false;
    bool isKey = false;
    View<Char> name; // section or key name, trimmed
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0; // the trimmed value
};

template <typename Char> Line<Char> ParseLine(View<Char> text, std::size_t pos) {
    Line<Char> line;
    line.begin = pos;
    const std::size_t end = text.find_first_of(Units<Char>::kLineEnds, pos);
    line.contentEnd = end == View<Char>::npos ? text.size() : end;
    line.next = end == View<Char>::npos ? text.size() : end + 1;
    // CRLF counts as one line end. In any case next lies beyond pos while text remains, which is
    // what makes ForEachLine finish.
    if (end != View<Char>::npos && text[end] == Char('\r') && line.next < text.size() &&
        text[line.next] == Char('\n')) {
        ++line.next;
    }
    std::size_t begin = line.begin;
    std::size_t stop = line.contentEnd;
    Trim(text, begin, stop);
    // Searches stay within the line, or a file of short lines would take quadratic time.
    const View<Char> content = text.substr(0, stop);
    if (begin < stop && text[begin] == Char('[')) {
        // Without a ']' find gives npos and min falls back to the end of the trimmed line, so
        // "[Main" still names Main. Whatever follows the ']' is ignored.
        const std::size_t close = std::min(content.find(Char(']'), begin + 1), stop);
        line.isSection = true;
        line.name = Trimmed(text.substr(begin + 1, close - begin - 1));
    } else if (begin < stop && text[begin] != Char(';')) {
        const std::size_t equals = content.find(Char('='), begin);
        // The first '=' splits the line: "a = b=c" has the name "a" and the value "b=c". Without
        // one, npos is not below stop and the line is neither section nor key.
        if (equals < stop) {
            line.isKey = true;
            line.name = Trimmed(text.substr(begin, equals - begin));
            line.valueBegin = equals + 1;
            line.valueEnd = stop;
            Trim(text, line.valueBegin, line.valueEnd);
        }
    }
    return line;
}

// Calls visit(line) for each line until it returns false.
template <typename Char, typename Visit> void ForEachLine(View<Char> text, Visit&& visit) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Line<Char> line = ParseLine(text, pos);
        if (!visit(line)) {
            return;
        }
        pos = line.next;
    }
}

// Where section and key stand in the file.
template <typename Char> struct Location {
    std::optional<Line<Char>> key;       // the first matching key of the first matching section
    std::optional<Line<Char>> lastEntry; // that section's header or its last key line
};

template <typename Char> Location<Char> Find(View<Char> text, View<Char> section, View<Char> key) {
    Location<Char> where;
    ForEachLine(text, [&](const Line<Char>& line) {
        if (line.isSection) {
            // Once inside the matching section, the next header ends the search, even one with the
            // same name. lastEntry starts as the section's own header, so a section without keys
            // also has a place to add one.
            if (where.lastEntry) {
                return false;
            }
            if (SameName(line.name, section)) {
                where.lastEntry = line;
            }
        } else if (line.isKey && where.lastEntry) {
            where.lastEntry = line;
            // Keeps the first of duplicate keys, the one that FindValues reads as well, so a
            // written value is the one found again.
            if (!where.key && SameName(line.name, key)) {
                where.key = line;
            }
        }
        return true;
    });
    return where;
}

// The line end that new lines take: the first line's, else the system's.
template <typename Char> View<Char> NewLineEnd(View<Char> text) {
    const std::size_t end = text.find_first_of(Units<Char>::kLineEnds);
    if (end == View<Char>::npos) {
        return kNewLineEnd.size() == 2 ? Units<Char>::kLineEnds : Units<Char>::kLf;
    }
    if (text[end] == Char('\n')) {
        return Units<Char>::kLf;
    }
    // The bound matters for text that ends in its only CR, which then counts as CR alone.
    return end + 1 < text.size() && text[end + 1] == Char('\n') ? Units<Char>::kLineEnds
                                                                : Units<Char>::kCr;
}

template <typename Char> bool EndsWithLineEnd(View<Char> text) {
    return !text.empty() && IsLineEnd(text.back());
}

template <typename Char>
void FindValues(View<Char> text, std::span<BasicProfileEntry<Char>> entries) {
    // Per entry: not yet in its section, inside it, or past it.
    enum : unsigned char { Before, Inside, Past };
    std::vector<unsigned char> state(entries.size(), Before);
    // The number of entries not yet Past. At 0 the scan stops, so the rest of a long file is not
    // parsed.
    std::size_t open = entries.size();
    ForEachLine(text, [&](const Line<Char>& line) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            BasicProfileEntry<Char>& entry = entries[i];
            if (line.isSection) {
                // A new header closes the section for this entry. Past is final, so a later
                // section of the same name is not searched, and an entry whose key was not met
                // stays without a value.
                if (state[i] == Inside) {
                    state[i] = Past;
                    --open;
                } else if (state[i] == Before && SameName(line.name, entry.section)) {
                    state[i] = Inside;
                }
            } else if (line.isKey && state[i] == Inside && SameName(line.name, entry.key)) {
                // The limit counts code units of the text's own type, not characters.
                const std::size_t length =
                    std::min(line.valueEnd - line.valueBegin, kProfileValueLimit);
                entry.value = std::basic_string<Char>(text.substr(line.valueBegin, length));
                // Past already at the first match, so a duplicate key further down cannot replace
                // the value.
                state[i] = Past;
                --open;
            }
        }
        return open > 0;
    });
}

template <typename Char>
void AppendLine(std::basic_string<Char>& out, View<Char> key, View<Char> value, View<Char> eol) {
    out.append(key).push_back(Char('='));
    out.append(value).append(eol);
}

template <typename Char>
std::basic_string<Char> WithValue(View<Char> text, View<Char> section, View<Char> key,
                                  View<Char> value) {
    const Location<Char> where = Find(text, section, key);
    const View<Char> eol = NewLineEnd(text);
    std::basic_string<Char> result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 8);
    if (where.key) {
        // Replaces just the trimmed value and keeps the blanks around it: setting "a = 1 ; x" to 2
        // gives "a = 2", since "1 ; x" is all value, while blanks at the end of the line stay.
        result.append(text.substr(0, where.key->valueBegin));
        result.append(value);
        result.append(text.substr(where.key->valueEnd));
    } else if (where.lastEntry) {
        // Adds the key right after the section's last key line, ahead of blank lines and comments
        // that follow it: adding y=2 to section A of "[A]\nx=1\n\n[B]\n" gives
        // "[A]\nx=1\ny=2\n\n[B]\n".
        const std::size_t at = where.lastEntry->next;
        result.append(text.substr(0, at));
        // Only the last line of the text can lack a line end; without this the new key would run
        // on from that line.
        if (at == text.size() && !EndsWithLineEnd(text)) {
            result.append(eol);
        }
        AppendLine(result, key, value, eol);
        result.append(text.substr(at));
    } else {
        result.append(text);
        // An empty line sets the new section apart from what precedes it; in empty text the header
        // comes first.
        if (!text.empty()) {
            if (!EndsWithLineEnd(text)) {
                result.append(eol);
            }
            result.append(eol);
        }
        result.push_back(Char('['));
        result.append(section).push_back(Char(']'));
        result.append(eol);
        AppendLine(result, key, value, eol);
    }
    return result;
}

template <typename Char> std::size_t LastWholeLine(View<Char> text) {
    const std::size_t last = text.find_last_of(Units<Char>::kLineEnds);
    // The length up to and including the last line end: "a=1\nb=" gives 4, which drops the
    // unfinished "b=". Text without a line end gives 0.
    return last == View<Char>::npos ? 0 : last + 1;
}

} // namespace

// The result is a view into text and is valid only as long as the text's storage.
std::string_view TrimmedName(std::string_view text) {
    return Trimmed(text);
}

std::size_t WholeLines(std::string_view text) {
    return LastWholeLine(text);
}

std::size_t WholeLines(std::u16string_view text) {
    return LastWholeLine(text);
}

// Taking plain views lets callers pass a std::string, from which the templates could not deduce
// Char.
void FindProfileValues(std::string_view text, std::span<ProfileEntry> entries) {
    FindValues(text, entries);
}

void FindProfileValues(std::u16string_view text, std::span<ProfileEntry16> entries) {
    FindValues(text, entries);
}

// Stores the names and the value as given, neither trimmed nor checked, so callers must have
// removed outer blanks and ruled out line ends beforehand.
std::string WithProfileValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value) {
    return WithValue(text, section, key, value);
}

std::u16string WithProfileValue(std::u16string_view text, std::u16string_view section,
                                std::u16string_view key, std::u16string_view value) {
    return WithValue(text, section, key, value);
}

} // namespace platform
