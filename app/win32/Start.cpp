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
#include <string_view>

#include <windows.h>

namespace app {

namespace {

// How long an owner may take to answer before it counts as hung.
constexpr UINT kOwnerAnswerMs = 1000;

// The window a handle names, while it exists; null for none.
HWND ExistingWindow(std::uintptr_t handle) {
    const HWND window = reinterpret_cast<HWND>(handle);
    return handle != 0 && IsWindow(window) ? window : nullptr;
}

// Whether a preview may draw into the window: not the desktop's nor the shell's, which would
// make it a full-screen saver that nothing ends.
bool PreviewHost(HWND window) {
    if (window == nullptr || window == GetDesktopWindow() || window == GetShellWindow()) {
        return false;
    }
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return std::wstring_view(name) != L"Progman" && std::wstring_view(name) != L"WorkerW";
}

// The dialog's owner, if it answers: showing the dialog and disabling its owner send it
// messages, which a hung owner would never answer.
HWND AnsweringOwner(std::uintptr_t handle) {
    const HWND owner = ExistingWindow(handle);
    return owner != nullptr &&
                   SendMessageTimeoutW(owner, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                                       kOwnerAnswerMs, nullptr) != 0
               ? owner
               : nullptr;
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
    if (preview && !PreviewHost(ExistingWindow(line.Window))) {
        return 1;
    }
    const HWND owner = line.RunMode == Mode::Options ? AnsweringOwner(line.Window) : nullptr;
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
        // Set first: the host may go while the form moves into it.
        display::Form1->SetHostGoneHandler(platform::Application::Terminate);
        if (!display::Form1->Host(line.Window, display::kVScrnWidth, display::kVScrnHeight)) {
            return 1;
        }
    } else {
        if (line.RunMode == Mode::Options) {
            options::Config->SetOwnerWindow(reinterpret_cast<std::uintptr_t>(owner));
        }
        ShowMainForm(line.RunMode);
    }
    application.Run();
    return 0;
}

} // namespace app
