// The options dialog at the monitor's DPI: at 96, 144 and 192 DPI every control's text fits
// it, the layout and the font are the design's times DPI / 96, and a move to a monitor of
// another DPI lays it out anew. A hosted form (the settings page's preview) shows each frame
// pixel in whole blocks of the DPI's whole part. Wine sets its DPI per process from the user's
// LogPixels, so each DPI runs in a child of this program started with that value set (and put back
// after).

#include "options/Conf.h"
#include "platform/forms/Application.h"
#include "platform/forms/Form.h"
#include "platform/forms/win32/Dpi.h"
#include "platform/forms/win32/NativeWindow.h"
#include "platform/forms/win32/Win32Dialog.h"
#include "platform/raster/Scaling.h"
#include "platform/rtl/win32/Wide.h"
#include "tests/windows/forms/WindowTest.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
constexpr wchar_t kChildDpi[] = L"ORLIXSS_TEST_DPI";

// The user's LogPixels for the life of the guard, put back (or removed) after.
class LogPixels {
public:
    explicit LogPixels(DWORD dpi) {
        RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key_, nullptr);
        DWORD value = 0;
        DWORD size = sizeof value;
        if (RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                             &size) == ERROR_SUCCESS) {
            before_ = value;
        }
        Set(dpi);
    }
    ~LogPixels() {
        if (before_) {
            Set(*before_);
        } else {
            RegDeleteValueW(key_, L"LogPixels");
        }
        RegCloseKey(key_);
    }
    LogPixels(const LogPixels&) = delete;
    LogPixels& operator=(const LogPixels&) = delete;

private:
    void Set(DWORD dpi) {
        RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                       sizeof dpi);
    }
    HKEY key_ = nullptr;
    std::optional<DWORD> before_;
};

// Runs this program's *AtDpi cases in a child at dpi; its exit status.
DWORD RunChildAt(DWORD dpi) {
    const LogPixels guard(dpi);
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(path) + L"\" --gtest_filter=*AtDpi.*";
    SetEnvironmentVariableW(kChildDpi, std::to_wstring(dpi).c_str());
    // Its report in ours.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(path, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    SetEnvironmentVariableW(kChildDpi, nullptr);
    if (started == FALSE) {
        return 0xFFFF;
    }
    WaitForSingleObject(process.hProcess, 120000);
    DWORD status = 0xFFFE;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return status;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The width and height of a control's text in its own font.
SIZE TextExtent(HWND window) {
    const std::wstring text = TextOf(window);
    HDC dc = GetDC(window);
    const HGDIOBJ before =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, before);
    ReleaseDC(window, dc);
    return size;
}

int MetricAt(int index, UINT dpi) {
    using ForDpi = int(WINAPI*)(int, UINT);
    const auto forDpi = reinterpret_cast<ForDpi>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
    return forDpi != nullptr ? forDpi(index, dpi) : GetSystemMetrics(index);
}

