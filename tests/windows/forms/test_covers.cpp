// While the saver shows, every monitor but its own has a black topmost window over it; a form
// that does not show (one rendered headless) covers nothing; RemoveCovers takes them away.
#include "WindowTest.h"
#include "platform/forms/Form.h"
#include "platform/forms/ScreenCovers.h"
#include "platform/forms/win32/MessageLoop.h"
#include "platform/forms/win32/NativeWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<RECT> MonitorRects() {
    std::vector<RECT> rects;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR, HDC, LPRECT rect, LPARAM list) -> BOOL {
            reinterpret_cast<std::vector<RECT>*>(list)->push_back(*rect);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&rects));
    return rects;
}

// The covers that show, as their window rectangles.
std::vector<RECT> ShownCovers() {
    std::vector<RECT> rects;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM list) -> BOOL {
            wchar_t name[32] = {};
            GetClassNameW(window, name, 32);
            if (IsWindowVisible(window) && std::wstring(name) == platform::kCoverClassName) {
                EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
                RECT rect{};
                GetWindowRect(window, &rect);
                reinterpret_cast<std::vector<RECT>*>(list)->push_back(rect);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&rects));
    return rects;
}

TEST(ScreenCovers, EveryMonitorButTheSaversIsCoveredInBlack) {
    if (!wintest::HaveDesktop()) {
        GTEST_SKIP() << "no desktop to show windows on";
    }
    const std::vector<RECT> monitors = MonitorRects();
    ASSERT_FALSE(monitors.empty());
    platform::Form saver;
    saver.SetStyle(platform::BorderStyle::None, platform::FormStyle::StayOnTop);

    platform::CoverOtherScreens(saver);
    EXPECT_TRUE(ShownCovers().empty()) << "a hidden saver covers nothing";

    saver.ShowMaximized();
    platform::CoverOtherScreens(saver);
    const std::vector<RECT> covers = ShownCovers();
    EXPECT_EQ(covers.size(), monitors.size() - 1);
    HMONITOR own = MonitorFromWindow(platform::HandleOf(saver), MONITOR_DEFAULTTONULL);
    for (const RECT& cover : covers) {
        HMONITOR under = MonitorFromRect(&cover, MONITOR_DEFAULTTONULL);
        EXPECT_NE(under, own);
        bool exact = false;
        for (const RECT& monitor : monitors) {
            exact |= EqualRect(&monitor, &cover) != FALSE;
        }
        EXPECT_TRUE(exact) << "a cover lies exactly over its monitor";
        if (!covers.empty()) {
            HDC screen = GetDC(nullptr);
            EXPECT_EQ(GetPixel(screen, cover.left + 5, cover.top + 5), RGB(0, 0, 0));
            ReleaseDC(nullptr, screen);
        }
    }
    RECT saverRect{};
    GetWindowRect(platform::HandleOf(saver), &saverRect);
    MONITORINFO primary{};
    primary.cbSize = sizeof primary;
    GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary);
    EXPECT_TRUE(EqualRect(&saverRect, &primary.rcMonitor)) << "the saver covers the primary";
    EXPECT_NE(GetWindowLongPtrW(platform::HandleOf(saver), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

    platform::RemoveCovers();
    EXPECT_TRUE(ShownCovers().empty());
    std::printf("%zu monitor(s)\n", monitors.size());
}

} // namespace
