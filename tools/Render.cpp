// orlixss-render: runs the saver as "/S" would, through the same forms and tick handler, with
// an injected client size and no window shown, and writes the client area to a PNG.

#include "app/Headless.h"
#include "app/Startup.h"
#include "display/Main.h"
#include "options/Conf.h"
#include "platform/forms/Application.h"
#include "platform/forms/Cursor.h"
#include "platform/profile/OutputFile.h"
#include "platform/raster/Canvas.h"
#include "platform/raster/Png.h"
#include "platform/rtl/Random.h"

#if defined(_WIN32)
#include "platform/rtl/win32/Wide.h"

#include <windows.h>

#include <shellapi.h>
#endif

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kBadArguments = 2;
constexpr int kMaxSide = 8192;
constexpr long long kMaxTicks = 100'000'000;

struct RenderRequest {
    bool Help = false; // --help or -h: the usage, nothing else
    int Width = 640;
    int Height = 480;
    long long Ticks = 1;
    std::optional<std::uint32_t> Seed;
    std::string Settings;
    std::string Out;
};

int Fail(const std::string& message, int code) {
    std::fprintf(stderr, "orlixss-render: %s\n", message.c_str());
    return code;
}

bool AllDigits(std::string_view text) {
    return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The text without one newline at its very end, which the checks have always let through.
std::string_view WithoutFinalNewline(std::string_view text) {
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    return text;
}

// A whole number in decimal digits alone: no blanks, no sign; nullopt past 64 bits.
std::optional<std::uint64_t> WholeNumber(std::string_view text) {
    const std::string_view digits = WithoutFinalNewline(text);
    if (digits.empty() || digits.size() > 20 || !AllDigits(digits)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

// WxH with one to five digits on each side.
bool SizeText(std::string_view text, int& width, int& height) {
    const std::string_view size = WithoutFinalNewline(text);
    const std::size_t x = size.find('x');
    if (x == std::string_view::npos) {
        return false;
    }
    const std::string_view w = size.substr(0, x);
    const std::string_view h = size.substr(x + 1);
    if (w.empty() || h.empty() || w.size() > 5 || h.size() > 5 || !AllDigits(w) || !AllDigits(h)) {
        return false;
    }
    width = static_cast<int>(*WholeNumber(w));
    height = static_cast<int>(*WholeNumber(h));
    return true;
}

// The text --help prints, with the limits the checks below apply.
std::string UsageText() {
    const std::string side = std::to_string(kMaxSide);
    const RenderRequest defaults;
    std::string text =
        "Usage: orlixss-render [--size WxH] [--ticks N] [--settings FILE] [--seed N] --out "
        "FILE.png\n"
        "Runs the saver as \"orlixss /S\" would, with no display, and writes the frame to a PNG.\n"
        "\n";
    text += "  --size WxH       client area, " + std::to_string(display::kVScrnWidth) + ".." +
            side + " by " + std::to_string(display::kVScrnHeight) + ".." + side + " (default " +
            std::to_string(defaults.Width) + "x" + std::to_string(defaults.Height) + ")\n";
    text += "  --ticks N        ticks to run, 0.." + std::to_string(kMaxTicks) + " (default " +
            std::to_string(defaults.Ticks) + ")\n";
    text += "  --settings FILE  the settings file (default: your ORLIXSS.INI)\n"
            "  --seed N         seed of the random numbers, 0..4294967295 (default: the clock)\n"
            "  --out FILE.png   the PNG to write, or - for standard output\n"
            "  -h, --help       print this text and exit\n"
            "Each option takes one dash or two, and its value after a blank or '='.\n";
    return text;
}

// The options, each of which takes a value: "--name value", "--name=value", and the same with
// one dash; "help" and "h" alone take none. "--" ends the options; a lone "-" is an argument.
struct Option {
    const char* Name;
    std::vector<std::string> Values;
};

// Reads the options into options; the one-line reason when the command line is wrong. An
// option without its value is reported before unknown options.
std::optional<std::string> ParseOptions(const std::vector<std::string>& arguments,
                                        std::array<Option, 5>& options,
                                        std::vector<std::string>& positional, bool& help) {
    std::string missingValue;
    std::vector<std::string> unknown;
    bool onlyArguments = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool dashes = argument.rfind("--", 0) == 0;
        if (onlyArguments || argument.empty() || argument[0] != '-' || argument == "-") {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyArguments = true;
            continue;
        }
        const std::string named = argument.substr(dashes ? 2 : 1);
        if (named == "help" || named == "h") {
            help = true;
            continue;
        }
        const std::size_t assign = named.find('=');
        const std::string name = named.substr(0, assign);
        Option* option = nullptr;
        for (Option& candidate : options) {
            option = name == candidate.Name ? &candidate : option;
        }
        if (option == nullptr) {
            unknown.push_back(name);
        } else if (assign != std::string::npos) {
            option->Values.push_back(named.substr(assign + 1));
        } else if (i + 1 < arguments.size()) {
            option->Values.push_back(arguments[++i]);
        } else {
            missingValue = "Missing value after '" + argument + "'.";
        }
    }
    if (!missingValue.empty()) {
        return missingValue;
    }
    if (unknown.size() == 1) {
        return "Unknown option '" + unknown.front() + "'.";
    }
    if (unknown.size() > 1) {
        std::string names;
        for (const std::string& name : unknown) {
            names += (names.empty() ? "" : ", ") + name;
        }
        return "Unknown options: " + names + ".";
    }
    return std::nullopt;
}

// Parses the arguments (the program's name left out); on failure returns the one-line message.
std::optional<std::string> Parse(const std::vector<std::string>& arguments,
                                 RenderRequest& request) {
    std::array<Option, 5> options{
        {{"size", {}}, {"ticks", {}}, {"settings", {}}, {"seed", {}}, {"out", {}}}};
    Option& size = options[0];
    Option& ticks = options[1];
    Option& settings = options[2];
    Option& seed = options[3];
    Option& out = options[4];
    std::vector<std::string> positional;
    const std::optional<std::string> error =
        ParseOptions(arguments, options, positional, request.Help);
    if (request.Help || error) {
        return request.Help ? std::nullopt : error; // asked for the usage, it is all they get
    }
    if (!positional.empty()) {
        return "unexpected argument '" + positional.front() + "'";
    }
    for (const Option& option : options) {
        if (option.Values.size() > 1) {
            return std::string("--") + option.Name + " given more than once";
        }
    }
    if (!size.Values.empty()) {
        int width = 0;
        int height = 0;
        const std::string& text = size.Values.front();
        // The off-screen image must fit: the frame clears it through the client rectangle.
        if (!SizeText(text, width, height) || width < display::kVScrnWidth ||
            height < display::kVScrnHeight || width > kMaxSide || height > kMaxSide) {
            return "--size must be WxH with " + std::to_string(display::kVScrnWidth) + ".." +
                   std::to_string(kMaxSide) + " by " + std::to_string(display::kVScrnHeight) +
                   ".." + std::to_string(kMaxSide) + ", not '" + text + "'";
        }
        request.Width = width;
        request.Height = height;
    }
    if (!ticks.Values.empty()) {
        const std::optional<std::uint64_t> value = WholeNumber(ticks.Values.front());
        if (!value || *value > static_cast<std::uint64_t>(kMaxTicks)) {
            return "--ticks must be a whole number 0.." + std::to_string(kMaxTicks) + ", not '" +
                   ticks.Values.front() + "'";
        }
        request.Ticks = static_cast<long long>(*value);
    }
    if (!seed.Values.empty()) {
        const std::optional<std::uint64_t> value = WholeNumber(seed.Values.front());
        if (!value || *value > 0xFFFFFFFFull) {
            return "--seed must be a whole number 0..4294967295, not '" + seed.Values.front() + "'";
        }
        request.Seed = static_cast<std::uint32_t>(*value);
    }
    if (!settings.Values.empty()) {
        request.Settings = settings.Values.front();
        if (!platform::ReadableFile(request.Settings)) {
            return "cannot read settings file '" + request.Settings + "'";
        }
    }
    if (out.Values.empty() || out.Values.front().empty()) {
        return std::string("--out FILE.png (or - for stdout) is required");
    }
    request.Out = out.Values.front();
    return std::nullopt;
}

// The arguments after the program's name, in UTF-8.
std::vector<std::string> Arguments(int argc, char** argv) {
#if defined(_WIN32)
    // The narrow arguments are in the system's code page: the wide ones hold every name.
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        arguments.push_back(platform::Narrow(wide[i]));
    }
    LocalFree(wide);
    return arguments;
#else
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
}

// Memory ran out: one line that allocates nothing, and nothing written.
int OutOfMemory(const RenderRequest& request) {
    std::fprintf(stderr, "orlixss-render: out of memory for a %d x %d picture\n", request.Width,
                 request.Height);
    return 1;
}

// Runs the saver and writes its picture. The picture's memory is taken before the first tick,
// so that a size too large for the memory left fails at once.
int Render(const RenderRequest& request, int argc, char** argv) {
    platform::Canvas image(request.Width, request.Height);
    platform::PngEncoder encoder;
    if (image.Bits() == nullptr || !encoder.Reserve(request.Width, request.Height)) {
        return OutOfMemory(request);
    }
#if !defined(_WIN32)
    // No display is needed: the window system's side draws off the screen.
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform == nullptr || !*platform) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
#endif
    if (request.Seed) {
        platform::SetRandomSeed(*request.Seed);
    }
    if (!request.Settings.empty()) {
        options::SetSettingsFilePath(request.Settings);
    }
    platform::SetFixedCursorPos({0, 0}); // the real cursor is none of ours here
    platform::Application application(argc, argv);

    app::CreateSaverForms();
    app::StartHeadless(request.Width, request.Height);
    app::TickSaver(request.Ticks);
    display::Form1->DrawWindowImage(image);
    const std::string_view png = encoder.Encode(image);
    const std::optional<std::string> error =
        !png.empty() ? platform::WriteOutputFile(request.Out, png)
                     : std::optional<std::string>("cannot encode the picture");
    app::StopHeadless();
    if (error) {
        return Fail("cannot write '" + request.Out + "': " + *error, 1);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    RenderRequest request;
    try {
        if (const std::optional<std::string> error = Parse(Arguments(argc, argv), request)) {
            return Fail(*error, kBadArguments);
        }
        if (request.Help) {
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        }
        return Render(request, argc, argv);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(request);
    }
}
