// Saving the settings while the process is killed at random moments: the file on disk is
// always whole, holds every key, and each key has either the value of the save before or of
// the save under way.

#include "platform/profile/IniFile.h"
#include "platform/rtl/Error.h"
#include "support/ProfileKeys.h"

#include "support/Privilege.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::FolderEntries;
using testsupport::ReadText;
using testsupport::TempFolder;

struct Key {
    const char* section;
    const char* name;
};

// The nine settings in the order the options dialog saves them.
constexpr Key kKeys[] = {
    {"Orlix", "X"},         {"Orlix", "Y"},         {"Orlix", "Z"},
    {"Stars", "StarSpeed"}, {"Stars", "Amount"},    {"Stars", "Enabled"},
    {"Stars", "Fixed"},     {"Stars", "Backwards"}, {"Stars", "Rotation"},
};
constexpr std::size_t kKeyCount = std::size(kKeys);

// Two saves that differ in every value and in the length of most, so that a torn file would
// show as a shifted or mixed line.
constexpr std::int32_t kSets[2][kKeyCount] = {
    {1, 1, 1, 1, 500, 0, 0, 0, 0},
    {-10, 10, -7, 10, 999, 1, 1, 1, -1},
};

std::string Text(std::size_t set, std::size_t key) {
    return std::to_string(kSets[set][key]);
}

void SaveConfig(platform::IniFile& ini, std::size_t set, std::atomic<std::uint64_t>* written) {
    for (std::size_t k = 0; k < kKeyCount; ++k) {
        // One replace of the file per key: many chances to be killed halfway.
        const std::string value = Text(set, k);
        const platform::ProfileSetting setting[] = {{kKeys[k].section, kKeys[k].name, value}};
        ini.WriteValues(setting);
        if (written != nullptr) {
            written->fetch_add(1);
        }
    }
}

// The file as the saves lay it out, with each key's value from the given set.
std::string Layout(const std::size_t (&sets)[kKeyCount]) {
    std::string text = "[Orlix]\n";
    for (std::size_t k = 0; k < kKeyCount; ++k) {
        if (k == 3) {
            text += "\n[Stars]\n";
        }
        text += std::string(kKeys[k].name) + "=" + Text(sets[k], k) + "\n";
    }
    return text;
}

// Counters the saving child shares with the test.
struct Shared {
    std::atomic<std::uint64_t> started;
    std::atomic<std::uint64_t> written; // keys written, over all children
};

[[noreturn]] void SaveForever(const std::string& path, std::size_t firstSet, Shared* shared) {
    try {
        platform::IniFile ini(path);
        shared->started.store(1);
        for (std::size_t set = firstSet;; set ^= 1) {
            SaveConfig(ini, set, &shared->written);
        }
    } catch (...) {
    }
    ::_exit(3);
}

bool WaitFor(const std::atomic<std::uint64_t>& counter, std::uint64_t atLeast) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (counter.load() < atLeast) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return true;
}

TEST(IniFileCrash, KilledSavesLeaveAWholeFile) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    {
        platform::IniFile ini(path);
        SaveConfig(ini, 0, nullptr);
    }
    const std::size_t firstSet[kKeyCount] = {};
    ASSERT_EQ(ReadText(path), Layout(firstSet));

    auto* shared = static_cast<Shared*>(
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared, MAP_FAILED);
    new (shared) Shared{};

    std::mt19937 random(20241222u);
    const std::regex tempName(R"(\.ORLIXSS\.INI\.[0-9]+-[0-9]+\.tmp)");
    constexpr int kKills = 200;
    int midSave = 0;
    std::size_t strays = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        // The last key tells the set of the last whole save; the child saves the other one,
        // finishing first a save that a kill cut short.
        const std::optional<std::string> last =
            testsupport::ReadKey(path, kKeys[kKeyCount - 1].section, kKeys[kKeyCount - 1].name);
        const std::size_t current = last == Text(1, kKeyCount - 1) ? 1 : 0;
        shared->started.store(0);
        const std::uint64_t before = shared->written.load();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SaveForever(path, current ^ 1, shared);
        }
        ASSERT_TRUE(WaitFor(shared->started, 1)) << "the saving child did not start";
        if (kill % 4 == 3) {
            // After a chosen number of keys, to reach every point of a save whatever the disk's
            // speed.
            ASSERT_TRUE(WaitFor(shared->written, before + 1 + random() % (2 * kKeyCount)));
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 5001));
        }
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the saving child stopped by itself (a write failed), status " << status;

        // Every key present with one of its two values, the saves' order visible as one
        // boundary at most: keys before it from the newer save, keys after it from the older.
        std::size_t sets[kKeyCount] = {};
        for (std::size_t k = 0; k < kKeyCount; ++k) {
            const std::optional<std::string> value =
                testsupport::ReadKey(path, kKeys[k].section, kKeys[k].name);
            ASSERT_TRUE(value.has_value())
                << "kill " << kill << ": " << kKeys[k].name << " missing from\n"
                << ReadText(path);
            ASSERT_TRUE(*value == Text(0, k) || *value == Text(1, k))
                << "kill " << kill << ": " << kKeys[k].name << "=" << *value;
            sets[k] = *value == Text(0, k) ? 0 : 1;
        }
        int boundaries = 0;
        for (std::size_t k = 1; k < kKeyCount; ++k) {
            boundaries += sets[k] != sets[k - 1] ? 1 : 0;
        }
        EXPECT_LE(boundaries, 1) << "kill " << kill << ": keys of more than two saves";
        midSave += boundaries;
        ASSERT_EQ(ReadText(path), Layout(sets)) << "kill " << kill << ": the file is not whole";

        // A killed write may leave its temporary file; the reader never looks at it (above,
        // the values came from the file alone), and its name cannot clash with the file's.
        strays = 0;
        for (const std::string& name : FolderEntries(folder.Path())) {
            if (name != "ORLIXSS.INI") {
                EXPECT_TRUE(std::regex_match(name, tempName)) << "unexpected file " << name;
                ++strays;
            }
        }
    }
    const std::uint64_t written = shared->written.load();
    ::munmap(shared, sizeof(Shared));

    // A save after the kills still works beside what they left.
    {
        platform::IniFile ini(path);
        SaveConfig(ini, 1, nullptr);
    }
    const std::size_t secondSet[kKeyCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(ReadText(path), Layout(secondSet));
    // ... and clears what the killed writers left behind.
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"ORLIXSS.INI"});

    std::cout << "[ note     ] " << kKills << " kills, " << written << " keys written, " << midSave
              << " kills in the middle of a save, " << strays << " temporary files left behind"
              << std::endl;
    RecordProperty("keys_written", static_cast<int>(written));
    RecordProperty("kills_mid_save", midSave);
    RecordProperty("temporary_files_left", static_cast<int>(strays));
    EXPECT_GT(written, 0u);
}

} // namespace
