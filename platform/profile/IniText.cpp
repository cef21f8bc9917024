#include "platform/profile/IniText.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Some editors start a UTF-8 file with this mark; it is not part of the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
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

// Offsets into the file's text of the parts of one line that matter.
struct Line {
    std::size_t begin = 0;      // first byte of the line
    std::size_t contentEnd = 0; // before the line end (LF, CRLF or CR), or the end of the file
    std::size_t next = 0;       // first byte of the next line
    bool isSection = false;
    bool isKey = false;
    std::string_view name; // section or key name, trimmed
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0; // the trimmed value
};

std::size_t FirstLine(std::string_view text) {
    return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

Line ParseLine(std::string_view text, std::size_t pos) {
    Line line;
    line.begin = pos;
    const std::size_t end = text.find_first_of("\r\n", pos);
    line.contentEnd = end == std::string_view::npos ? text.size() : end;
    line.next = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && text[end] == '\r' && line.next < text.size() &&
        text[line.next] == '\n') {
        ++line.next;
    }
    std::size_t begin = line.begin;
    std::size_t stop = line.contentEnd;
    Trim(text, begin, stop);
    // Searches stay within the line, or a file of short lines would take quadratic time.
    const std::string_view content = text.substr(0, stop);
    if (begin < stop && text[begin] == '[') {
        const std::size_t close = std::min(content.find(']', begin + 1), stop);
        line.isSection = true;
        line.name = TrimmedName(text.substr(begin + 1, close - begin - 1));
    } else if (begin < stop && text[begin] != ';') {
        const std::size_t equals = content.find('=', begin);
        if (equals < stop) {
            line.isKey = true;
            line.name = TrimmedName(text.substr(begin, equals - begin));
            line.valueBegin = equals + 1;
            line.valueEnd = stop;
            Trim(text, line.valueBegin, line.valueEnd);
        }
    }
    return line;
}

// Calls visit(line) for each line until it returns false.
template <typename Visit> void ForEachLine(std::string_view text, Visit&& visit) {
    for (std::size_t pos = FirstLine(text); pos < text.size();) {
        const Line line = ParseLine(text, pos);
        if (!visit(line)) {
            return;
        }
        pos = line.next;
    }
}

// Where section and key stand in the file.
struct Location {
    std::optional<Line> key;       // the first matching key of the first matching section
    std::optional<Line> lastEntry; // that section's header or its last key line
};

Location Find(std::string_view text, std::string_view section, std::string_view key) {
    Location where;
    ForEachLine(text, [&](const Line& line) {
        if (line.isSection) {
            if (where.lastEntry) {
                return false;
            }
            if (SameName(line.name, section)) {
                where.lastEntry = line;
            }
        } else if (line.isKey && where.lastEntry) {
            where.lastEntry = line;
            if (!where.key && SameName(line.name, key)) {
                where.key = line;
            }
        }
        return true;
    });
    return where;
}

// The line end that new lines take: the first line's, else LF.
std::string_view NewLineEnd(std::string_view text) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos || text[end] == '\n') {
        return "\n";
    }
    return end + 1 < text.size() && text[end + 1] == '\n' ? "\r\n" : "\r";
}

bool EndsWithLineEnd(std::string_view text) {
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

} // namespace

std::string_view TrimmedName(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    Trim(text, begin, end);
    return text.substr(begin, end - begin);
}

std::size_t WholeLines(std::string_view text) {
    const std::size_t last = text.find_last_of("\r\n");
    return last == std::string_view::npos ? 0 : last + 1;
}

void FindProfileValues(std::string_view text, std::span<ProfileEntry> entries) {
    // Per entry: not yet in its section, inside it, or past it.
    enum : unsigned char { Before, Inside, Past };
    std::vector<unsigned char> state(entries.size(), Before);
    std::size_t open = entries.size();
    ForEachLine(text, [&](const Line& line) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            ProfileEntry& entry = entries[i];
            if (line.isSection) {
                if (state[i] == Inside) {
                    state[i] = Past;
                    --open;
                } else if (state[i] == Before && SameName(line.name, entry.section)) {
                    state[i] = Inside;
                }
            } else if (line.isKey && state[i] == Inside && SameName(line.name, entry.key)) {
                const std::size_t length =
                    std::min(line.valueEnd - line.valueBegin, kProfileValueLimit);
                entry.value = std::string(text.substr(line.valueBegin, length));
                state[i] = Past;
                --open;
            }
        }
        return open > 0;
    });
}

std::string WithProfileValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value) {
    const Location where = Find(text, section, key);
    const std::string_view eol = NewLineEnd(text);
    std::string result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 8);
    if (where.key) {
        result.append(text.substr(0, where.key->valueBegin));
        result.append(value);
        result.append(text.substr(where.key->valueEnd));
    } else if (where.lastEntry) {
        const std::size_t at = where.lastEntry->next;
        result.append(text.substr(0, at));
        if (at == text.size() && !EndsWithLineEnd(text)) {
            result.append(eol);
        }
        result.append(key).append("=").append(value).append(eol);
        result.append(text.substr(at));
    } else {
        result.append(text);
        if (text.size() > FirstLine(text)) {
            if (!EndsWithLineEnd(text)) {
                result.append(eol);
            }
            result.append(eol);
        }
        result.append("[").append(section).append("]").append(eol);
        result.append(key).append("=").append(value).append(eol);
    }
    return result;
}

} // namespace platform