std::vector<HWND> ChildrenOf(HWND window) {
    std::vector<HWND> children;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM list) {
            if (GetParent(child) == GetAncestor(child, GA_PARENT)) {
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

// Every control's text within its client rectangle: a check box's beside its box, a
// button's inside its edges; a scroll bar keeps room for its thumb between the arrows.
void ExpectNothingClipped(HWND dialog, UINT dpi) {
    for (HWND control : ChildrenOf(dialog)) {
        if (GetParent(control) != dialog) {
            continue;
        }
        RECT client{};
        GetClientRect(control, &client);
        const std::wstring kind = ClassOf(control);
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
        const SIZE text = TextExtent(control);
        const std::string name = platform::Narrow(TextOf(control));
        if (kind == L"Button" || kind == L"BUTTON") {
            const bool box = (style & BS_TYPEMASK) == BS_AUTOCHECKBOX;
            const int room =
                client.right - (box ? MetricAt(SM_CXMENUCHECK, dpi) : 2 * MetricAt(SM_CXEDGE, dpi));
            EXPECT_LE(text.cx, room) << "\"" << name << "\" clipped at " << dpi << " DPI";
            EXPECT_LE(text.cy, client.bottom) << "\"" << name << "\" at " << dpi << " DPI";
        } else if (kind == L"Static" || kind == L"STATIC") {
            EXPECT_LE(text.cx, client.right) << "\"" << name << "\" clipped at " << dpi << " DPI";
            EXPECT_LE(text.cy, client.bottom) << "\"" << name << "\" at " << dpi << " DPI";
        } else if (kind == L"ScrollBar" || kind == L"SCROLLBAR") {
            const int track = client.right - 2 * MetricAt(SM_CXHSCROLL, dpi);
            EXPECT_GE(track, client.right / 3) << "a scroll bar is mostly arrows at " << dpi;
        }
    }
}

// The preview's window: its picture's pixels in whole blocks of the DPI's whole part, centred
// in the area, about which lies only the dialog's face.
void ExpectPreviewInBlocks(HWND dialog, UINT dpi) {
    HWND image = nullptr;
    for (HWND control : ChildrenOf(dialog)) {
        if (ClassOf(control) == L"OrlixssImage") {
            image = control;
        }
    }
    ASSERT_NE(image, nullptr);
    RECT area{};
    GetClientRect(image, &area);
    const int side = platform::ByDpi(105, dpi);
    ASSERT_EQ(area.right, side);
    ASSERT_EQ(area.bottom, side);
    const int whole = platform::WholeScale(dpi / 96.0);
    const int first = (side - 105 * whole) / 2;
    const int end = first + 105 * whole;
    const std::vector<platform::Colour> pixels = wintest::ClientPixels(image, side, side);
    const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * side + x]; };
    const auto face = static_cast<platform::Colour>(GetSysColor(COLOR_BTNFACE));
    int drawn = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const bool inside = x >= first && x < end && y >= first && y < end;
            if (!inside) {
                ASSERT_EQ(at(x, y), face) << "outside the canvas at " << x << ", " << y;
                continue;
            }
            drawn += at(x, y) != face ? 1 : 0;
            const int blockX = first + (x - first) / whole * whole;
            const int blockY = first + (y - first) / whole * whole;
            ASSERT_EQ(at(x, y), at(blockX, blockY)) << "not a whole block at " << x << ", " << y;
        }
    }
    EXPECT_EQ(drawn, 5 * whole * whole) << "the picture's five red pixels";
}

// The one the program makes, as the settings page shows it.
std::unique_ptr<options::TConfig> MakeDialog() {
    auto dialog = std::make_unique<options::TConfig>();
    return dialog;
}

TEST(DialogAtDpi, HoldsEveryTextAndScalesTheDesign) {
    const char* wanted = std::getenv("ORLIXSS_TEST_DPI");
    if (wanted == nullptr) {
        GTEST_SKIP() << "run by DialogDpi at each DPI";
    }
    const auto dialog = MakeDialog();
    HWND window = dialog->Native().Handle;
    if (window == nullptr) {
        GTEST_SKIP() << "no windows without a display";
    }
    const UINT dpi = platform::WindowDpi(window);
    ASSERT_EQ(dpi, static_cast<UINT>(std::atoi(wanted)));
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, platform::ByDpi(361, dpi));
    EXPECT_EQ(client.bottom, platform::ByDpi(385, dpi));
    // The program's own sizes are the design's whatever the DPI.
    EXPECT_EQ(dialog->ClientWidth(), 361);
    EXPECT_EQ(dialog->ClientHeight(), 385);
    LOGFONTW font{};
    GetObjectW(
        reinterpret_cast<HFONT>(SendMessageW(platform::HandleOf(*dialog->OkBtn), WM_GETFONT, 0, 0)),
        sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -platform::ByDpi(13, dpi));
    RECT ok{};
    GetWindowRect(platform::HandleOf(*dialog->OkBtn), &ok);
    EXPECT_EQ(ok.right - ok.left, platform::ByDpi(89, dpi));
    ExpectNothingClipped(window, dpi);
    // A picture of its own in the preview: the face with a pixel of red in each corner.
    wintest::ShowQuietly(window);
    platform::Canvas& picture = dialog->SmlScn;
    picture.SetBrushColour(static_cast<platform::Colour>(GetSysColor(COLOR_BTNFACE)));
    picture.FillRect(0, 0, 105, 105);
    for (const auto& [x, y] : {std::pair{0, 0}, {104, 0}, {0, 104}, {104, 104}, {52, 40}}) {
        picture.SetPixel(x, y, 0x0000FFu);
    }
    dialog->SmlScnView->Invalidate();
    wintest::Pump();
    ExpectPreviewInBlocks(window, dpi);
}

