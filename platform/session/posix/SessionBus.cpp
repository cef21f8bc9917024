#include "platform/session/posix/SessionBus.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void StartNoSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return;
    }
    // The library looks for the session's bus in the runtime folder before it starts one.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
        const std::string bus = std::string(runtime) + "/bus";
        struct stat info {};
        if (::stat(bus.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) &&
            info.st_uid == ::geteuid()) {
            return;
        }
    }
    // An address of no known kind: connecting fails at once and quietly.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

} // namespace platform
