// The application on Win32: one thread's message loop, which waits for messages and for the
// next timer at once, hands input to the message filter, and ends when the main form (or the
// last window of ours) closes.
#include "platform/forms/Application.h"

#include "MessageLoop.h"
#include "platform/forms/Window.h"
#include "platform/forms/win32/NativeWindow.h"
#include "platform/rtl/win32/Wide.h"

#include <windows.h>

#include <cwctype>
#include <string>

namespace platform {

namespace {

MessagePreTranslator preTranslator = nullptr;
HICON bigIcon = nullptr;
HICON smallIcon = nullptr;

HWND OwnerHandle(const Window* owner) {
    return owner != nullptr ? HandleOf(*owner) : nullptr;
}

// Whether a top-level window of ours shows, other than the covers.
BOOL CALLBACK FindShownWindow(HWND window, LPARAM found) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (IsWindowVisible(window) && std::wstring(name) != kCoverClassName) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK TakeIcon(HWND window, LPARAM /*unused*/) {
    SetClassLongPtrW(window, GCLP_HICON, reinterpret_cast<LONG_PTR>(bigIcon));
    SetClassLongPtrW(window, GCLP_HICONSM, reinterpret_cast<LONG_PTR>(smallIcon));
    return TRUE;
}

// The resource's name: the file name without folder and extension (":/MAINICON.png" is the
// icon resource MAINICON).
std::wstring ResourceName(const std::string& resource) {
    std::wstring name = Widen(resource);
    if (const auto slash = name.find_last_of(L"/\\:"); slash != std::wstring::npos) {
        name.erase(0, slash + 1);
    }
    if (const auto dot = name.find(L'.'); dot != std::wstring::npos) {
        name.erase(dot);
    }
    for (wchar_t& c : name) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    return name;
}

} // namespace

int RunMessageLoop() {
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                return static_cast<int>(message.wParam);
            }
            if (FilterMessage(message) || (preTranslator != nullptr && preTranslator(message))) {
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        RunDueTimers();
        HANDLE timer = TimerWaitHandle();
        if (MsgWaitForMultipleObjectsEx(timer != nullptr ? 1 : 0, &timer, INFINITE, QS_ALLINPUT,
                                        MWMO_INPUTAVAILABLE) == WAIT_FAILED) {
            Sleep(1); // nothing to wait on: the queue decides again
        }
    }
}

void SetMessagePreTranslator(MessagePreTranslator translator) {
    preTranslator = translator;
}

void WindowClosed(const Window& window) {
    bool shown = false;
    EnumThreadWindows(GetCurrentThreadId(), FindShownWindow, reinterpret_cast<LPARAM>(&shown));
    if (&window == MainForm() || !shown) {
        Application::Terminate();
    }
}

HICON ApplicationIcon(bool small) {
    return small ? smallIcon : bigIcon;
}

struct Application::Backend {};

Application::Application(int& /*argc*/, char** /*argv*/) : backend_(std::make_unique<Backend>()) {}

Application::~Application() = default;

void Application::SetIcon(const std::string& resource) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    const std::wstring name = ResourceName(resource);
    bigIcon =
        static_cast<HICON>(LoadImageW(module, name.c_str(), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                      GetSystemMetrics(SM_CYICON), LR_SHARED));
    smallIcon = static_cast<HICON>(LoadImageW(module, name.c_str(), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    if (bigIcon != nullptr) {
        // The windows made so far; those to come take it when their class is registered.
        EnumThreadWindows(GetCurrentThreadId(), TakeIcon, 0);
    }
}

int Application::Run() {
    if (bigIcon != nullptr) {
        // The windows made since the icon was set, whatever their class.
        EnumThreadWindows(GetCurrentThreadId(), TakeIcon, 0);
    }
    return RunMessageLoop();
}

void Application::Terminate() {
    PostQuitMessage(0);
}

// Both boxes come above the saver's topmost window, whichever window owns them.
void ShowErrorReport(const std::string& message) {
    MessageBoxW(OwnerHandle(MainForm()), Widen(message + ".").c_str(),
                Widen(kApplicationTitle).c_str(), MB_OK | MB_ICONHAND | MB_TOPMOST);
}

void ShowWarning(const std::string& caption, const std::string& message, const Window* owner) {
    MessageBoxW(OwnerHandle(owner != nullptr ? owner : MainForm()), Widen(message).c_str(),
                Widen(caption).c_str(), MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

} // namespace platform
