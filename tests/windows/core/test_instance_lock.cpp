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

// The holder of a lock for the next case, run as a child copy of this suite: it takes the lock
// named in ORLIXSS_TEST_HOLD_LOCK, says so, and waits to be killed.
TEST(WindowsInstanceLockChild, HoldsTheLockUntilKilled) {
    char module[256] = {};
    if (GetEnvironmentVariableA("ORLIXSS_TEST_HOLD_LOCK", module, sizeof module) == 0) {
        GTEST_SKIP() << "run by the case below";
    }
    const platform::InstanceLock lock(module);
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, (std::string(module) + "-ready").c_str());
    ASSERT_NE(ready, nullptr);
    SetEvent(ready);
    Sleep(INFINITE);
}

// A copy that is killed (as a crash ends it) leaves the name free.
TEST(WindowsInstanceLock, ACopyKilledLeavesTheNameFree) {
    const std::string module = TestModule() + "-killed";
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, (module + "-ready").c_str());
    ASSERT_NE(ready, nullptr);
    wchar_t self[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(self) +
                           L"\" --gtest_filter=WindowsInstanceLockChild.HoldsTheLockUntilKilled";
    SetEnvironmentVariableA("ORLIXSS_TEST_HOLD_LOCK", module.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableA("ORLIXSS_TEST_HOLD_LOCK", nullptr);
    ASSERT_TRUE(started);
    EXPECT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
    EXPECT_TRUE(platform::InstanceLock(module).PreviousInstance());
    TerminateProcess(child.hProcess, 9);
    WaitForSingleObject(child.hProcess, 20000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CloseHandle(ready);
    EXPECT_FALSE(platform::InstanceLock(module).PreviousInstance());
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
