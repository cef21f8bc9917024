// Plays the system's screen-saver settings for orlixss.scr: makes a window of its own, starts
// the saver with its handle, and checks from outside the preview's life (/p): a child window
// of that window at its client size, following its size, alive while it stands, gone (the
// process ended) soon after the window goes, however it goes: destroyed at once or later, or
// its process killed without destroying it. A handle that names no window, or none, or the
// desktop's or the shell's window, ends the preview at once with a failure status. The dialog
// (/c:HWND) belongs to the window, and while it is open a second copy (/s) ends at once. The
// saver's own window (/s) is a tool window, in neither the taskbar nor Alt+Tab.
//
// A child window of another process draws nothing under Wine, so the pixels are not checked
// here: the drawing is the saver's own, which the full-screen test sees.
//
// Usage: PreviewParent.exe ORLIXSS.scr (a Unix path is taken as Wine's drive Z:)
//        PreviewParent.exe --host: only a pane, until the process is killed

#include "SettingsPane.h"

#include <cstdio>
#include <string>

#include <windows.h>

namespace {

using pane::Check;
using pane::Child;

// How long a preview may take to end once its host is gone: the check's pace, and the two
// seconds or so that Wine takes to end a process that had a window.
constexpr DWORD kEndsMs = 8000;

// The first child window of parent that the process owns.
HWND ChildOf(HWND parent, DWORD processId) {
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(child, &owner);
        if (owner == processId) {
            return child;
        }
    }
    return nullptr;
}

// Waits, running messages, for a child window of the process at the parent's client size.
HWND WaitForChild(HWND parent, const Child& child, DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetTickCount64() < end) {
        pane::RunMessages(nullptr, 50);
        const HWND window = ChildOf(parent, child.Info.dwProcessId);
        RECT parentClient{};
        RECT childClient{};
        GetClientRect(parent, &parentClient);
        if (window != nullptr && GetClientRect(window, &childClient) &&
            childClient.right == parentClient.right && childClient.bottom == parentClient.bottom) {
            return window;
        }
    }
    return nullptr;
}

// No window to draw into, or one it must not draw into: the preview ends at once, failing.
void CheckRefusedHosts(const std::wstring& saver) {
    const std::wstring desktop = pane::HandleText(GetDesktopWindow());
    const struct {
        const char* Name;
        std::wstring Arguments;
    } cases[]{{"no handle", L"/p"},
              {"a handle of no window", L"/p 1"},
              {"a handle that is no number", L"/p:junk"},
              {"the desktop window", L"/p " + desktop},
              {"the desktop window after a colon", L"/p:" + desktop}};
    for (const auto& refused : cases) {
        Child child;
        const bool started = pane::Start(child, saver, refused.Arguments);
        Check(started && child.EndsWith(1, 10000),
              std::string("a preview into ") + refused.Name + " ends at once with status 1");
    }
    if (const HWND shell = GetShellWindow(); shell != nullptr && shell != GetDesktopWindow()) {
        Child child;
        Check(pane::Start(child, saver, L"/p " + pane::HandleText(shell)) &&
                  child.EndsWith(1, 10000),
              "a preview into the shell's window ends at once with status 1");
    }
}

// The pane destroyed so soon after the start that the preview is still starting up, at some
// point of it or another, or has just started: it ends all the same.
void CheckHostDestroyedEarly(const std::wstring& saver) {
    for (const DWORD delay : {0, 50, 100, 200, 300, 500, 800, 1200}) {
        const HWND early = pane::MakePane(152, 112, L"Early pane");
        Child child;
        const bool started = pane::Start(child, saver, L"/p " + pane::HandleText(early));
        pane::RunMessages(nullptr, delay);
        DestroyWindow(early);
        Check(started && pane::RunMessages(child.Info.hProcess, kEndsMs),
              "a preview whose pane is destroyed " + std::to_string(delay) +
                  " ms after its start ends");
    }
}

