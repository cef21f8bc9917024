// The settings file in the encodings Windows writes: UTF-16 in either byte order and UTF-8,
// each with its byte-order mark. Values read as in an 8-bit file; a write changes only the one
// value and keeps every other byte, the mark and the encoding. The cases' texts are written
// as UTF-16 and put into each encoding here, by a coder of the tests' own.

#include "support/Privilege.h"

#include "platform/profile/IniFile.h"
#include "support/ProfileKeys.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>

namespace {

using testsupport::ReadText;
using testsupport::TempFolder;
using testsupport::WriteText;

enum class Encoding { Utf16Le, Utf16Be, Utf8 };

const Encoding kEncodings[] = {Encoding::Utf16Le, Encoding::Utf16Be, Encoding::Utf8};

std::string EncodingName(Encoding encoding) {
    return encoding == Encoding::Utf16Le   ? "Utf16Le"
           : encoding == Encoding::Utf16Be ? "Utf16Be"
                                           : "Utf8";
}

void PrintTo(Encoding encoding, std::ostream* os) {
    *os << EncodingName(encoding);
}

void PutUtf8(char32_t point, std::string& out) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// Well-formed UTF-16 as UTF-8.
std::string Utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t point = text[i];
        if (point >= 0xD800 && point < 0xDC00) {
            point = 0x10000 + ((point - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        PutUtf8(point, out);
    }
    return out;
}

// The file's bytes: the mark, then the text.
std::string Encoded(Encoding encoding, std::u16string_view text) {
    if (encoding == Encoding::Utf8) {
        return "\xEF\xBB\xBF" + Utf8(text);
    }
    const bool big = encoding == Encoding::Utf16Be;
    std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += big ? high : low;
        out += big ? low : high;
    }
    return out;
}

// The line end of a file that has none: the system's.
const std::u16string kEol = platform::kNewLineEnd == "\r\n" ? u"\r\n" : u"\n";

// Foreign units whose bytes, read one by one, would look like the file's structure: U+0A0D is
// CR LF (or LF CR), U+3D58 is "X=", U+5D5B is "[]" in one byte order or the other.
const std::u16string kTricky = u"\u0A0D\u3D58\u5D5B\u0D0A";

// ---- reading -------------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    std::u16string text;
    const char* section;
    const char* key;
    std::optional<std::string> expected; // UTF-8
};

const ReadCase kReadCases[] = {
    {"Plain", u"[Orlix]\r\nX=5\r\n", "Orlix", "X", "5"},
    {"CaseAndBlanks", u"  [ oRLIX ]  \r\n\t x \t=  7 \r\n", "Orlix", "X", "7"},
    {"LfAndCrAlone", u"[Stars]\rAmount=5\r[Orlix]\nX=1\nY=6", "Orlix", "Y", "6"},
    {"FirstSectionAndKeyWin", u"[Orlix]\r\nX=1\r\nX=2\r\n[orlix]\r\nX=3\r\n", "Orlix", "X", "1"},
    {"OtherSectionsKey", u"[Stars]\r\nX=1\r\n[Orlix]\r\nY=2\r\n", "Orlix", "X", std::nullopt},
    {"CommentIsNoKey", u"[Orlix]\r\n;X=1\r\n", "Orlix", "X", std::nullopt},
    {"TrickyUnitsAreText", u"[Orlix]\r\n" + kTricky + u"X=1\r\nX=2" + kTricky + u"\r\n", "Orlix",
     "X", "2" + Utf8(kTricky)},
    {"NonAsciiValue", u"[Orlix]\r\nName=caf\u00E9 \u2603 \U0001F600\r\n", "Orlix", "Name",
     "caf\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x98\x80"},
    {"NonAsciiNames", u"[St\u00E9rne]\r\n\u00C4=3\r\n", "St\xC3\xA9rne", "\xC3\x84", "3"},
    {"LongValueCut", u"[Orlix]\r\nX=" + std::u16string(300, u'7') + u"\r\n", "Orlix", "X",
     std::string(255, '7')},
    {"MarkAlone", u"", "Orlix", "X", std::nullopt},
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadEncoded : public ::testing::TestWithParam<std::tuple<Encoding, ReadCase>> {};

TEST_P(ReadEncoded, GivesTheValueAsUtf8) {
    const auto& [encoding, c] = GetParam();
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, Encoded(encoding, c.text));
    EXPECT_EQ(testsupport::ReadKey(path, c.section, c.key), c.expected);
    platform::ProfileEntry entries[] = {{c.section, c.key, {}}, {"Orlix", "Nothing", {}}};
    platform::IniFile(path).ReadValues(entries);
    EXPECT_EQ(entries[0].value, c.expected);
    EXPECT_EQ(entries[1].value, std::nullopt);
}

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<std::tuple<Encoding, Case>>& info) {
    return EncodingName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadEncoded,
                         ::testing::Combine(::testing::ValuesIn(kEncodings),
                                            ::testing::ValuesIn(kReadCases)),
                         CaseName<ReadCase>);

