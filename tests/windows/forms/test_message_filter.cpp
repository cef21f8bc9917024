// The loop hands each input message to the filter once, as the old record, before dispatch: a
// handled one never reaches the window. A window's own first activation does not count; its
// loss of activation does, and so does a later activation.
#include "platform/forms/MessageFilter.h" // before windows.h, whose codes are macros

#include "WindowTest.h"
#include "platform/forms/Application.h"
#include "platform/forms/Form.h"
#include "platform/forms/win32/MessageLoop.h"
#include "platform/forms/win32/NativeWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Posts input to forms that are not shown, or moves the activation between two that are, and
// compares what the message filter was given with what reached the window. Record installs a
// filter that logs into the fixture, RunQueued then drains the queue, and the tests read the log.
// MovesCounted tells whether a mouse move was still dispatched after the filter had it.
class MovesCounted : public platform::Form {
public:
    int Moves = 0;

protected:
    void OnMouseMove() override { ++Moves; }
};

struct Seen {
    const void* Window;
    std::uint16_t Code;
    std::uint16_t WParam;
};

class MessageFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!wintest::HaveDesktop()) {
            GTEST_SKIP() << "no desktop to show windows on";
        }
    }
    // The filter lives outside the fixture and Record's captures this, so it has to go before the
    // fixture does.
    void TearDown() override { platform::SetMessageFilter({}); }
    // Runs the loop over what is queued now.
    void RunQueued() {
        // The end is asked for before the loop starts, and the tests count on earlier messages
        // still being delivered: post them before calling RunQueued.
        platform::Application::Terminate();
        platform::RunMessageLoop();
    }
    void Record(bool handle) {
        platform::SetMessageFilter([this, handle](platform::Message& msg, bool& handled) {
            messages_.push_back(msg);
            // GetMessagePos speaks of the message last taken from the queue, so it is read here,
            // during the call. Both lists grow together: positions_[i] belongs to messages_[i].
            positions_.push_back(GetMessagePos());
            handled = handle;
        });
    }
    int argc_ = 0;
    platform::Application application_{argc_, nullptr};
    std::vector<platform::Message> messages_;
    std::vector<DWORD> positions_; // where the cursor was for each, as the system says
};

struct InputCase {
    const char* Name;
    UINT Code;
    WPARAM WParam;
    LPARAM LParam;
};

// WithParamInterface instead of TestWithParam, because the fixture already derives from Test and a
// second Test base would clash.
class InputMessages : public MessageFilterTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputMessages, ReachTheFilterOnceAsTheOldRecord) {
    const InputCase& c = GetParam();
    MovesCounted form;
    form.SetClientSize(200, 150);
    Record(false);
    HWND window = platform::HandleOf(form);
    // Posted, not sent: a sent message would go straight to the window procedure without passing
    // through the queue that the loop reads.
    PostMessageW(window, c.Code, c.WParam, c.LParam);
    RunQueued();
    ASSERT_EQ(messages_.size(), 1u);
    const platform::Message& msg = messages_[0];
    EXPECT_EQ(msg.Window, window);
    EXPECT_EQ(msg.Code, c.Code);
    EXPECT_EQ(msg.WParam, static_cast<std::uint16_t>(c.WParam));
    // The record holds 16 bits of WParam and a signed 32 of LParam. KeyUp's 0xC0010001 thus
    // arrives as -1073676287.
    EXPECT_EQ(msg.LParam, static_cast<std::int32_t>(c.LParam));
    // The words are signed, as a monitor left of or above the primary has negative coordinates: x
    // = -10 is packed as 0xFFF6 and would read as 65526 without the cast.
    EXPECT_EQ(msg.Pt.X, static_cast<short>(LOWORD(positions_[0])));
    EXPECT_EQ(msg.Pt.Y, static_cast<short>(HIWORD(positions_[0])));
    EXPECT_EQ(form.Moves, c.Code == WM_MOUSEMOVE ? 1 : 0) << "dispatched after the filter";
}

INSTANTIATE_TEST_SUITE_P(
    Codes, InputMessages,
    ::testing::Values(InputCase{"KeyDown", WM_KEYDOWN, 'A', 0x001E0001},
                      InputCase{"KeyUp", WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001u)},
                      InputCase{"SystemKeyDown", WM_SYSKEYDOWN, VK_MENU, 0x20380001},
                      InputCase{"MouseMove", WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(12, 34)},
                      InputCase{"LeftButton", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6)},
                      InputCase{"MiddleDoubleClick", WM_MBUTTONDBLCLK, MK_MBUTTON,
                                MAKELPARAM(7, 8)}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.Name); });

