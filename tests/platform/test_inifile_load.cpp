// Loading many settings reads the file once and keeps nothing per line: a file of many lines
// costs one buffer, however many keys are looked up.

#include "platform/profile/IniFile.h"

#include "support/CountingAllocator.h"
#include "support/Privilege.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

TEST(LoadingSettings, OneReadOnePassAndNoStoragePerLine) {
    testsupport::TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    std::string text = "[Orlix]\nX=2\nY=3\n";
    for (int i = 0; i < 100'000; ++i) {
        text += "Filler" + std::to_string(i) + "=0\n";
    }
    text += "[Stars]\nAmount=700\n" + std::string(100'000, '\n') + "Rotation=2\n";
    testsupport::WriteText(path, text);
    // Keys early and late, in both sections, and one missing.
    std::array<platform::ProfileEntry, 5> entries{{{"Orlix", "X", {}},
                                                   {"Orlix", "Y", {}},
                                                   {"Orlix", "Z", {}},
                                                   {"Stars", "Amount", {}},
                                                   {"Stars", "Rotation", {}}}};
    const platform::IniFile ini(path);

    const std::uint64_t before = testsupport::Allocations.load();
    ini.ReadValues(entries);
    const std::uint64_t allocations = testsupport::Allocations.load() - before;

    // The file's text and the lookup's state: a read per key, or a record per line, is more.
    EXPECT_LE(allocations, 3u);
    EXPECT_EQ(entries[0].value, "2");
    EXPECT_EQ(entries[1].value, "3");
    EXPECT_EQ(entries[2].value, std::nullopt);
    EXPECT_EQ(entries[3].value, "700");
    EXPECT_EQ(entries[4].value, "2");
}

} // namespace
