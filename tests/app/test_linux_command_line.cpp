// The command line of a Linux saver beside the old "/S": which run it asks for, the window a
// daemon hands over, and the settings it overrides; and XScreenSaver's settings page, whose
// command lines must run what the page shows.

#include "app/LinuxCommandLine.h"
#include "display/Main.h"
#include "options/Conf.h"
#include "platform/forms/Application.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the parser by itself, then its result applied to the settings dialog, then the
// XScreenSaver page whose command lines go through both. ParseCommandLine turns arguments and the
// daemon's variable into a request, a run mode, a window, overrides, warnings and perhaps an
// error; ApplyOverrides puts the overrides into the controls of the dialog. Most checks are tables
// of cases. The tests with a dialog share the global options::Config and the settings file path,
// so they load the file again before applying overrides and reset the path when they finish.
struct ModeCase {
    const char* Name;
    std::vector<std::string> Arguments;
    const char* ScreenSaverWindow;
    app::Request Asked;
    app::Mode RunMode;
    std::optional<std::string> Window;
};

class CommandLineModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CommandLineModes, AsksForTheRunTheDaemonsAndUsersMean) {
    const ModeCase& c = GetParam();
    // The variable is handed in as an argument, not read from the environment, so a case does not
    // depend on the session the test runs in.
    const app::CommandLine line = app::ParseCommandLine(c.Arguments, c.ScreenSaverWindow);
    EXPECT_EQ(line.Asked, c.Asked);
    // Help and version end without a run, so the mode and window in their rows are not compared.
    if (c.Asked == app::Request::Run) {
        EXPECT_EQ(line.RunMode, c.RunMode);
        EXPECT_EQ(line.Window, c.Window);
    }
}

