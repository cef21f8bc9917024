// The single-instance lock on Windows: a named mutex of the session.

#include "platform/session/InstanceLock.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

namespace {

std::string TestModule() {
    return "ORLIXSS-test-" + std::to_string(GetCurrentProcessId());
}

TEST(WindowsInstanceLock, ASecondCopySeesTheFirstAndKeepsNothingOnceItGoes) {
    std::optional<platform::InstanceLock> first(std::in_place, TestModule());
    EXPECT_FALSE(first->PreviousInstance());
    EXPECT_EQ(first->Path(), "Local\\" + TestModule());
    const platform::InstanceLock second(TestModule());
    EXPECT_TRUE(second.PreviousInstance());
    // The second copy, still running, must not keep the name taken once the first has gone.
    first.reset();
    const platform::InstanceLock third(TestModule());
    EXPECT_FALSE(third.PreviousInstance());
}

TEST(WindowsInstanceLock, ANameHeldByAnotherKindOfObjectRunsUnlocked) {
    const std::string name = "Local\\" + TestModule() + "-event";
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
    ASSERT_NE(event, nullptr);
    const platform::InstanceLock lock(TestModule() + "-event");
    EXPECT_FALSE(lock.PreviousInstance());
    EXPECT_TRUE(lock.Path().empty());
    CloseHandle(event);
}

} // namespace
