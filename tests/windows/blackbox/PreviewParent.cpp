// Plays the system's screen-saver settings for orlixss.scr: makes a window of its own, starts
// the saver with its handle, and checks from outside the preview's life (/p): a child window
// of that window at its client size, following its size, alive while it stands, gone (the
// process ended) soon after it is destroyed. A handle that names no window, or none, ends the
// preview at once with a failure status. The dialog (/c:HWND) belongs to the window, and while
// it is open a second copy (/s) ends at once.
//
// A child window of another process draws nothing under Wine, so the pixels are not checked
// here: the drawing is the saver's own, which the full-screen test sees.
//
// Usage: PreviewParent.exe ORLIXSS.scr (a Unix path is taken as Wine's drive Z:)

#include <cstdint>
#include <cstdio>
#include <string>

#include <windows.h>

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    failures += ok ? 0 : 1;
}

// Runs the messages of this thread (the child's creation sends some to its parent) until
// the process ends or the time is over; true when it ended. No process: just the time.
bool RunMessages(HANDLE process, DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now >= end ? 0 : static_cast<DWORD>(end - now);
        const DWORD count = process != nullptr ? 1 : 0;
        const DWORD result =
            MsgWaitForMultipleObjects(count, count ? &process : nullptr, FALSE, left, QS_ALLINPUT);
        if (count != 0 && result == WAIT_OBJECT_0) {
            return true;
        }
        if (result == WAIT_TIMEOUT) {
            return false;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

struct Child {
    PROCESS_INFORMATION Info{};
    bool Started = false;
    ~Child() {
        if (Started) {
            if (WaitForSingleObject(Info.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(Info.hProcess, 99);
            }
            CloseHandle(Info.hThread);
            CloseHandle(Info.hProcess);
        }
    }
    DWORD ExitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(Info.hProcess, &code);
        return code;
    }
};

bool Start(Child& child, const std::wstring& saver, const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + saver + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    child.Started = CreateProcessW(saver.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &child.Info) != 0;
    return child.Started;
}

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
        RunMessages(nullptr, 50);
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

// The first visible top-level window of the process, within the time.
HWND WaitForTopLevel(const Child& child, DWORD milliseconds) {
    struct Search {
        DWORD ProcessId;
        HWND Found;
    } search{child.Info.dwProcessId, nullptr};
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (search.Found == nullptr && GetTickCount64() < end) {
        RunMessages(nullptr, 50);
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* search = reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == search->ProcessId && IsWindowVisible(window)) {
                    search->Found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
    }
    return search.Found;
}

HWND MakePane(int width, int height) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"PreviewPane";
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassW(&windowClass);
    RECT frame{0, 0, width, height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    const HWND pane = CreateWindowW(L"PreviewPane", L"Preview pane", WS_OVERLAPPEDWINDOW, 40, 40,
                                    frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                    nullptr, windowClass.hInstance, nullptr);
    ShowWindow(pane, SW_SHOWNORMAL);
    UpdateWindow(pane);
    return pane;
}

std::wstring WindowsPath(const char* path) {
    std::wstring wide;
    for (const char* c = path; *c != '\0'; ++c) {
        wide += *c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*c));
    }
    return path[0] == '/' ? L"Z:" + wide : wide;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: PreviewParent ORLIXSS.scr\n");
        return 2;
    }
    const std::wstring saver = WindowsPath(argv[1]);

    // No window to draw into: the preview ends at once, failing, and shows nothing.
    for (const wchar_t* arguments : {L"/p", L"/p 1", L"/p:junk"}) {
        Child child;
        const bool started = Start(child, saver, arguments);
        Check(started, "the saver starts");
        Check(started && RunMessages(child.Info.hProcess, 10000) && child.ExitCode() == 1,
              "a preview with no window to draw into ends at once with status 1");
    }

    // A pane of the size the settings give the preview, then larger.
    const HWND pane = MakePane(152, 112);
    Check(pane != nullptr, "the pane is made");
    Child child;
    Check(Start(child, saver, L"/p " + std::to_wstring(reinterpret_cast<std::uintptr_t>(pane))),
          "the preview starts");
    const HWND preview = WaitForChild(pane, child, 15000);
    Check(preview != nullptr, "the preview is a child of the pane at the pane's client size");
    Check(!RunMessages(child.Info.hProcess, 1500), "the preview keeps running with its pane");
    SetWindowPos(pane, nullptr, 0, 0, 320, 240, SWP_NOMOVE | SWP_NOZORDER);
    Check(WaitForChild(pane, child, 5000) == preview, "the preview follows the pane's size");

    // The dialog, owned by the settings' window; meanwhile a saver does not start.
    Child dialog;
    Check(Start(dialog, saver, L"/c:" + std::to_wstring(reinterpret_cast<std::uintptr_t>(pane))),
          "the dialog starts");
    const HWND dialogWindow = WaitForTopLevel(dialog, 15000);
    Check(dialogWindow != nullptr && GetWindow(dialogWindow, GW_OWNER) == pane,
          "the dialog belongs to the window named after /c:");
    Child second;
    Check(Start(second, saver, L"/s") && RunMessages(second.Info.hProcess, 8000) &&
              second.ExitCode() == 0,
          "a saver started while the dialog is open ends at once with status 0");
    PostMessageW(dialogWindow, WM_CLOSE, 0, 0);
    Check(RunMessages(dialog.Info.hProcess, 8000) && dialog.ExitCode() == 0,
          "the dialog's close box ends it with status 0");

    DestroyWindow(pane);
    Check(RunMessages(child.Info.hProcess, 8000), "the preview ends after its pane is destroyed");
    Check(child.ExitCode() == 0, "and ends with status 0");
    return failures == 0 ? 0 : 1;
}
