// Plays the system's settings window that opens the options dialog (orlixss.scr /c:HWND) and
// checks from outside that the dialog is modal to it: the window takes no input while the
// dialog is open and takes it again on every way out (Enter on the focused OK, Cancel, Escape,
// the close box, and Cancel after OK failed to save). A window whose thread hangs is no owner:
// the dialog shows all the same, on its own, and leaves that window as it was.
//
// Usage: DialogOwner.exe ORLIXSS.scr (a Unix path is taken as Wine's drive Z:)

#include "SettingsPane.h"

#include <cstdio>
#include <string>

#include <windows.h>

namespace {

using pane::Check;
using pane::Child;

constexpr DWORD kShowsMs = 15000;
constexpr DWORD kEndsMs = 8000;

HWND ButtonOf(HWND dialog, const wchar_t* caption) {
    return FindWindowExW(dialog, nullptr, L"Button", caption);
}

// The settings file of the prefix's user.
std::wstring SettingsFile() {
    wchar_t folder[MAX_PATH]{};
    GetEnvironmentVariableW(L"APPDATA", folder, MAX_PATH);
    return std::wstring(folder) + L"\\ORLIXSS.INI";
}

// A top-level window of the process other than the dialog (the error box), within the time.
HWND WaitForOtherWindow(const Child& child, HWND dialog, DWORD milliseconds) {
    struct Search {
        DWORD ProcessId;
        HWND Dialog;
        HWND Found;
    } search{child.Info.dwProcessId, dialog, nullptr};
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (search.Found == nullptr && GetTickCount64() < end) {
        pane::RunMessages(nullptr, 50);
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* search = reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == search->ProcessId && window != search->Dialog &&
                    IsWindowVisible(window)) {
                    search->Found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
    }
    return search.Found;
}

// OK cannot save the settings (the file is read-only): the error box shows over the dialog,
// which stays open with its owner disabled; the box dismissed, Cancel ends it.
void FailThenCancel(const Child& child, HWND dialog, HWND owner) {
    const std::wstring file = SettingsFile();
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    PostMessageW(ButtonOf(dialog, L"OK"), BM_CLICK, 0, 0);
    const HWND box = WaitForOtherWindow(child, dialog, 5000);
    Check(box != nullptr && IsWindow(dialog) && !IsWindowEnabled(owner),
          "a failed save shows its error, the dialog stays open and its owner disabled");
    PostMessageW(box, WM_CLOSE, 0, 0);
    pane::RunMessages(nullptr, 500);
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    PostMessageW(ButtonOf(dialog, L"Cancel"), BM_CLICK, 0, 0);
}

void CheckWaysOut(const std::wstring& saver) {
    const struct {
        const char* Name;
        void (*Leave)(const Child&, HWND dialog, HWND owner);
    } ways[]{
        {"Enter on the focused OK",
         [](const Child&, HWND dialog, HWND) {
             PostMessageW(ButtonOf(dialog, L"OK"), WM_KEYDOWN, VK_RETURN, 1);
         }},
        {"Cancel", [](const Child&, HWND dialog,
                      HWND) { PostMessageW(ButtonOf(dialog, L"Cancel"), BM_CLICK, 0, 0); }},
        {"Escape", [](const Child&, HWND dialog,
                      HWND) { PostMessageW(ButtonOf(dialog, L"OK"), WM_KEYDOWN, VK_ESCAPE, 1); }},
        {"the close box",
         [](const Child&, HWND dialog, HWND) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Cancel after a failed save", FailThenCancel},
    };
    const HWND owner = pane::MakePane(300, 200, L"Settings");
    for (const auto& way : ways) {
        Child child;
        const HWND dialog = pane::Start(child, saver, L"/c:" + pane::HandleText(owner))
                                ? pane::WaitForTopLevel(child, kShowsMs)
                                : nullptr;
        Check(dialog != nullptr && GetWindow(dialog, GW_OWNER) == owner && !IsWindowEnabled(owner),
              std::string("the open dialog disables its owner (before ") + way.Name + ")");
        if (dialog == nullptr) {
            continue;
        }
        way.Leave(child, dialog, owner);
        Check(child.EndsWith(0, kEndsMs) && IsWindowEnabled(owner),
              std::string(way.Name) + " ends the dialog with status 0 and enables its owner");
        EnableWindow(owner, TRUE); // the next case starts from an enabled owner
    }
    DestroyWindow(owner);
}

// A window whose thread makes it and then answers no message for a while.
DWORD WINAPI HangingOwner(void* made) {
    *static_cast<HWND*>(made) = pane::MakePane(300, 200, L"Hung settings");
    Sleep(12000);
    return 0;
}

void CheckHungOwner(const std::wstring& saver) {
    HWND owner = nullptr;
    const HANDLE thread = CreateThread(nullptr, 0, HangingOwner, &owner, 0, nullptr);
    while (thread != nullptr && owner == nullptr) {
        Sleep(10);
    }
    Child child;
    const HWND dialog = pane::Start(child, saver, L"/c:" + pane::HandleText(owner))
                            ? pane::WaitForTopLevel(child, 8000)
                            : nullptr;
    Check(dialog != nullptr && GetWindow(dialog, GW_OWNER) == nullptr,
          "the dialog of a hung owner shows in time, on its own");
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    Check(child.EndsWith(0, kEndsMs), "and its close box ends it with status 0");
    if (thread != nullptr) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: DialogOwner ORLIXSS.scr\n");
        return 2;
    }
    const std::wstring saver = pane::WindowsPath(argv[1]);
    CheckWaysOut(saver);
    CheckHungOwner(saver);
    return pane::failures == 0 ? 0 : 1;
}