using app::Mode;
using app::Request;
// The window is compared as text, exactly as it was typed: "77" and "0x400E22" are not converted.
// No window and an empty one differ: --root alone gives none, while --window-id without a value
// gives an empty string. The variable turns /S into a hosted run but leaves the dialog a dialog,
// and an empty variable counts as none.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineModes,
    ::testing::Values(
        ModeCase{"Empty", {}, nullptr, Request::Run, Mode::Options, std::nullopt},
        ModeCase{"Saver", {"/s", "more"}, nullptr, Request::Run, Mode::Saver, std::nullopt},
        ModeCase{"OtherFirstArgument", {"/C"}, nullptr, Request::Run, Mode::Options, std::nullopt},
        ModeCase{"Help", {"--help"}, nullptr, Request::Help, Mode::Options, std::nullopt},
        ModeCase{"Version", {"--version"}, "0x1", Request::Version, Mode::Options, std::nullopt},
        ModeCase{"RootAlone", {"--root"}, nullptr, Request::Run, Mode::Hosted, std::nullopt},
        ModeCase{"RootFromVariable", {"-root"}, "4194307", Request::Run, Mode::Hosted, "4194307"},
        ModeCase{"WindowIdBeatsVariable",
                 {"--root", "--window-id", "0x400E22"},
                 "0x1",
                 Request::Run,
                 Mode::Hosted,
                 "0x400E22"},
        ModeCase{
            "OneDashWindowId", {"-window-id", "77"}, nullptr, Request::Run, Mode::Hosted, "77"},
        ModeCase{"WindowIdWithoutValue", {"--window-id"}, nullptr, Request::Run, Mode::Hosted, ""},
        ModeCase{"SaverInADaemon", {"/S"}, "0x1e00003", Request::Run, Mode::Hosted, "0x1e00003"},
        ModeCase{"DialogStaysADialog", {}, "0x1e00003", Request::Run, Mode::Options, std::nullopt},
        ModeCase{"EmptyVariableIsNone", {"/S"}, "", Request::Run, Mode::Saver, std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

// A form of the command line as the usage shows it, and arguments that use it.
struct UsageForm {
    // The text looked for in the usage, with a placeholder such as "N" where the arguments hold a
    // real value.
    std::string Form;
    std::vector<std::string> Arguments;
};

// Every form the parser takes: the runs, then each option of a hosted run with two dashes and
// with one.
std::vector<UsageForm> ParsedForms() {
    std::vector<UsageForm> forms{{"/S", {"/S"}},
                                 {"/s", {"/s"}},
                                 {"--root", {"--root"}},
                                 {"-root", {"-root"}},
                                 {"--window-id ID", {"--window-id", "7"}},
                                 {"-window-id ID", {"-window-id", "7"}},
                                 {"--help", {"--help"}},
                                 {"-help", {"-help"}},
                                 {"--version", {"--version"}},
                                 {"-version", {"-version"}}};
    // A null value marks an option that takes none; otherwise it is the word the usage shows for
    // it. A new hosted option needs its row here, or the usage test will not look for it.
    const std::pair<const char*, const char*> options[]{{"factory-settings", nullptr},
                                                        {"x-speed", "N"},
                                                        {"y-speed", "N"},
                                                        {"z-speed", "N"},
                                                        {"stars", "N"},
                                                        {"star-field", nullptr},
                                                        {"no-stars", nullptr},
                                                        {"star-speed", "N"},
                                                        {"fixed", nullptr},
                                                        {"backwards", nullptr},
                                                        {"rotation", "WAY"}};
    for (const auto& [name, value] : options) {
        for (const std::string dashes : {"--", "-"}) {
            // --root goes first because options are read only in a hosted run. With both spellings
            // the eleven options give 22 forms, after the ten listed above.
            UsageForm form{dashes + name, {"--root", dashes + name}};
            if (value != nullptr) {
                form.Form += std::string(" ") + value;
                // The value has to be one the option accepts, since a refused value leaves a
                // warning and the test allows none.
                form.Arguments.push_back(std::string(value) == "WAY" ? "left" : "3");
            }
            forms.push_back(form);
        }
    }
    return forms;
}

TEST(CommandLineUsage, ShowsEveryFormTheParserTakes) {
    const std::string usage = app::UsageText();
    for (const UsageForm& form : ParsedForms()) {
        const app::CommandLine line = app::ParseCommandLine(form.Arguments, nullptr);
        // The form is taken: it asks for something other than the dialog, without a warning.
        EXPECT_TRUE(line.Asked != app::Request::Run || line.RunMode != app::Mode::Options)
            << form.Form;
        EXPECT_TRUE(line.Warnings.empty()) << form.Form;
        // Shown as a form of its own, not inside another ("-root" in "--root").
        bool shown = false;
        // The blank in front keeps "-root" from matching inside "--root", where a dash precedes
        // it. After a hit that does not count, the search goes on one character further.
        for (std::size_t at = usage.find(" " + form.Form); at != std::string::npos && !shown;
             at = usage.find(" " + form.Form, at + 1)) {
            // The form must end where it was found, so one that is only the start of a longer word
            // is passed over. A hit at the very end of the text reads the string's terminating
            // null, which is none of the three and does not count.
            const char next = usage[at + 1 + form.Form.size()];
            shown = next == ',' || next == ' ' || next == '\n';
        }
        EXPECT_TRUE(shown) << form.Form << " is missing from:\n" << usage;
    }
}

TEST(CommandLineUsage, StartsEveryDescriptionAtOneColumnWithinEightyColumns) {
    std::istringstream lines(app::UsageText());
    std::optional<std::size_t> column;
    int rows = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
        // True for a line that does not begin with two blanks. The length limit above applies to
        // such lines too.
        if (line.rfind("  ", 0) != 0) {
            continue; // a heading or a note
        }
        // The forms end at the first double blank; a continued description has none.
        const std::size_t description = line.find_first_not_of(' ', line.find("  ", 2));
        ASSERT_NE(description, std::string::npos) << line;
        // The first row sets the column, and the later ones are held against it.
        column = column.value_or(description);
        EXPECT_EQ(description, *column) << line;
        ++rows;
    }
    // Without this a usage text that had lost its indented rows would pass, as the loop would have
    // compared nothing.
    EXPECT_GT(rows, 10);
}

TEST(CommandLineOverrides, ReadEachOptionAndLetTheLastWin) {
    const app::CommandLine line = app::ParseCommandLine(
        {"--root", "--x-speed", "-3", "--y-speed", "12", "-z-speed", "0", "--stars", "700",
         "--no-stars", "--star-speed", "4", "--fixed", "--backwards", "--rotation", "left"},
        nullptr);
    const app::Overrides& o = line.Settings;
    // A value may begin with a dash: "-3" is the speed here, not another option.
    EXPECT_EQ(o.XSpeed, -3);
    EXPECT_EQ(o.YSpeed, 12); // clamped by the bar, as the file's values are
    EXPECT_EQ(o.ZSpeed, 0);
    // --no-stars comes later and switches the stars off, but the amount given before it is kept.
    EXPECT_EQ(o.StarAmount, 700);
    EXPECT_EQ(o.StarsEnabled, false);
    EXPECT_EQ(o.StarSpeed, 4);
    EXPECT_EQ(o.Fixed, true);
    EXPECT_EQ(o.Backwards, true);
    // The rotation is held as a number: "left" is 1 in the order none, left, right.
    EXPECT_EQ(o.Rotation, 1);
    EXPECT_TRUE(line.Warnings.empty());
}

TEST(CommandLineOverrides, LeaveTheFileAloneWhereAbsentOrNotUnderstood) {
    // Four things are not understood here: "fast", "up", " 5" with its leading blank, and the
    // unknown option. Each gives one warning, and the run stays a hosted one.
    const app::CommandLine line = app::ParseCommandLine(
        {"--root", "--x-speed", "fast", "--rotation", "up", "--stars", " 5", "--bogus"}, nullptr);
    const app::Overrides& o = line.Settings;
    // An empty optional means that the option changes nothing, which is different from setting 0
    // or false.
    EXPECT_FALSE(o.XSpeed);
    EXPECT_FALSE(o.Rotation);
    EXPECT_FALSE(o.StarAmount);
    // --stars with a good value also switches the stars on; a refused value must not do even that.
    EXPECT_FALSE(o.StarsEnabled);
    EXPECT_FALSE(o.YSpeed);
    EXPECT_FALSE(o.Fixed);
    EXPECT_EQ(line.Warnings.size(), 4u);
    // The old command line takes no options: only its first argument counts.
    EXPECT_FALSE(app::ParseCommandLine({"/S", "--x-speed", "5"}, nullptr).Settings.XSpeed);
}

// An option whose value is missing at the end of the line: one line that names the option
// and what it takes, without an empty value to quote. Without a window there is nothing to draw
// into: that line ends the run.
struct MissingValueCase {
    const char* Option;
    const char* Line;
    // True when the line arrives as the error that ends the run, false when it is only a warning
    // and the run goes on.
    bool Ends;
};

class CommandLineMissingValue : public ::testing::TestWithParam<MissingValueCase> {};

TEST_P(CommandLineMissingValue, IsOneLineNamingWhatTheOptionTakes) {
    const MissingValueCase& c = GetParam();
    const app::CommandLine line = app::ParseCommandLine({"--root", c.Option}, nullptr);
    // Warnings and the error are put into one list, so a message given twice, once in each place,
    // is caught by the count. The check of Error below tells which kind it was.
    std::vector<std::string> lines = line.Warnings;
    if (line.Error) {
        lines.push_back(*line.Error);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front(), c.Line);
    EXPECT_EQ(line.Error.has_value(), c.Ends);
    // A missing value does not change the kind of run, not even when the error will end it.
    EXPECT_EQ(line.RunMode, app::Mode::Hosted);
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineMissingValue,
    ::testing::Values(MissingValueCase{"--window-id", "--window-id needs a window", true},
                      MissingValueCase{"-window-id", "-window-id needs a window", true},
                      MissingValueCase{"--x-speed", "--x-speed needs a whole number", false},
                      MissingValueCase{"--y-speed", "--y-speed needs a whole number", false},
                      MissingValueCase{"-z-speed", "-z-speed needs a whole number", false},
                      MissingValueCase{"--stars", "--stars needs a whole number", false},
                      MissingValueCase{"--star-speed", "--star-speed needs a whole number", false},
                      MissingValueCase{"--rotation", "--rotation takes none, left or right",
                                       false}),
    [](const auto& info) {
        std::string name;
        // Dashes are dropped because gtest does not take them in names: "--x-speed" becomes
        // "xspeed".
        for (const char* c = info.param.Option; *c != '\0'; ++c) {
            name += *c == '-' ? "" : std::string(1, *c);
        }
        // Without the suffix "--window-id" and "-window-id" would both be called "windowid", and
        // gtest refuses two tests of one name. The second character tells the spellings apart.
        return name + (info.param.Option[1] == '-' ? "" : "OneDash");
    });

struct FactoryCase {
    const char* Name;
    std::vector<std::string> Arguments;
    bool Factory;
    // No value expects the command line to leave the star switch alone; false expects it to switch
    // the stars off.
    std::optional<bool> StarsEnabled;
    std::optional<int> StarAmount;
};

class CommandLineFactory : public ::testing::TestWithParam<FactoryCase> {};

TEST_P(CommandLineFactory, ReadsFactorySettingsAndTheStarSwitchesAnywhere) {
    const FactoryCase& c = GetParam();
    const app::CommandLine line = app::ParseCommandLine(c.Arguments, nullptr);
    EXPECT_EQ(line.Settings.FactorySettings, c.Factory);
    EXPECT_EQ(line.Settings.StarsEnabled, c.StarsEnabled);
    EXPECT_EQ(line.Settings.StarAmount, c.StarAmount);
    EXPECT_TRUE(line.Warnings.empty());
}

// In OneDashLast the factory option comes after --stars 700, and yet both the amount and the
// switch survive, so it does not wipe what was given before it. Of --star-field and --no-stars the
// later one wins, and neither touches the amount.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineFactory,
    ::testing::Values(
        FactoryCase{"Alone", {"--root", "--factory-settings"}, true, std::nullopt, std::nullopt},
        FactoryCase{
            "OneDashLast", {"-root", "--stars", "700", "-factory-settings"}, true, true, 700},
        FactoryCase{"StarFieldWinsLast",
                    {"--root", "--stars", "700", "--no-stars", "--star-field"},
                    false,
                    true,
                    700},
        FactoryCase{"NoStarsWinsLast",
                    {"--root", "--factory-settings", "--star-field", "--no-stars"},
                    true,
                    false,
                    std::nullopt},
        // The old command line takes no options.
        FactoryCase{"NotHosted", {"/S", "--factory-settings"}, false, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace

namespace options {
// It has to stand in the namespace of SettingRow, where gtest's lookup by argument type finds it.
void PrintTo(const SettingRow& row, std::ostream* os) {
    *os << row.Section << "/" << row.Key;
}
} // namespace options

namespace {

// Each setting's factory value is the same however it is reached: loading without a settings
// file, the Default button, and a hosted run's --factory-settings over a file that holds every
// setting away from it.
class FactoryValue : public ::testing::TestWithParam<options::SettingRow> {};

TEST_P(FactoryValue, IsWhatLoadingNothingDefaultAndFactorySettingsGive) {
    const options::SettingRow& row = GetParam();
    // Gives a value that is sure to differ from the default as long as the range holds more than
    // one: the maximum, or the minimum when the default is the maximum already. A switch that is 0
    // by default gives 1, and one that is 1 gives 0.
    const auto away = [](const options::SettingRow& r) {
        return r.Default == r.Maximum ? r.Minimum : r.Maximum;
    };
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("ORLIXSS.INI")).toStdString();
    // The folder is new and the file does not exist yet, so the first LoadConfig finds nothing to
    // read.
    options::SetSettingsFilePath(path);
    QApplication::setQuitOnLastWindowClosed(false);
    // The dialog is global and is kept from one case to the next, so it may still hold an earlier
    // case's values. LoadConfig must replace them before anything is compared.
    if (options::Config == nullptr) {
        platform::CreateForm(options::Config);
    }
    options::TConfig& config = *options::Config;
    config.LoadConfig();
    EXPECT_EQ(config.ControlValue(row.Holder), row.Default) << "loaded without a file";

    std::string text;
    std::string section;
    for (const options::SettingRow& r : options::kSettings) {
        // A heading is written whenever the section changes, so the rows of one section are
        // expected to stand together in the table.
        if (r.Section != section) {
            section = r.Section;
            text += "[" + section + "]\n";
        }
        text += std::string(r.Key) + "=" + std::to_string(away(r)) + "\n";
    }
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
    // Closed before loading, so that the buffered text is in the file when LoadConfig reads it.
    file.close();

    config.LoadConfig();
    // Fatal, because the check after the button would prove nothing if the control already stood
    // at its default.
    ASSERT_EQ(config.ControlValue(row.Holder), away(row)) << "loaded from\n" << text;
    config.DefaultBtn->Click();
    EXPECT_EQ(config.ControlValue(row.Holder), row.Default) << "Default";

    // The button has just moved the controls to their defaults, so the file is loaded again to
    // take them away once more. The check that follows also shows that the button left this
    // setting's line in the file as it was.
    config.LoadConfig();
    ASSERT_EQ(config.ControlValue(row.Holder), away(row)) << "loaded again";
    // The parsed overrides go straight into the controls of the dialog, which is where the result
    // is read.
    app::ApplyOverrides(app::ParseCommandLine({"--root", "--factory-settings"}, nullptr).Settings);
    EXPECT_EQ(config.ControlValue(row.Holder), row.Default) << "--factory-settings";
    // The temporary folder disappears with this test, so the path must not stay set for the next
    // one.
    options::SetSettingsFilePath({});
}

// The table itself supplies the cases, so a new setting is tested without a change here. Its key
// becomes the test's name and must be unique and made of characters gtest accepts.
INSTANTIATE_TEST_SUITE_P(EachSetting, FactoryValue, ::testing::ValuesIn(options::kSettings),
                         [](const auto& info) { return std::string(info.param.Key); });

// The controls of XScreenSaver's settings page as packaging/linux/orlixss.xml declares them, and
// the command line the page writes for a state of them: the command's arguments, then each slider
// away from its default, each box's argument for its state and each menu entry's.
class XScreenSaverPage {
public:
    struct Control {
        QString Kind; // command, number, boolean or select
        QString Id;
        QString Arg; // command, number ("%" stands for the value)
        // Read from the file for a slider, worked out after parsing for a box or a menu. A box
        // holds 0 or 1, a menu the index of an entry.
        int Default = 0;
        int Low = 0;
        int High = 0;
        QString Set; // boolean
        QString Unset;
        std::vector<QString> Options; // select: each entry's arguments
        QString Label;                // number, boolean
        QString LowLabel;             // number
        QString HighLabel;
    };

    // Reads the page in one pass and then works out the defaults the file does not state. A file
    // that cannot be opened leaves Valid false and Error empty. An attribute an element does not
    // have gives an empty string or 0, so the kinds can share one structure.
    explicit XScreenSaverPage(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            const QXmlStreamAttributes a = xml.attributes();
            const QString kind = xml.name().toString();
            if (kind == QLatin1String("command") || kind == QLatin1String("number") ||
                kind == QLatin1String("boolean") || kind == QLatin1String("select")) {
                // The values are matched to the fields by position, so a field added to Control or
                // moved there needs the same change here. A menu's entries are left empty for now.
                Controls.push_back({kind,
                                    a.value(QLatin1String("id")).toString(),
                                    a.value(QLatin1String("arg")).toString(),
                                    a.value(QLatin1String("default")).toInt(),
                                    a.value(QLatin1String("low")).toInt(),
                                    a.value(QLatin1String("high")).toInt(),
                                    a.value(QLatin1String("arg-set")).toString(),
                                    a.value(QLatin1String("arg-unset")).toString(),
                                    {},
                                    a.value(QLatin1String("_label")).toString(),
                                    a.value(QLatin1String("_low-label")).toString(),
                                    a.value(QLatin1String("_high-label")).toString()});
            } else if (kind == QLatin1String("option") && !Controls.empty()) {
                // Options stand inside their select, so in document order the last control read is
                // the one they belong to.
                Controls.back().Options.push_back(a.value(QLatin1String("arg-set")).toString());
            } else if (kind == QLatin1String("_description")) {
                // This reads on to the closing tag, so the loop continues behind the element.
                Description = xml.readElementText();
            }
        }
        Error = xml.hasError() ? xml.errorString().toStdString() : std::string();
        Valid = !xml.hasError();
        for (Control& c : Controls) {
            if (c.Kind == QLatin1String("boolean")) {
                c.Default = c.Set.isEmpty() ? 1 : 0; // on when on adds nothing
            } else if (c.Kind == QLatin1String("select")) {
                // Walks backwards so that the first entry without arguments wins: with empty
                // entries at 1 and 2 the default ends as 1. A menu in which every entry has
                // arguments keeps 0. Testing before the decrement lets the unsigned index stop at
                // 0.
                for (std::size_t i = c.Options.size(); i-- > 0;) {
                    c.Default = c.Options[i].isEmpty() ? static_cast<int>(i) : c.Default;
                }
            }
        }
    }

    using State = std::map<QString, int>; // id: slider value, box 0/1 or menu index

    State Defaults() const {
        State state;
        for (const Control& c : Controls) {
            // A command has nothing to choose and so no state; CommandLine counts on this and does
            // not look one up.
            if (c.Kind != QLatin1String("command")) {
                state[c.Id] = c.Default;
            }
        }
        return state;
    }

    // Every state but the default of each control by itself.
    std::vector<State> Changes() const {
        std::vector<State> changes;
        for (const Control& c : Controls) {
            std::vector<int> values;
            if (c.Kind == QLatin1String("number")) {
                // Both ends and the middle, rounded up for a positive sum: 1 to 10 gives 1, 10 and
                // 6. Whichever of them is the default is dropped further down.
                values = {c.Low, c.High, (c.Low + c.High + 1) / 2};
            } else if (c.Kind == QLatin1String("boolean")) {
                values = {1 - c.Default};
            } else if (c.Kind == QLatin1String("select")) {
                // All entries are listed, and the default among them is left out by the comparison
                // below.
                for (std::size_t i = 0; i < c.Options.size(); ++i) {
                    values.push_back(static_cast<int>(i));
                }
            }
            for (const int value : values) {
                if (value != c.Default) {
                    changes.push_back({{c.Id, value}});
                }
            }
        }
        return changes;
    }

    // Puts the arguments together in the order of the page's controls. The state must hold a value
    // for every control except the commands, since at() throws for a missing id.
    std::vector<std::string> CommandLine(const State& state) const {
        QString line;
        for (const Control& c : Controls) {
            const int value = c.Kind == QLatin1String("command") ? 0 : state.at(c.Id);
            if (c.Kind == QLatin1String("command")) {
                line += c.Arg;
            } else if (c.Kind == QLatin1String("number") && value != c.Default) {
                // A slider at its default adds nothing. Away from it the value takes the place of
                // the percent sign: "--x-speed %" with -3 becomes "--x-speed -3". Arg is copied
                // because replace would change it.
                line += QString(c.Arg).replace(QLatin1Char('%'), QString::number(value));
            } else if (c.Kind == QLatin1String("boolean")) {
                // A box always adds one of its two arguments, and the one for its default may be
                // empty.
                line += value != 0 ? c.Set : c.Unset;
            } else if (c.Kind == QLatin1String("select")) {
                line += c.Options.at(static_cast<std::size_t>(value));
            }
            // The blank keeps neighbouring arguments apart. Controls that add nothing leave only
            // extra blanks, which the split below swallows, so no empty argument reaches the
            // parser.
            line += QLatin1Char(' ');
        }
        std::vector<std::string> arguments;
        std::istringstream words(line.toStdString());
        for (std::string word; words >> word;) {
            arguments.push_back(word);
        }
        return arguments;
    }

    // Stays false until the file has been read to its end without an error, so tests check it
    // before they use the controls.
    bool Valid = false;
    std::string Error;
    std::vector<Control> Controls;
    QString Description;
};

// The setting each control of the page sets, by the control's id.
const std::map<QString, options::Control>& PageSettings() {
    using options::Control;
    // Built once on first use and kept, so the reference and the iterators callers take from it
    // stay valid.
    static const std::map<QString, Control> settings{
        {QStringLiteral("xspeed"), Control::XBar},
        {QStringLiteral("yspeed"), Control::YBar},
        {QStringLiteral("zspeed"), Control::ZBar},
        {QStringLiteral("stars"), Control::StarBar},
        {QStringLiteral("starspeed"), Control::SpeedBar},
        {QStringLiteral("starfield"), Control::StarBox},
        {QStringLiteral("backwards"), Control::BackBox},
        {QStringLiteral("fixed"), Control::FixedBox},
        {QStringLiteral("rotation"), Control::RotBox}};
    return settings;
}

// The setting the dialog's controls hold for a control of the page.
std::optional<int> Running(const QString& id) {
    // An id the map does not know gives no value, which compares unequal to any number and so
    // fails the caller's check. The dialog must already exist.
    const auto found = PageSettings().find(id);
    return found == PageSettings().end()
               ? std::nullopt
               : std::optional<int>(options::Config->ControlValue(found->second));
}

// The hosted option a slider's argument names ("--x-speed %"), or null.
const app::NumberOption* SliderOption(const QString& arg) {
    // Takes the first word and cuts off one dash: "--x-speed %" gives "-x-speed". The names in the
    // table are therefore matched with their single dash.
    const std::string name = arg.section(QLatin1Char(' '), 0, 0).toStdString().substr(1);
    for (const app::NumberOption& option : app::kNumberOptions) {
        if (name == option.Name) {
            return &option;
        }
    }
    return nullptr;
}

// The page is a shipped file, so it cannot read the settings table: each of its controls must
// set one setting, with that setting's range and factory value, through the hosted option that
// overrides it, and every setting must have its control.
TEST(XScreenSaverPage, EachControlHasTheRangeAndFactoryValueOfItsSetting) {
    const XScreenSaverPage page(QStringLiteral(ORLIXSS_SOURCE_DIR "/packaging/linux/orlixss.xml"));
    ASSERT_TRUE(page.Valid) << page.Error;
    // Counts how many controls of the page set each setting; it is compared with the whole table
    // after the loop.
    std::map<options::Control, int> seen;
    for (const XScreenSaverPage::Control& c : page.Controls) {
        if (c.Kind == QLatin1String("command")) {
            continue;
        }
        const std::string id = c.Id.toStdString();
        const auto found = PageSettings().find(c.Id);
        // Fatal, because the lines below use what was found.
        ASSERT_NE(found, PageSettings().end()) << id << " sets no setting";
        const options::SettingRow& row = options::SettingOf(found->second);
        ++seen[found->second];
        EXPECT_EQ(c.Default, row.Default) << id;
        if (c.Kind == QLatin1String("number")) {
            EXPECT_EQ(c.Low, row.Minimum) << id;
            EXPECT_EQ(c.High, row.Maximum) << id;
            // The labels at the ends of a slider must be the numbers themselves, so they cannot
            // fall behind when a range changes.
            EXPECT_EQ(c.LowLabel, QString::number(row.Minimum)) << id;
            EXPECT_EQ(c.HighLabel, QString::number(row.Maximum)) << id;
            const app::NumberOption* option = SliderOption(c.Arg);
            ASSERT_NE(option, nullptr) << id << ": " << c.Arg.toStdString();
            EXPECT_EQ(option->Holder, found->second) << id << ": " << c.Arg.toStdString();
        } else if (c.Kind == QLatin1String("select")) {
            // A menu needs one entry for each value: a setting from 0 to 2 needs three.
            EXPECT_EQ(static_cast<int>(c.Options.size()), row.Maximum - row.Minimum + 1) << id;
        } else {
            EXPECT_EQ(row.Maximum - row.Minimum, 1) << id << " is a box for a setting of more";
        }
    }
    for (const options::SettingRow& row : options::kSettings) {
        // A setting no control named reads as 0 here, so a value of exactly 1 rules out both a
        // missing control and a doubled one.
        EXPECT_EQ(seen[row.Holder], 1) << row.Section << "." << row.Key;
    }
    // The description gives the star amount's range in words.
    const options::SettingRow& amount = options::SettingOf(options::Control::StarBar);
    // A range from 1 to 9 would have to appear as "(1 to 9)".
    const QString range = QStringLiteral("(%1 to %2)").arg(amount.Minimum).arg(amount.Maximum);
    EXPECT_TRUE(page.Description.contains(range)) << range.toStdString();
}

// Whatever the settings file says, a run from the page's command line has the settings the
// page shows: alone or two at a time, each control at its default or away from it.
TEST(XScreenSaverPage, RunsWhatThePageShowsWhateverTheSettingsFileSays) {
    const XScreenSaverPage page(QStringLiteral(ORLIXSS_SOURCE_DIR "/packaging/linux/orlixss.xml"));
    ASSERT_TRUE(page.Valid) << page.Error;
    // Guards against a page read only in part: the nine settings and the command make at least ten
    // entries.
    ASSERT_GT(page.Controls.size(), 9u);
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("ORLIXSS.INI"));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Every setting gets a value in the file, so that one the page's command line does not
    // override can show up as a difference.
    file.write("[Orlix]\nX=-7\nY=8\nZ=-9\n[Stars]\nStarSpeed=6\nAmount=650\nEnabled=1\n"
               "Fixed=1\nBackwards=1\nRotation=2\n");
    file.close();
    options::SetSettingsFilePath(settings.toStdString());
    QApplication::setQuitOnLastWindowClosed(false);
    // Creates the dialog that LoadConfig, ApplyOverrides and Running work on below.
    app::CreateForms(app::Mode::Hosted);

    std::vector<XScreenSaverPage::State> states{page.Defaults()};
    const std::vector<XScreenSaverPage::State> changes = page.Changes();
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Starting at i includes each change paired with itself, which gives the states with a
        // single change. Together with the defaults, four changes give 1 + 10 states.
        for (std::size_t j = i; j < changes.size(); ++j) {
            XScreenSaverPage::State state = page.Defaults();
            // Each change holds just one control, so its first entry is all of it. The key is
            // already there with its default, which a plain insert would leave in place.
            state.insert_or_assign(changes[i].begin()->first, changes[i].begin()->second);
            // Two values of the same control cannot hold at once, so for such a pair only the
            // first is used.
            if (changes[j].begin()->first != changes[i].begin()->first) {
                state.insert_or_assign(changes[j].begin()->first, changes[j].begin()->second);
            }
            states.push_back(state);
        }
    }
    for (const XScreenSaverPage::State& state : states) {
        const std::vector<std::string> arguments = page.CommandLine(state);
        std::string shown;
        for (const std::string& argument : arguments) {
            shown += " " + argument;
        }
        // The last round's overrides are still in the controls. Loading first puts the file's
        // values back, as at the start of a real run, and only then are the new overrides applied.
        options::Config->LoadConfig();
        const app::CommandLine line = app::ParseCommandLine(arguments, nullptr);
        ASSERT_EQ(line.RunMode, app::Mode::Hosted) << shown;
        EXPECT_TRUE(line.Warnings.empty()) << shown;
        app::ApplyOverrides(line.Settings);
        // All controls are compared, not just the changed ones, so an option that disturbs another
        // setting is noticed too.
        for (const auto& [id, value] : state) {
            EXPECT_EQ(Running(id), value) << id.toStdString() << " for" << shown;
        }
        if (::testing::Test::HasFailure()) {
            break; // the first command line that runs otherwise tells enough
        }
    }
    // The path leads into the temporary folder, which goes away with this test.
    options::SetSettingsFilePath({});
}

