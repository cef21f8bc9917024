/*
 * Cuts the program's name off the raw command line, then takes a mode from the first word left and
 * a window handle from that word or the next. ParseWindowsCommandLine starts from SelectMode's
 * answer and changes the mode only for the preview letter.
 */
#include "app/WindowsCommandLine.h"

#include "app/WindowId.h"

namespace app {

std::string CommandLineTail(const std::string& commandLine) {
    std::size_t i = 0;
    if (!commandLine.empty() && commandLine[0] == '"') {
        i = commandLine.find('"', 1);
        // Without a closing quote the whole text counts as the name and the tail is empty.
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
        // "/c:" alone gives an empty handle, which ParseWindowId refuses, so Window becomes 0.
        handle = first.substr(3);
    } else if (first.size() > 2) {
        return line; // "/SAVE", "/P1": a word of another kind
    }
    if (letter == 'P') {
        line.RunMode = Mode::Hosted;
    } else if (letter != 'C') {
        // "/s" leaves here with SelectMode's mode and Window still 0, even when another word
        // follows.
        return line;
    }
    line.Window = handle ? ParseWindowId<std::uintptr_t>(*handle).value_or(0) : 0;
    return line;
}

} // namespace app