TEST_F(MessageFilterTest, AHandledMessageIsNotDispatchedAndOthersPassUntouched) {
    MovesCounted form;
    form.SetClientSize(200, 150);
    Record(true);
    HWND window = platform::HandleOf(form);
    PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(1, 2));
    PostMessageW(window, WM_USER + 5, 0, 0); // not input: never the filter's
    RunQueued();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(form.Moves, 0);
}

TEST_F(MessageFilterTest, TheFilterMayRemoveItselfWhileItRuns) {
    MovesCounted form;
    form.SetClientSize(200, 150);
    int calls = 0;
    platform::SetMessageFilter([&calls](platform::Message&, bool&) {
        ++calls;
        // Replaces the filter while its own call is still under way. Of the two keys posted below
        // only 'B' is counted; 'C' finds no filter.
        platform::SetMessageFilter({});
    });
    HWND window = platform::HandleOf(form);
    PostMessageW(window, WM_KEYDOWN, 'B', 1);
    PostMessageW(window, WM_KEYDOWN, 'C', 1);
    RunQueued();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(platform::MessageFilterInstalled());
}

// The activation messages a window hears, by window and code.
std::vector<Seen> Activations(const std::vector<platform::Message>& messages) {
    std::vector<Seen> seen;
    for (const platform::Message& msg : messages) {
        if (msg.Code == WM_ACTIVATE || msg.Code == WM_NCACTIVATE || msg.Code == WM_ACTIVATEAPP) {
            seen.push_back({msg.Window, msg.Code, msg.WParam});
        }
    }
    return seen;
}

// Order and repeats do not matter here. Any nonzero WParam is an activation, so WA_ACTIVE (1) and
// WA_CLICKACTIVE (2) both match active, and WA_INACTIVE (0) is the loss.
bool Has(const std::vector<Seen>& seen, const void* window, std::uint16_t code, bool active) {
    for (const Seen& s : seen) {
        if (s.Window == window && s.Code == code && (s.WParam != 0) == active) {
            return true;
        }
    }
    return false;
}

TEST_F(MessageFilterTest, AWindowsFirstActivationDoesNotCountItsLossAndLaterOnesDo) {
    platform::Form first;
    platform::Form second;
    for (platform::Form* form : {&first, &second}) {
        form->SetStyle(platform::BorderStyle::None, platform::FormStyle::Normal);
        form->SetClientSize(200, 150);
    }
    HWND a = platform::HandleOf(first);
    HWND b = platform::HandleOf(second);
    // Installed before the first Show: Windows sends activation messages during Show and
    // SetActiveWindow, so a filter set later could miss them.
    Record(false);
    first.Show();
    SetActiveWindow(a);
    RunQueued();
    EXPECT_TRUE(Activations(messages_).empty()) << "the first window's own first activation";

    second.Show();
    SetActiveWindow(b);
    RunQueued();
    std::vector<Seen> seen = Activations(messages_);
    EXPECT_TRUE(Has(seen, a, WM_ACTIVATE, false)) << "the first window lost the activation";
    EXPECT_TRUE(Has(seen, a, WM_NCACTIVATE, false));
    EXPECT_FALSE(Has(seen, b, WM_ACTIVATE, true)) << "the second window's own first activation";
    EXPECT_FALSE(Has(seen, b, WM_NCACTIVATE, true));

    // Without this the first window's loss from the step before would stay in the log, and fromA
    // below would be 2, one loss and one activation.
    messages_.clear();
    SetActiveWindow(a);
    RunQueued();
    seen = Activations(messages_);
    EXPECT_TRUE(Has(seen, a, WM_ACTIVATE, true)) << "a later activation counts";
    EXPECT_TRUE(Has(seen, b, WM_ACTIVATE, false));
    std::size_t fromA = 0;
    for (const Seen& s : seen) {
        fromA += s.Window == a && s.Code == WM_ACTIVATE ? 1 : 0;
    }
    EXPECT_EQ(fromA, 1u) << "each activation message once";
}

} // namespace
