/*
 * Reads the command line of the Windows screen-saver settings as plain text. CommandLineTail cuts
 * off the program's name, ParseWindowsCommandLine splits the rest into words and picks the mode,
 * and ParseWindowHandle reads the number of the window. Whether a handle names an existing window
 * is left to the caller.
 */
#include "app/WindowsCommandLine.h"

#include <charconv>

namespace app {

std::string CommandLineTail(const std::string& commandLine) {
    std::size_t i = 0;
    if (!commandLine.empty() && commandLine[0] == '"') {
        i = commandLine.find('"', 1);
        // Without a closing quote the whole line is the name and the tail is empty.
        i = i == std::string::npos ? commandLine.size() : i + 1;
    } else {
        while (i < commandLine.size() && static_cast<unsigned char>(commandLine[i]) > ' ') {
            ++i;
        }
    }
    while (i < commandLine.size() && static_cast<unsigned char>(commandLine[i]) <= ' ') {
        ++i;
    }
    return commandLine.substr(i);
}

std::optional<std::uintptr_t> ParseWindowHandle(const std::string& text) {
    int base = 10;
    std::size_t start = 0;
    // A bare "0x" is too short for this and fails as a decimal number at the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    // from_chars takes no sign for an unsigned type: "-1" is no handle.
    const char* begin = text.data() + start;
    const char* end = text.data() + text.size();
    std::uintptr_t value = 0;
    const auto [at, error] = std::from_chars(begin, end, value, base);
    // The test of at refuses trailing characters: "12ab" stops at the "a".
    if (begin == end || error != std::errc() || at != end || value == 0) {
        return std::nullopt;
    }
    return value;
}

WindowsCommandLine ParseWindowsCommandLine(const std::vector<std::string>& arguments) {
    const std::vector<std::string> words = CommandWords(arguments);
    WindowsCommandLine line;
    line.RunMode = SelectMode(words);
    if (words.empty() || words.front().size() < 2 || words.front()[0] != '/') {
        return line;
    }
    const std::string& first = words.front();
    const char letter = first[1] == 'p' || first[1] == 'P'   ? 'P'
                        : first[1] == 'c' || first[1] == 'C' ? 'C'
                                                             : '\0';
    // The handle follows as the next word ("/p 1234") or after a colon ("/c:1234").
    std::optional<std::string> handle;
    if (first.size() == 2 && words.size() > 1) {
        handle = words[1];
    } else if (first.size() > 2 && first[2] == ':') {
        // "/c:" leaves an empty text here, which ends as window 0.
        handle = first.substr(3);
    } else if (first.size() > 2) {
        return line; // "/SAVE", "/P1": a word of another kind
    }
    if (letter == 'P') {
        line.RunMode = Mode::Hosted;
    } else if (letter != 'C') {
        // "/s" leaves here with the mode from SelectMode; a word after it is not taken as a
        // handle.
        return line;
    }
    line.Window = handle ? ParseWindowHandle(*handle).value_or(0) : 0;
    return line;
}

} // namespace app