// ---- writing -------------------------------------------------------------------------------

struct WriteCase {
    const char* name;
    std::u16string before;
    const char* section;
    const char* key;
    const char* value; // UTF-8
    std::u16string after;
};

const std::u16string kForeign = u"; caf\u00E9 \u2603 \U0001F600 " + kTricky + u"\r\n";

const WriteCase kWriteCases[] = {
    {"ReplaceKeepsForeignLines",
     kForeign + u"[Other]\r\nX = 3\t\r\n\r\n[Orlix]\r\n x = 1  \r\n\u2603=snow\r\n" + kTricky,
     "Orlix", "X", "-7",
     kForeign + u"[Other]\r\nX = 3\t\r\n\r\n[Orlix]\r\n x = -7  \r\n\u2603=snow\r\n" + kTricky},
    {"AddKeyToItsSection", u"[Orlix]\r\nX=1\r\n\r\n[Stars]\r\nAmount=5\r\n", "Orlix", "Y", "2",
     u"[Orlix]\r\nX=1\r\nY=2\r\n\r\n[Stars]\r\nAmount=5\r\n"},
    {"AddKeyAtEndWithoutLineEnd", u"[Orlix]\r\nX=1", "Orlix", "Y", "2",
     u"[Orlix]\r\nX=1\r\nY=2\r\n"},
    {"AddSectionInCrlf", kForeign + u"[Orlix]\r\nX=1\r\n", "Stars", "Amount", "500",
     kForeign + u"[Orlix]\r\nX=1\r\n\r\n[Stars]\r\nAmount=500\r\n"},
    {"AddSectionInLf", u"[Orlix]\nX=1\n", "Stars", "Amount", "500",
     u"[Orlix]\nX=1\n\n[Stars]\nAmount=500\n"},
    {"AddSectionInCarriageReturns", u"[Orlix]\rX=1", "Stars", "Fixed", "0",
     u"[Orlix]\rX=1\r\r[Stars]\rFixed=0\r"},
    {"MarkAloneTakesTheSystemsLineEnd", u"", "Orlix", "X", "1", u"[Orlix]" + kEol + u"X=1" + kEol},
    {"NonAsciiValueAndNames", u"[Orlix]\r\n", "St\xC3\xA9rne", "\xC3\x84", "\xE2\x98\x83",
     u"[Orlix]\r\n\r\n[St\u00E9rne]\r\n\u00C4=\u2603\r\n"},
    {"SameValueChangesNothing", u"[orlix]\n x=1 ", "Orlix", "X", "1", u"[orlix]\n x=1 "},
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteEncoded : public ::testing::TestWithParam<std::tuple<Encoding, WriteCase>> {};

TEST_P(WriteEncoded, KeepsTheEncodingAndEveryOtherByte) {
    const auto& [encoding, c] = GetParam();
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, Encoded(encoding, c.before));
    ASSERT_TRUE(testsupport::WriteKey(path, c.section, c.key, c.value));
    EXPECT_EQ(ReadText(path), Encoded(encoding, c.after));
    EXPECT_EQ(testsupport::ReadKey(path, c.section, c.key), c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteEncoded,
                         ::testing::Combine(::testing::ValuesIn(kEncodings),
                                            ::testing::ValuesIn(kWriteCases)),
                         CaseName<WriteCase>);

// The dialog's save: all nine values with one replace, in the file's encoding.
TEST(WriteEncodedFile, ASaveOfManyValuesKeepsTheEncoding) {
    for (const Encoding encoding : kEncodings) {
        TempFolder folder;
        const std::string path = folder.File("ORLIXSS.INI");
        WriteText(path, Encoded(encoding, kForeign + u"[Stars]\r\nAmount=0x20\r\n"));
        platform::IniFile ini(path);
        const platform::ProfileSetting settings[] = {
            {"Stars", "Amount", "700"}, {"Stars", "Fixed", "1"}, {"Orlix", "X", "-3"}};
        ini.WriteValues(settings);
        EXPECT_EQ(ReadText(path),
                  Encoded(encoding, kForeign + u"[Stars]\r\nAmount=700\r\nFixed=1\r\n\r\n"
                                               u"[Orlix]\r\nX=-3\r\n"))
            << EncodingName(encoding);
    }
}

// Bytes that are no UTF-8 cannot be stored in a file with a mark: nothing of another encoding
// is ever put into it. An 8-bit file takes them as they are.
TEST(WriteEncodedFile, RefusesWhatIsNoUtf8AndLeavesTheFile) {
    for (const Encoding encoding : kEncodings) {
        TempFolder folder;
        const std::string path = folder.File("ORLIXSS.INI");
        const std::string before = Encoded(encoding, u"[Orlix]\r\nX=1\r\n");
        WriteText(path, before);
        EXPECT_FALSE(testsupport::WriteKey(path, "Orlix", "X", "\xE9"));
        EXPECT_FALSE(testsupport::WriteKey(path, "Orlix", "\xFF", "1"));
        EXPECT_FALSE(testsupport::WriteKey(path, "\xC0\xAF", "X", "1"));
        const platform::ProfileSetting batch[] = {{"Orlix", "X", "2"},
                                                  {"Orlix", "Y", "\xED\xA0\x80"}};
        EXPECT_FALSE(platform::WriteProfileStrings(path, batch));
        EXPECT_EQ(ReadText(path), before) << EncodingName(encoding);
    }
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, "[Orlix]\r\nX=1\r\n");
    ASSERT_TRUE(testsupport::WriteKey(path, "Orlix", "X", "\xE9"));
    EXPECT_EQ(ReadText(path), "[Orlix]\r\nX=\xE9\r\n");
}

