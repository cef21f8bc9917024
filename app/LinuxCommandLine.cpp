/*
 * Turns the argument list into a CommandLine, builds the usage text and later writes the parsed
 * settings into the dialog's controls. ParseCommandLine settles help, version and the mode first,
 * and passes arguments to ReadOption only when a hosted run is in question. A value that cannot be
 * read leaves its setting empty and adds a warning, so ApplyOverrides passes over it. The parser,
 * the usage and ApplyOverrides all loop over kNumberOptions, so a new row there reaches all three.
 * ApplyOverrides writes through options::Config, which must have been created by then.
 */
#include "app/LinuxCommandLine.h"

#include "options/Conf.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace app {

namespace {

// "--name" and "-name" are the same option, as the daemons write either.
std::string OptionName(const std::string& argument) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "--root" becomes "-root", while "root" keeps its form and matches no option.
    if (argument.rfind("--", 0) == 0) {
        return argument.substr(1);
    }
    return argument;
}

std::optional<int> Number(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so at != end refuses trailing text:
    // "-5" gives -5, but "12a", "+5" and a number too large for int give nothing.
    if (text.empty() || error != std::errc() || at != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> RotationIndex(const std::string& text) {
    if (text == "none") {
        return 0;
    }
    if (text == "left") {
        return 1;
    }
    if (text == "right") {
        return 2;
    }
    return std::nullopt;
}

// What a warning about an option's value adds: the value given, or nothing when it is missing.
std::string Given(bool hasValue, const std::string& value) {
    return hasValue ? ", not '" + value + "'" : std::string();
}

// The number option called name, or null.
const NumberOption* NumberOptionNamed(const std::string& name) {
    // The table's names carry one dash, so name must have been through OptionName. The table is
    // static, so the pointer returned stays valid.
    for (const NumberOption& option : kNumberOptions) {
        if (name == option.Name) {
            return &option;
        }
    }
    return nullptr;
}

// One option at arguments[i]; advances i past a value it takes.
void ReadOption(const std::vector<std::string>& arguments, std::size_t& i, CommandLine& line) {
    // A reference to the option's own element: it still names the option in the warnings after i
    // has moved on to the value.
    const std::string& option = arguments[i];
    const std::string name = OptionName(option);
    const bool hasValue = i + 1 < arguments.size();
    // The next argument is the value whatever it looks like, so "-x-speed -5" works, and in
    // "-stars -fixed" the second word is used up as a bad number.
    const std::string value = hasValue ? arguments[i + 1] : std::string();
    Overrides& settings = line.Settings;
    if (name == "-root") {
        line.RunMode = Mode::Hosted;
    } else if (name == "-window-id") {
        line.RunMode = Mode::Hosted;
        line.Window = value;
        i += hasValue ? 1 : 0;
        if (!hasValue) {
            line.Error = option + " needs a window";
        }
    } else if (name == "-factory-settings") {
        settings.FactorySettings = true;
    } else if (name == "-star-field") {
        settings.StarsEnabled = true;
    } else if (name == "-no-stars") {
        settings.StarsEnabled = false;
    } else if (name == "-fixed") {
        settings.Fixed = true;
    } else if (name == "-backwards") {
        settings.Backwards = true;
    } else if (name == "-rotation") {
        // Stored before it is checked, so the last use decides even when it is bad: "--rotation
        // left --rotation up" leaves the setting empty and adds a warning.
        settings.Rotation = RotationIndex(value);
        i += hasValue ? 1 : 0;
        if (!settings.Rotation) {
            line.Warnings.push_back(option + " takes none, left or right" + Given(hasValue, value));
        }
    } else if (const NumberOption* numeric = NumberOptionNamed(name)) {
        // Field is a pointer to a member of Overrides, so the table row picks the target:
        // "--y-speed 7" lands in settings.YSpeed.
        std::optional<int>& number = settings.*numeric->Field;
        number = Number(value);
        i += hasValue ? 1 : 0;
        if (!number) {
            line.Warnings.push_back(option + " needs a whole number" + Given(hasValue, value));
        } else if (name == "-stars") {
            // A readable amount also switches the stars on, but a later "--no-stars" switches them
            // off again, as options apply from left to right.
            settings.StarsEnabled = true;
        }
    } else {
        line.Warnings.push_back("unknown option '" + option + "' ignored");
    }
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const char* screenSaverWindow) {
    CommandLine line;
    const std::string first = arguments.empty() ? std::string() : arguments.front();
    // Help and version count only as the first argument; further on, in a hosted run, ReadOption
    // reports them as unknown options.
    if (first == "--help" || first == "-help") {
        line.Asked = Request::Help;
        return line;
    }
    if (first == "--version" || first == "-version") {
        line.Asked = Request::Version;
        return line;
    }
    line.RunMode = SelectMode(arguments);
    // A variable that is set but empty counts as not set.
    const bool daemonWindow = screenSaverWindow != nullptr && *screenSaverWindow != '\0';
    // A daemon's window in the environment hosts "/S" too, as the daemon's list may say it.
    if (line.RunMode == Mode::Saver && daemonWindow) {
        line.RunMode = Mode::Hosted;
    }
    bool hostWords = false;
    for (const std::string& argument : arguments) {
        const std::string name = OptionName(argument);
        hostWords |= name == "-root" || name == "-window-id";
    }
    // Host words may stand anywhere, so "--fixed --root" goes on to the options below, where
    // ReadOption sets the mode to Hosted. "/S --fixed" without a daemon's window ends here, its
    // second argument dropped without a warning.
    if (line.RunMode != Mode::Hosted && !hostWords) {
        return line; // the old command line: only its first argument counts
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // A leading "/S" has already chosen the mode; ReadOption would report it as an unknown
        // option.
        if (i == 0 && SelectMode({arguments[0]}) == Mode::Saver) {
            continue;
        }
        ReadOption(arguments, i, line);
    }
    // The environment's window only fills a gap: one named by --window-id wins. With neither,
    // Window stays empty and stands for the root window.
    if (!line.Window && daemonWindow) {
        line.Window = screenSaverWindow;
    }
    return line;
}

namespace {

// The column where every description of the usage starts, past the widest forms.
constexpr std::size_t kDescriptionColumn = 41;

// One line of the usage: the forms, then the description at its column; no forms for the
// second line of a description.
std::string UsageRow(const std::string& forms, const std::string& description) {
    std::string row = "  " + forms + "  ";
    // The larger of the two sizes keeps long forms from being cut. "/S, /s" makes 10 characters
    // with its blanks and is padded to 41.
    row.resize(std::max(row.size(), kDescriptionColumn), ' ');
    return row + description + "\n";
}

} // namespace

std::string UsageText() {
    using options::RangeText;
    std::string text = "Usage: orlixss [FORM] [OPTION...]\n";
    text += UsageRow("/S, /s", "run the saver on every monitor");
    text += UsageRow("--root, -root", "draw into $XSCREENSAVER_WINDOW, or else");
    text += UsageRow("", "into the root window");
    text += UsageRow("--window-id ID, -window-id ID", "draw into window ID, 0x... or decimal");
    text += UsageRow("--help, -help", "print this text");
    text += UsageRow("--version, -version", "print the name and version");
    text += UsageRow("no FORM, or any other", "open the options dialog");
    text += "Without --root or --window-id only the first argument counts, and /S runs as\n"
            "--root does when XSCREENSAVER_WINDOW is set.\n"
            "\n"
            "Options of a run in a window, overriding ORLIXSS.INI for that run:\n";
    text += UsageRow("--factory-settings, -factory-settings", "start from the factory settings");
    for (const NumberOption& option : kNumberOptions) {
        const std::string name = option.Name;
        // Name already has one dash, so adding another gives both spellings: "--x-speed N,
        // -x-speed N".
        text += UsageRow("-" + name + " N, " + name + " N",
                         option.What + (", " + RangeText(option.Holder)));
        if (name == "-stars") { // the star field's switches follow its amount
            text += UsageRow("--star-field, -star-field", "stars on");
            text += UsageRow("--no-stars, -no-stars", "stars off");
        }
    }
    text += UsageRow("--fixed, -fixed", "stars on a fixed sphere");
    text += UsageRow("--backwards, -backwards", "flying stars drift away");
    text += UsageRow("--rotation WAY, -rotation WAY", "flying stars turn: none, left, right");
    return text;
}

void ApplyOverrides(const Overrides& overrides) {
    options::TConfig& config = *options::Config;
    if (overrides.FactorySettings) {
        // Has to come before the loops below, or the factory values would replace the options just
        // written.
        config.DefaultBtnClick();
    }
    using options::Control;
    // Keeps "off" apart from "not given": --no-stars becomes 0 and is written, while an absent
    // switch stays empty and leaves its control alone.
    const auto number = [](const std::optional<bool>& on) {
        return on ? std::optional<int>(*on ? 1 : 0) : std::nullopt;
    };
    for (const NumberOption& option : kNumberOptions) {
        // The condition tests whether a value was given, not whether it is nonzero, so an explicit
        // 0 is written too.
        if (const std::optional<int>& value = overrides.*option.Field) {
            config.SetControlValue(option.Holder, *value);
        }
    }
    const std::pair<Control, std::optional<int>> given[]{
        {Control::StarBox, number(overrides.StarsEnabled)},
        {Control::FixedBox, number(overrides.Fixed)},
        {Control::BackBox, number(overrides.Backwards)},
        {Control::RotBox, overrides.Rotation},
    };
    for (const auto& [control, value] : given) {
        if (value) {
            config.SetControlValue(control, *value);
        }
    }
}

} // namespace app
