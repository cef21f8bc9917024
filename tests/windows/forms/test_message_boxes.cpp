// The default error report and the warning are the system's message boxes: the application's
// title and "<message>." with the stop icon, or the caption and message as given with the
// warning icon. While one is open its own loop runs, and the timers keep their pace in it.
#include "WindowTest.h"
#include "platform/forms/Application.h"
#include "platform/forms/Timer.h"
#include "platform/rtl/Error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct Box {
    std::wstring Caption;
    std::wstring Text;
    bool StopIcon = false;
    bool WarningIcon = false;
    bool Found = false;
};
Box seen;

// The box's static text and icon, as the system's message box lays them out.
constexpr int kTextId = 0xFFFF;
// The icon's: Windows's, then Wine's.
constexpr int kIconIds[] = {0x14, 0x440};

// An icon's pixels on white, 32 x 32: the box may show a copy of the system's icon.
std::vector<std::uint32_t> IconPixels(HICON icon) {
    constexpr int kSide = 32;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, kSide, -kSide, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, section);
    PatBlt(memory, 0, 0, kSide, kSide, WHITENESS);
    DrawIconEx(memory, 0, 0, icon, kSide, kSide, 0, nullptr, DI_NORMAL);
    GdiFlush();
    const auto* words = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> pixels(words, words + kSide * kSide);
    SelectObject(memory, old);
    DeleteObject(section);
    DeleteDC(memory);
    return pixels;
}

BOOL CALLBACK FindBox(HWND window, LPARAM /*unused*/) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring(name) != L"#32770" || IsWindowVisible(window) == FALSE) {
        return TRUE;
    }
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    seen.Caption = text;
    GetDlgItemTextW(window, kTextId, text, 256);
    seen.Text = text;
    HICON icon = nullptr;
    for (const int id : kIconIds) {
        if (icon == nullptr) {
            icon = reinterpret_cast<HICON>(SendDlgItemMessageW(window, id, STM_GETICON, 0, 0));
        }
    }
    if (icon != nullptr) {
        const std::vector<std::uint32_t> shown = IconPixels(icon);
        seen.StopIcon = shown == IconPixels(LoadIconW(nullptr, MAKEINTRESOURCEW(32513)));
        seen.WarningIcon = shown == IconPixels(LoadIconW(nullptr, MAKEINTRESOURCEW(32515)));
    }
    seen.Found = true;
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    return FALSE;
}

// Opens a box with show, looks at it once ticks have run in its loop for a while, closes it.
int TicksWhileOpen(const std::function<void()>& show) {
    seen = {};
    platform::Timer timer;
    int ticks = 0;
    timer.OnTimer = [&ticks] {
        if (++ticks == 12) {
            EnumThreadWindows(GetCurrentThreadId(), FindBox, 0);
        }
    };
    timer.SetInterval(55);
    timer.SetEnabled(true);
    // Should the ticks not come, the box still closes, found late.
    const UINT_PTR late = SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) {
        EnumThreadWindows(GetCurrentThreadId(), FindBox, 0);
    });
    show();
    KillTimer(nullptr, late);
    timer.SetEnabled(false);
    return ticks;
}

class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!wintest::HaveDesktop()) {
            GTEST_SKIP() << "no desktop to show windows on";
        }
    }
    int argc_ = 0;
    platform::Application application_{argc_, nullptr};
};

TEST_F(MessageBoxes, AnErrorInAHandlerIsReportedAndTheTimersGoOnMeanwhile) {
    const int ticks = TicksWhileOpen(
        [] { platform::RunHandler([] { throw platform::EError("The sky is falling"); }); });
    ASSERT_TRUE(seen.Found);
    EXPECT_EQ(seen.Caption, L"Orlixss");
    EXPECT_EQ(seen.Text, L"The sky is falling.");
    EXPECT_TRUE(seen.StopIcon);
    EXPECT_GE(ticks, 12);
}

TEST_F(MessageBoxes, AWarningShowsItsCaptionAndMessageAsTheyStand) {
    TicksWhileOpen([] { platform::ShowWarning("Kein Speicher", "Zu wenig für die Sterne"); });
    ASSERT_TRUE(seen.Found);
    EXPECT_EQ(seen.Caption, L"Kein Speicher");
    EXPECT_EQ(seen.Text, L"Zu wenig f\u00fcr die Sterne");
    EXPECT_TRUE(seen.WarningIcon);
}

} // namespace
