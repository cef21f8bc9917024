#include "platform/profile/UserFolder.h"

#include "platform/rtl/win32/Wide.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace platform {

// The roaming folder follows the user from machine to machine. A bare name would land in the
// Windows folder, and an installed saver sits in the system folder: users may write to neither.
std::string UserSettingsFile(const std::string& name) {
    PWSTR folder = nullptr;
    std::string path;
    if (SUCCEEDED(
            SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &folder)) &&
        folder != nullptr && folder[0] != L'\0') {
        path = Narrow(folder) + "\\" + name;
    }
    CoTaskMemFree(folder);
    return path;
}

} // namespace platform
