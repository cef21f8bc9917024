#include "platform/profile/UserFolder.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

// A folder from the environment, as the bytes it holds; only an absolute one counts.
const char* AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

// HOME, else the user database's home folder: daemons may start us without HOME. Only an
// absolute folder counts; empty when there is none.
std::string HomeFolder() {
    if (const char* home = AbsoluteFromEnvironment("HOME")) {
        return home;
    }
    const passwd* user = ::getpwuid(::getuid());
    return user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/' ? user->pw_dir : "";
}

// XDG_CONFIG_HOME when absolute (the XDG rules ignore a relative one), else ~/.config.
std::string ConfigFolder() {
    if (const char* config = AbsoluteFromEnvironment("XDG_CONFIG_HOME")) {
        return config;
    }
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

} // namespace

std::string UserSettingsFile(const std::string& name) {
    const std::string folder = ConfigFolder();
    return folder.empty() ? std::string() : folder + "/" + name;
}

} // namespace platform
