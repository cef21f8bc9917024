// The Windows start: the command line of the system's screen-saver settings, the preview as a
// child of the settings pane's window, and the dialog owned by the settings' window.

#include "app/Startup.h"
#include "app/WindowsCommandLine.h"
#include "display/Main.h"
#include "options/Conf.h"
#include "platform/forms/Application.h"
#include "platform/rtl/win32/Wide.h"
#include "platform/session/InstanceLock.h"

#include <optional>

#include <windows.h>

namespace app {

namespace {

// The window a handle names, while it exists; null for none.
HWND ExistingWindow(std::uintptr_t handle) {
    const HWND window = reinterpret_cast<HWND>(handle);
    return handle != 0 && IsWindow(window) ? window : nullptr;
}

} // namespace

int Run(int argc, char** argv) {
    // The command line as the system gave it, not as the run time split and unquoted it: its
    // words are the old command line's.
    const WindowsCommandLine line =
        ParseWindowsCommandLine({CommandLineTail(platform::Narrow(GetCommandLineW()))});
    const bool preview = line.RunMode == Mode::Hosted;
    // A preview shows nothing of its own, whatever goes wrong: a window that is not there (or
    // none given) ends it quietly, before anything is created.
    if (preview && ExistingWindow(line.Window) == nullptr) {
        return 1;
    }
    // The settings pane runs a preview beside the dialog and the saver: those take no lock.
    std::optional<platform::InstanceLock> lock;
    if (!preview) {
        lock.emplace(kModuleName);
        if (lock->PreviousInstance()) {
            return 0;
        }
    }

    platform::Application application(argc, argv);
    SetApplicationIcon();
    CreateForms(line.RunMode);
    if (preview) {
        if (!display::Form1->Host(line.Window, display::kVScrnWidth, display::kVScrnHeight)) {
            return 1;
        }
        display::Form1->SetHostGoneHandler(platform::Application::Terminate);
    } else {
        if (line.RunMode == Mode::Options) {
            options::Config->SetOwnerWindow(
                reinterpret_cast<std::uintptr_t>(ExistingWindow(line.Window)));
        }
        ShowMainForm(line.RunMode);
    }
    application.Run();
    return 0;
}

} // namespace app