// ---- UTF-16 alone ----------------------------------------------------------------------------

class Utf16File : public ::testing::TestWithParam<Encoding> {};

// The cut at 255 units can split a surrogate pair: the half left reads as U+FFFD.
TEST_P(Utf16File, AValueCutInsideAPairEndsInTheReplacementCharacter) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, Encoded(GetParam(),
                            u"[Orlix]\r\nX=" + std::u16string(254, u'a') + u"\U0001F600\r\n"));
    EXPECT_EQ(testsupport::ReadKey(path, "Orlix", "X"), std::string(254, 'a') + "\xEF\xBF\xBD");
}

// An odd last byte is no unit: it is not read, and it stays the file's last byte.
TEST_P(Utf16File, AnOddLastByteStaysLast) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, Encoded(GetParam(), u"[Orlix]\r\nX=1") + "Z");
    EXPECT_EQ(testsupport::ReadKey(path, "Orlix", "X"), "1");
    ASSERT_TRUE(testsupport::WriteKey(path, "Stars", "Amount", "500"));
    EXPECT_EQ(ReadText(path),
              Encoded(GetParam(), u"[Orlix]\r\nX=1\r\n\r\n[Stars]\r\nAmount=500\r\n") + "Z");
}

// The 4 MiB limit counts the file's bytes, not its units.
TEST_P(Utf16File, TheSizeLimitCountsBytes) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    const std::u16string head = u"[Orlix]\r\nX=1\r\n";
    // The mark and the text up to the CR fill the limit, so the line with Y crosses it.
    const std::size_t units = platform::kProfileSizeLimit / 2 - 1;
    const std::u16string padded = head + std::u16string(units - head.size() - 1, u';') + u"\r";
    WriteText(path, Encoded(GetParam(), padded + u"\nY=5\r\n"));
    EXPECT_EQ(testsupport::ReadKey(path, "Orlix", "X"), "1");
    EXPECT_EQ(testsupport::ReadKey(path, "Orlix", "Y"), std::nullopt);
    EXPECT_FALSE(testsupport::WriteKey(path, "Orlix", "X", "2"));

    // 196 bytes within the limit: 99 units more pass it, though not in units; 89 do not.
    const std::string within = Encoded(GetParam(), padded.substr(0, units - 100) + u"\r\n");
    WriteText(path, within);
    EXPECT_FALSE(testsupport::WriteKey(path, "Orlix", "X", std::string(100, '9')));
    EXPECT_EQ(ReadText(path), within);
    EXPECT_TRUE(testsupport::WriteKey(path, "Orlix", "X", std::string(90, '9')));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, Utf16File,
                         ::testing::Values(Encoding::Utf16Le, Encoding::Utf16Be),
                         [](const auto& info) { return EncodingName(info.param); });

} // namespace
