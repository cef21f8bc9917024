// What a form presents reaches the window's real pixels: after every change and Present(), the
// pixels read back from the screen are those the form says the window shows, in its own window
// and, scaled, in a host's child; an expose repaints them from the scene.
#include "WindowTest.h"
#include "platform/forms/Form.h"
#include "platform/forms/win32/NativeWindow.h"
#include "platform/raster/Canvas.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using platform::Canvas;
using platform::CanvasPoint;
using platform::Colour;

constexpr int kWidth = 300;
constexpr int kHeight = 240;

class Mix {
public:
    explicit Mix(unsigned seed) : random_(seed) {}
    int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    Colour AnyColour() { return static_cast<Colour>(Between(0, 0xFFFFFF)); }

private:
    std::mt19937 random_;
};

// A frame as the saver draws one: cleared, a few quads, a few stars.
void DrawFrame(Canvas& source, Mix& mix) {
    source.SetBrushColour(platform::kBlack);
    source.FillRect(0, 0, source.Width(), source.Height());
    for (int n = mix.Between(0, 3); n > 0; --n) {
        const int x = mix.Between(-20, source.Width());
        const int y = mix.Between(-20, source.Height());
        const int s = mix.Between(3, 60);
        const CanvasPoint quad[4] = {{x, y}, {x + s, y + 4}, {x + s, y + s}, {x + 2, y + s}};
        source.SetBrushColour(mix.AnyColour());
        source.Polygon(quad, 4);
    }
    for (int n = mix.Between(0, 20); n > 0; --n) {
        source.SetPixel(mix.Between(0, source.Width() - 1), mix.Between(0, source.Height() - 1),
                        mix.AnyColour());
    }
}

// The first window pixel that differs from what the frame's pixel (x * frameWidth /
// windowWidth, ...) holds in the form's image, or "".
std::string FirstDifference(const platform::Form& form, HWND window, int windowWidth,
                            int windowHeight) {
    const Canvas want = form.WindowImage();
    const std::vector<Colour> got = wintest::ClientPixels(window, windowWidth, windowHeight);
    for (int y = 0; y < windowHeight; ++y) {
        for (int x = 0; x < windowWidth; ++x) {
            const int fx = static_cast<int>(std::int64_t{x} * want.Width() / windowWidth);
            const int fy = static_cast<int>(std::int64_t{y} * want.Height() / windowHeight);
            const Colour shown = got[static_cast<std::size_t>(y) * windowWidth + x];
            if (shown != want.Pixel(fx, fy)) {
                char text[80];
                std::snprintf(text, sizeof text, "%d,%d shows %06X, not %06X", x, y, shown,
                              want.Pixel(fx, fy));
                return text;
            }
        }
    }
    return "";
}

// Changes as the saver makes them, each step presented: fills, copies of the same rectangle
// and of moved ones, single pixels on and off the copy.
void ChangeAndCheck(platform::Form& form, HWND window, int windowWidth, int windowHeight,
                    unsigned seed) {
    Canvas source(160, 140);
    Mix mix(seed);
    int destLeft = 40;
    int destTop = 30;
    for (int step = 0; step < 60; ++step) {
        const int op = mix.Between(0, 9);
        if (op == 0) {
            form.FillWindow(mix.Between(0, 1) == 0 ? platform::kBlack : mix.AnyColour());
        } else if (op == 1) {
            destLeft = mix.Between(-30, form.ClientWidth() - 100);
            destTop = mix.Between(-30, form.ClientHeight() - 100);
        } else if (op == 2) {
            for (int n = mix.Between(1, 40); n > 0; --n) {
                form.SetWindowPixel(mix.Between(0, form.ClientWidth() - 1),
                                    mix.Between(0, form.ClientHeight() - 1), mix.AnyColour());
            }
        } else {
            DrawFrame(source, mix);
        }
        form.CopyToWindow(destLeft, destTop, source, 0, 0, source.Width(), source.Height());
        form.Present();
        ASSERT_EQ(FirstDifference(form, window, windowWidth, windowHeight), "")
            << "seed " << seed << " step " << step << " op " << op;
    }
}

