// What a write stores reads back under the same names: the writer drops the blanks around
// section and key names, so the reader must too.

#include "platform/profile/IniFile.h"
#include "support/ProfileKeys.h"

#include "support/Privilege.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using testsupport::ReadText;
using testsupport::TempFolder;
using testsupport::WriteText;

struct RoundTripCase {
    const char* name;
    std::string before; // the file before the write
    const char* section;
    const char* key;
    std::string after; // the file after it
};

// A new file's line end: the system's.
const std::string kEol(platform::kNewLineEnd);

const RoundTripCase kRoundTripCases[] = {
    {"BlanksAroundNewNames", "", " Stars ", " Amount ", "[Stars]" + kEol + "Amount=300" + kEol},
    {"TabsAroundNewNames", "", "\tOrlix", "X\t", "[Orlix]" + kEol + "X=300" + kEol},
    {"BlanksAroundExistingNames", "[Stars]\nAmount=500\n", "  Stars", "Amount  ",
     "[Stars]\nAmount=300\n"},
    {"BlanksInBothFileAndCall", "[ Stars ]\n Amount = 500\n", " stars ", " amount ",
     "[ Stars ]\n Amount = 300\n"},
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, WrittenValueReadsBackUnderTheSameNames) {
    const RoundTripCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    if (!c.before.empty()) {
        WriteText(path, c.before);
    }
    platform::IniFile ini(path);
    const platform::ProfileSetting setting[] = {{c.section, c.key, "300"}};
    ini.WriteValues(setting);
    EXPECT_EQ(ReadText(path), c.after);
    EXPECT_EQ(testsupport::ReadKey(path, c.section, c.key), "300");
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTrip, ::testing::ValuesIn(kRoundTripCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