// The pane's process is killed, so that its window is never destroyed by it: the preview
// ends all the same.
void CheckHostProcessKilled(const std::wstring& saver) {
    wchar_t self[MAX_PATH]{};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    Child host;
    const HWND hostPane =
        pane::Start(host, self, L"--host") ? pane::WaitForTopLevel(host, 15000) : nullptr;
    Check(hostPane != nullptr, "another process shows a pane");
    if (hostPane == nullptr) {
        return;
    }
    Child child;
    Check(pane::Start(child, saver, L"/p " + pane::HandleText(hostPane)) &&
              WaitForChild(hostPane, child, 15000) != nullptr,
          "the preview runs in the other process's pane");
    TerminateProcess(host.Info.hProcess, 1);
    Check(pane::RunMessages(child.Info.hProcess, kEndsMs),
          "the preview ends after the pane's process is killed");
}

// The saver's full-screen window, ended by its close command.
void CheckSaverWindow(const std::wstring& saver) {
    Child child;
    const HWND window =
        pane::Start(child, saver, L"/s") ? pane::WaitForTopLevel(child, 15000) : nullptr;
    const LONG_PTR exStyle = window != nullptr ? GetWindowLongPtrW(window, GWL_EXSTYLE) : 0;
    Check(window != nullptr && (exStyle & WS_EX_TOOLWINDOW) != 0 &&
              (exStyle & WS_EX_APPWINDOW) == 0,
          "the saver's window is a tool window, in neither the taskbar nor Alt+Tab");
    PostMessageW(window, WM_CLOSE, 0, 0);
    Check(child.EndsWith(0, kEndsMs), "the saver ends at its close command");
}

// The preview's whole life in a pane, with the dialog beside it.
void CheckPreviewInPane(const std::wstring& saver) {
    // A pane of the size the settings give the preview, then larger.
    const HWND pane = pane::MakePane(152, 112);
    Check(pane != nullptr, "the pane is made");
    Child child;
    Check(pane::Start(child, saver, L"/p " + pane::HandleText(pane)), "the preview starts");
    const HWND preview = WaitForChild(pane, child, 15000);
    Check(preview != nullptr, "the preview is a child of the pane at the pane's client size");
    Check(!pane::RunMessages(child.Info.hProcess, 1500), "the preview keeps running with its pane");
    SetWindowPos(pane, nullptr, 0, 0, 320, 240, SWP_NOMOVE | SWP_NOZORDER);
    Check(WaitForChild(pane, child, 5000) == preview, "the preview follows the pane's size");

    // The dialog, owned by the settings' window; meanwhile a saver does not start.
    Child dialog;
    Check(pane::Start(dialog, saver, L"/c:" + pane::HandleText(pane)), "the dialog starts");
    const HWND dialogWindow = pane::WaitForTopLevel(dialog, 15000);
    Check(dialogWindow != nullptr && GetWindow(dialogWindow, GW_OWNER) == pane,
          "the dialog belongs to the window named after /c:");
    Child second;
    Check(pane::Start(second, saver, L"/s") && second.EndsWith(0, 8000),
          "a saver started while the dialog is open ends at once with status 0");
    PostMessageW(dialogWindow, WM_CLOSE, 0, 0);
    Check(dialog.EndsWith(0, 8000), "the dialog's close box ends it with status 0");

    DestroyWindow(pane);
    Check(child.EndsWith(0, kEndsMs), "the preview ends with status 0 after its pane is destroyed");
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--host") {
        pane::MakePane(152, 112, L"Host pane");
        pane::RunMessages(nullptr, 120000);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: PreviewParent ORLIXSS.scr\n");
        return 2;
    }
    const std::wstring saver = pane::WindowsPath(argv[1]);
    CheckRefusedHosts(saver);
    CheckPreviewInPane(saver);
    CheckHostDestroyedEarly(saver);
    CheckHostProcessKilled(saver);
    CheckSaverWindow(saver);
    return pane::failures == 0 ? 0 : 1;
}
