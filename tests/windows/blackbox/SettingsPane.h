#pragma once
// What the programs that play the system's screen-saver settings share: checks that count
// their failures, the saver's process started with a command line, this thread's messages run
// while waiting, the process's windows looked for, and a pane window to hand the saver.

#include <cstdint>
#include <cstdio>
#include <string>

#include <windows.h>

namespace pane {

inline int failures = 0;

inline void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    failures += ok ? 0 : 1;
}

// Runs the messages of this thread (the saver's windows send some to their parent or owner)
// until the process ends or the time is over; true when it ended. No process: just the time.
inline bool RunMessages(HANDLE process, DWORD milliseconds) {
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

// A process of ours, ended (status 99) if it still runs when it goes.
struct Child {
    PROCESS_INFORMATION Info{};
    bool Started = false;
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (Started) {
            if (WaitForSingleObject(Info.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(Info.hProcess, 99);
                WaitForSingleObject(Info.hProcess, 5000);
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
    // Whether it ended within the time (running messages meanwhile) with that status.
    bool EndsWith(DWORD status, DWORD milliseconds) const {
        return RunMessages(Info.hProcess, milliseconds) && ExitCode() == status;
    }
};

inline bool Start(Child& child, const std::wstring& program, const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    child.Started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &child.Info) != 0;
    return child.Started;
}

inline std::wstring HandleText(HWND window) {
    return std::to_wstring(reinterpret_cast<std::uintptr_t>(window));
}

// The first visible top-level window of the process, within the time.
inline HWND WaitForTopLevel(const Child& child, DWORD milliseconds) {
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

// A visible top-level window of the settings' kind, of the client size asked for.
inline HWND MakePane(int width, int height, const wchar_t* title = L"Preview pane") {
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"PreviewPane";
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        return RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
    RECT frame{0, 0, width, height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    const HWND pane = CreateWindowW(L"PreviewPane", title, WS_OVERLAPPEDWINDOW, 40, 40,
                                    frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(pane, SW_SHOWNORMAL);
    UpdateWindow(pane);
    return pane;
}

// A path as Windows takes it: a Unix one on Wine's drive Z:.
inline std::wstring WindowsPath(const char* path) {
    std::wstring wide;
    for (const char* c = path; *c != '\0'; ++c) {
        wide += *c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*c));
    }
    return path[0] == '/' ? L"Z:" + wide : wide;
}

} // namespace pane
