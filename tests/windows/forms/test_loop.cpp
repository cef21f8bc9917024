// The loop ends when the main form closes, or when the last window of ours that shows closes;
// another window's close leaves it running.
#include "WindowTest.h"
#include "platform/forms/Application.h"
#include "platform/forms/Form.h"
#include "platform/forms/Timer.h"
#include "platform/forms/win32/NativeWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Shows one or two forms, closes one on a timer's first tick and checks whether that alone ends
// the loop. Each CloseCase says if the main form shows, which form closes and what should follow.
// The sixth tick ends a loop that still runs, which is how the test tells the two outcomes apart.
struct CloseCase {
    const char* Name;
    bool MainShown;
    bool CloseMain; // else the other form
    bool Ends;
};

class LoopEnd : public ::testing::TestWithParam<CloseCase> {};

TEST_P(LoopEnd, FollowsWhichWindowClosed) {
    if (!wintest::HaveDesktop()) {
        GTEST_SKIP() << "no desktop to show windows on";
    }
    const CloseCase& c = GetParam();
    int argc = 0;
    platform::Application application(argc, nullptr);
    platform::Form main;
    platform::Form other;
    platform::SetMainForm(&main);
    for (platform::Form* form : {&main, &other}) {
        form->SetStyle(platform::BorderStyle::None, platform::FormStyle::Normal);
        form->SetClientSize(120, 90);
    }
    if (c.MainShown) {
        wintest::ShowQuietly(platform::HandleOf(main));
    }
    wintest::ShowQuietly(platform::HandleOf(other));
    platform::Timer steps;
    int step = 0;
    bool safetyEnded = false;
    steps.OnTimer = [&] {
        if (++step == 1) {
            (c.CloseMain ? main : other).Close();
        } else if (step == 6) {
            // Comes about 500 ms after the close, five ticks of 100 ms. Where Ends is false this
            // is the expected way out; in the other cases Run has to return before it.
            safetyEnded = true;
            platform::Application::Terminate();
        }
    };
    steps.SetInterval(100);
    steps.SetEnabled(true);
    application.Run();
    EXPECT_EQ(!safetyEnded, c.Ends);
    EXPECT_TRUE((c.CloseMain ? main : other).Closed());
    // main is a local of this test, so the pointer registered above must not outlive it.
    platform::SetMainForm(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoopEnd,
    ::testing::Values(CloseCase{"TheMainFormWhileAnotherShows", true, true, true},
                      CloseCase{"TheLastWindowThatShows", false, false, true},
                      CloseCase{"AnotherWhileTheMainFormShows", true, false, false}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.Name); });

} // namespace