// The DPI the parent runs this child at; none when run as the parent.
UINT ChildDpi() {
    const char* wanted = std::getenv("ORLIXSS_TEST_DPI");
    return wanted != nullptr ? static_cast<UINT>(std::atoi(wanted)) : 0;
}

TEST(HostedAtDpi, EachFramePixelIsABlockOfTheDpisWholePart) {
    const UINT dpi = ChildDpi();
    if (dpi == 0) {
        GTEST_SKIP() << "run by DialogDpi at each DPI";
    }
    if (!wintest::HaveDesktop()) {
        GTEST_SKIP() << "no desktop to show windows on";
    }
    int argc = 0;
    platform::Application application(argc, nullptr);
    HWND host = wintest::MakeHost(400, 300);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(platform::WindowDpi(host), dpi);
    platform::Form form;
    ASSERT_TRUE(form.Host(reinterpret_cast<std::uintptr_t>(host), 60, 60));
    const int whole = platform::WholeScale(dpi / 96.0);
    EXPECT_EQ(form.ClientWidth(), 400 / whole);
    EXPECT_EQ(form.ClientHeight(), 300 / whole);
    form.FillWindow(platform::kBlack);
    form.SetWindowPixel(10, 7, 0x0000FFu);
    form.Present();
    wintest::Pump();
    HWND child = platform::HandleOf(form);
    const std::vector<platform::Colour> pixels = wintest::ClientPixels(child, 400, 300);
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            const bool red = x / whole == 10 && y / whole == 7;
            ASSERT_EQ(pixels[static_cast<std::size_t>(y) * 400 + x] != platform::kBlack, red)
                << "window pixel " << x << ", " << y << " at " << dpi << " DPI";
        }
    }
    DestroyWindow(host);
}

TEST(DialogDpi, NothingIsClippedAt96And144And192) {
    if (MakeDialog()->Native().Handle == nullptr) {
        GTEST_SKIP() << "no windows without a display";
    }
    for (const DWORD dpi : {96u, 144u, 192u}) {
        EXPECT_EQ(RunChildAt(dpi), 0u) << "at " << dpi << " DPI";
    }
}

// A move to a monitor of twice the DPI, as the system reports it, and back.
TEST(DialogDpi, AMoveToAnotherDpiScalesTheLayoutAndTakesTheSuggestedRectangle) {
    const auto dialog = MakeDialog();
    HWND window = dialog->Native().Handle;
    if (window == nullptr) {
        GTEST_SKIP() << "no windows without a display";
    }
    const UINT start = platform::WindowDpi(window);
    for (const UINT dpi : {start * 2, start}) {
        SIZE frame{};
        SendMessageW(window, WM_GETDPISCALEDSIZE, dpi, reinterpret_cast<LPARAM>(&frame));
        RECT suggested{40, 30, 40 + frame.cx, 30 + frame.cy};
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        RECT now{};
        GetWindowRect(window, &now);
        EXPECT_TRUE(EqualRect(&now, &suggested) != FALSE) << "at " << dpi;
        RECT ok{};
        GetWindowRect(platform::HandleOf(*dialog->OkBtn), &ok);
        EXPECT_EQ(ok.right - ok.left, platform::ByDpi(89, dpi)) << "at " << dpi;
        EXPECT_EQ(ok.bottom - ok.top, platform::ByDpi(33, dpi)) << "at " << dpi;
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(
                       SendMessageW(platform::HandleOf(*dialog->FixedBox), WM_GETFONT, 0, 0)),
                   sizeof font, &font);
        EXPECT_EQ(font.lfHeight, -platform::ByDpi(13, dpi)) << "at " << dpi;
        ExpectNothingClipped(window, dpi);
    }
}

} // namespace
