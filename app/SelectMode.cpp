/*
 * Joins the arguments into one string, splits it again at blanks and control characters and picks
 * the mode from the first word alone, so one argument holding several words reads like several
 * arguments.
 */
#include "app/Startup.h"

#include <utility>

namespace app {

std::vector<std::string> CommandWords(const std::vector<std::string>& arguments) {
    std::string commandLine;
    for (const std::string& argument : arguments) {
        commandLine += ' ';
        commandLine += argument;
    }
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < commandLine.size()) {
        // Blanks, tabs and other control characters separate arguments.
        while (i < commandLine.size() && static_cast<unsigned char>(commandLine[i]) <= ' ') {
            ++i;
        }
        std::string word;
        // Compared as unsigned, so bytes from 0x80 up belong to a word instead of counting as
        // negative and below the blank.
        while (i < commandLine.size() && static_cast<unsigned char>(commandLine[i]) > ' ') {
            word += commandLine[i];
            ++i;
        }
        // Trailing blanks end the loop with an empty word, which is no argument.
        if (!word.empty()) {
            words.push_back(std::move(word));
        }
    }
    return words;
}

Mode SelectMode(const std::vector<std::string>& arguments) {
    const std::vector<std::string> words = CommandWords(arguments);
    std::string first = words.empty() ? std::string() : words.front();
    for (char& c : first) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return first == "/S" ? Mode::Saver : Mode::Options;
}

} // namespace app
