// A hosted form is a child of the host window at its client size, follows its size, and ends
// when the host goes: its close handler, then the host-gone handler, which here ends the loop.
#include "WindowTest.h"
#include "platform/forms/Application.h"
#include "platform/forms/Form.h"
#include "platform/forms/Timer.h"
#include "platform/forms/win32/NativeWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Logged : public platform::Form {
public:
    std::vector<std::string>* Log = nullptr;

protected:
    void OnShow() override { Log->push_back("show"); }
    void OnClose() override { Log->push_back("close"); }
};

SIZE ClientSize(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!wintest::HaveDesktop()) {
            GTEST_SKIP() << "no desktop to show windows on";
        }
        form_.Log = &log_;
    }
    int argc_ = 0;
    platform::Application application_{argc_, nullptr};
    std::vector<std::string> log_;
    Logged form_;
};

TEST_F(HostTest, FollowsTheHostsSizeAndEndsWhenItIsDestroyed) {
    HWND host = wintest::MakeHost(400, 300);
    ASSERT_NE(host, nullptr);
    form_.SetHostGoneHandler([this] {
        log_.push_back("gone");
        platform::Application::Terminate();
    });
    ASSERT_TRUE(form_.Host(reinterpret_cast<std::uintptr_t>(host), 241, 233));
    EXPECT_TRUE(form_.Hosted());
    HWND child = platform::HandleOf(form_);
    EXPECT_EQ(GetParent(child), host);
    EXPECT_NE(GetWindowLongPtrW(child, GWL_STYLE) & WS_CHILD, 0);
    EXPECT_EQ(ClientSize(child).cx, 400);
    EXPECT_EQ(ClientSize(child).cy, 300);
    EXPECT_EQ(form_.ClientWidth(), 400);
    EXPECT_EQ(log_, std::vector<std::string>{"show"});

    // The host shrinks below the frame's minimum: the child follows, the frame keeps the
    // minimum at the host's proportions. Then the host goes.
    platform::Timer steps;
    int step = 0;
    steps.SetInterval(300);
    steps.OnTimer = [&] {
        if (++step == 1) {
            SetWindowPos(host, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
        } else if (step == 2) {
            const SIZE now = ClientSize(host);
            EXPECT_EQ(ClientSize(child).cx, now.cx);
            EXPECT_EQ(ClientSize(child).cy, now.cy);
            EXPECT_GE(form_.ClientWidth(), 241);
            EXPECT_GE(form_.ClientHeight(), 233);
            EXPECT_NEAR(static_cast<double>(form_.ClientWidth()) / form_.ClientHeight(),
                        static_cast<double>(now.cx) / now.cy, 0.02);
            DestroyWindow(host);
        } else if (step > 10) {
            platform::Application::Terminate(); // the host-gone handler never came
        }
    };
    steps.SetEnabled(true);
    application_.Run();
    EXPECT_EQ(log_, (std::vector<std::string>{"show", "close", "gone"}));
    EXPECT_FALSE(form_.Hosted());
    EXPECT_TRUE(form_.Closed());
}

TEST_F(HostTest, AWindowThatIsNotThereIsRefusedWithTheReason) {
    HWND host = wintest::MakeHost(100, 100);
    DestroyWindow(host);
    for (const std::uintptr_t window :
         {std::uintptr_t{0}, reinterpret_cast<std::uintptr_t>(host)}) {
        std::string why;
        EXPECT_FALSE(form_.Host(window, 241, 233, &why));
        EXPECT_EQ(why, "no such window");
        EXPECT_FALSE(form_.Hosted());
    }
    EXPECT_TRUE(log_.empty());
}

} // namespace
