// The application's icon: the program's icon resource, which every window of ours takes, those
// made before it was set and after, whatever their class.
#include "platform/forms/Application.h"
#include "platform/forms/Form.h"
#include "platform/forms/win32/NativeWindow.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Makes one form before the icon is set, then another form and a plain window after it, runs the
// loop once and expects a large and a small icon on the class of each. It skips when the program
// carries no MAINICON group resource, as there is then no icon to take.
TEST(ApplicationIcon, EveryWindowOfOursTakesTheProgramsIcon) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    if (FindResourceW(module, L"MAINICON", MAKEINTRESOURCEW(14)) == nullptr) {
        GTEST_SKIP() << "built without the icon file of the Linux build";
    }
    int argc = 0;
    platform::Application application(argc, nullptr);
    // Zeroed, so this class starts without an icon: whatever GetClassLongPtrW reads from it later
    // was put there by the application.
    WNDCLASSW otherClass{};
    otherClass.lpfnWndProc = DefWindowProcW;
    otherClass.hInstance = module;
    otherClass.lpszClassName = L"IconTestOther";
    RegisterClassW(&otherClass);
    platform::Form before;
    platform::Application::SetIcon(":/MAINICON.png");
    platform::Form after;
    HWND other = CreateWindowExW(0, L"IconTestOther", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 module, nullptr);
    platform::Application::Terminate();
    application.Run();
    for (HWND window : {platform::HandleOf(before), platform::HandleOf(after), other}) {
        EXPECT_NE(GetClassLongPtrW(window, GCLP_HICON), 0);
        EXPECT_NE(GetClassLongPtrW(window, GCLP_HICONSM), 0);
    }
    DestroyWindow(other);
}

} // namespace