// Each control's label says what it sets: the star sliders name the stars, and no label is
// the end of another ("Speed" beside "X Speed").
TEST(XScreenSaverPage, LabelsTellTheControlsApart) {
    const XScreenSaverPage page(QStringLiteral(ORLIXSS_SOURCE_DIR "/packaging/linux/orlixss.xml"));
    ASSERT_TRUE(page.Valid) << page.Error;
    std::map<QString, QString> labels;
    for (const XScreenSaverPage::Control& c : page.Controls) {
        if (c.Kind == QLatin1String("number") || c.Kind == QLatin1String("boolean")) {
            EXPECT_FALSE(c.Label.isEmpty()) << c.Id.toStdString();
            labels[c.Id] = c.Label;
        }
    }
    // An id missing from the page gives an empty label here and fails the comparison.
    EXPECT_EQ(labels[QStringLiteral("stars")].toStdString(), "Star Amount");
    EXPECT_EQ(labels[QStringLiteral("starspeed")].toStdString(), "Star Speed");
    for (const auto& [id, label] : labels) {
        for (const auto& [otherId, other] : labels) {
            // Both orders of each pair come up, so it is enough to test one direction at a time. A
            // label "Speed" would fail beside "X Speed", which ends in a blank and that word;
            // "Star Speed" beside "X Speed" passes.
            EXPECT_TRUE(id == otherId || (label != other && !other.endsWith(u' ' + label)))
                << label.toStdString() << " beside " << other.toStdString();
        }
    }
}

} // namespace
