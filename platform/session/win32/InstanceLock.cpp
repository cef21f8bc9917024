#include "platform/session/InstanceLock.h"

#include "platform/rtl/win32/Wide.h"

#include <windows.h>

namespace platform {

InstanceLock::InstanceLock(const std::string& module) : path_("Local\\" + module) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, Widen(path_).c_str());
    if (mutex == nullptr) {
        // Another kind of object holds the name (ERROR_INVALID_HANDLE), or the session gives
        // none: the program runs unlocked.
        path_.clear();
        return;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        previous_ = true;
        CloseHandle(mutex); // holding it would keep the mutex after the first copy ends
        return;
    }
    mutex_ = mutex;
}

InstanceLock::~InstanceLock() {
    if (mutex_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(mutex_));
    }
}

} // namespace platform