class WindowPresentation : public ::testing::Test {
protected:
    void SetUp() override {
        if (!wintest::HaveDesktop()) {
            GTEST_SKIP() << "no desktop to show windows on";
        }
        form_.SetStyle(platform::BorderStyle::None, platform::FormStyle::Normal);
        form_.SetClientSize(kWidth, kHeight);
        wintest::ShowQuietly(platform::HandleOf(form_));
        UpdateWindow(platform::HandleOf(form_));
        wintest::Pump();
    }
    platform::Form form_;
};

TEST_F(WindowPresentation, ItsOwnWindowShowsEachPresentedChange) {
    RECT client{};
    GetClientRect(platform::HandleOf(form_), &client);
    ASSERT_EQ(client.right, kWidth);
    ASSERT_EQ(client.bottom, kHeight);
    for (const unsigned seed : {1u, 2u, 3u}) {
        ChangeAndCheck(form_, platform::HandleOf(form_), kWidth, kHeight, seed);
    }
}

TEST_F(WindowPresentation, AnExposeRepaintsTheSceneAndHiddenChangesShowWhenShownAgain) {
    Canvas source(120, 100);
    Mix mix(7);
    DrawFrame(source, mix);
    form_.FillWindow(0x00336699);
    form_.CopyToWindow(20, 10, source, 0, 0, source.Width(), source.Height());
    form_.SetWindowPixel(200, 200, 0x00ABCDEF);
    form_.Present();
    HWND window = platform::HandleOf(form_);
    // Another window's drawing over ours, then the system's expose.
    HDC dc = GetDC(window);
    PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
    ReleaseDC(window, dc);
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    EXPECT_EQ(FirstDifference(form_, window, kWidth, kHeight), "");

    ShowWindow(window, SW_HIDE);
    DrawFrame(source, mix);
    form_.FillWindow(0x00102030);
    form_.CopyToWindow(60, 50, source, 0, 0, source.Width(), source.Height());
    form_.Present(); // hidden: nothing to draw
    wintest::ShowQuietly(window);
    UpdateWindow(window);
    EXPECT_EQ(FirstDifference(form_, window, kWidth, kHeight), "");
}

// A host window of our own (a child of another program's draws nothing under Wine), smaller
// and larger than the frame's minimum, not a multiple of it.
struct HostCase {
    const char* Name;
    int HostWidth;
    int HostHeight;
};

class HostedPresentation : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostedPresentation, TheChildShowsTheFrameScaledAsTheRuleSays) {
    if (!wintest::HaveDesktop()) {
        GTEST_SKIP() << "no desktop to show windows on";
    }
    const HostCase& c = GetParam();
    HWND host = wintest::MakeHost(c.HostWidth, c.HostHeight);
    ASSERT_NE(host, nullptr);
    wintest::Pump();
    {
        platform::Form form;
        ASSERT_TRUE(form.Host(reinterpret_cast<std::uintptr_t>(host), 241, 233));
        HWND child = platform::HandleOf(form);
        ASSERT_EQ(GetParent(child), host);
        RECT client{};
        GetClientRect(child, &client);
        EXPECT_EQ(client.right, c.HostWidth);
        EXPECT_EQ(client.bottom, c.HostHeight);
        UpdateWindow(child);
        ChangeAndCheck(form, child, c.HostWidth, c.HostHeight, 11);
    }
    DestroyWindow(host);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HostedPresentation,
                         ::testing::Values(HostCase{"HalfSize", 120, 116},
                                           HostCase{"ThirdOfAnOddSize", 83, 79},
                                           HostCase{"Unscaled", 260, 240}),
                         [](const ::testing::TestParamInfo<HostCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
