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

struct Monitor {
    HMONITOR Handle;
    RECT Rect;
};

std::vector<Monitor> Monitors() {
    std::vector<Monitor> monitors;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR handle, HDC, LPRECT rect, LPARAM list) -> BOOL {
            reinterpret_cast<std::vector<Monitor>*>(list)->push_back({handle, *rect});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

struct Cover {
    HWND Window;
    RECT Rect;
};

// The covers that show.
std::vector<Cover> ShownCovers() {
    std::vector<Cover> covers;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM list) -> BOOL {
            wchar_t name[32] = {};
            GetClassNameW(window, name, 32);
            if (IsWindowVisible(window) && std::wstring(name) == platform::kCoverClassName) {
                RECT rect{};
                GetWindowRect(window, &rect);
                reinterpret_cast<std::vector<Cover>*>(list)->push_back({window, rect});
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&covers));
    return covers;
}

TEST(ScreenCovers, EveryMonitorButTheSaversIsCoveredInBlack) {
    if (!wintest::HaveDesktop()) {
        GTEST_SKIP() << "no desktop to show windows on";
    }
    const std::vector<Monitor> monitors = Monitors();
    ASSERT_FALSE(monitors.empty());
    platform::Form saver;
    saver.SetStyle(platform::BorderStyle::None, platform::FormStyle::StayOnTop);

    int placed = 0;
    const auto place = [&placed] { ++placed; };
    platform::CoverOtherScreens(saver, place);
    EXPECT_TRUE(ShownCovers().empty()) << "a hidden saver covers nothing";

    saver.ShowMaximized();
    platform::CoverOtherScreens(saver, place);
    // The displays change, the saver's monitor stays: the covers are made anew, once each.
    SendMessageW(FindWindowW(L"OrlixssScreens", nullptr), WM_DISPLAYCHANGE, 32, 0);
    wintest::Pump();
    EXPECT_EQ(placed, 0);
    UpdateWindow(platform::HandleOf(saver));
    const std::vector<Cover> covers = ShownCovers();
    EXPECT_EQ(covers.size(), monitors.size() - 1);
    // One cover exactly over each monitor but the saver's (an X server's screens as monitors
    // may overlap: the monitors are told apart by their handles).
    HMONITOR own = MonitorFromWindow(platform::HandleOf(saver), MONITOR_DEFAULTTONULL);
    for (const Monitor& monitor : monitors) {
        int over = 0;
        for (const Cover& cover : covers) {
            over += EqualRect(&monitor.Rect, &cover.Rect) != FALSE ? 1 : 0;
        }
        EXPECT_EQ(over, monitor.Handle == own ? 0 : 1)
            << monitor.Rect.left << "," << monitor.Rect.top;
    }
    for (const Cover& cover : covers) {
        EXPECT_NE(GetWindowLongPtrW(cover.Window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
        UpdateWindow(cover.Window);
        HDC dc = GetDC(cover.Window);
        EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 0, 0));
        ReleaseDC(cover.Window, dc);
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
