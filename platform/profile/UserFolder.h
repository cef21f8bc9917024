#pragma once
// Where the user's own settings live.

#include <string>

namespace platform {

// The path of the file name in the user's settings folder: XDG_CONFIG_HOME when absolute, else
// ~/.config (HOME, else the user database's home folder) on Linux; the roaming application-data
// folder on Windows. Empty when there is no such folder: never a file in the current folder.
std::string UserSettingsFile(const std::string& name);

} // namespace platform
