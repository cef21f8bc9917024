#include "app/Startup.h"

#include "app/CommandLine.h"
#include "display/Main.h"
#include "options/Conf.h"
#include "options/Headless.h"
#include "platform/forms/Application.h"
#include "platform/session/Descriptors.h"
#include "platform/session/InstanceLock.h"
#include "platform/session/SessionBus.h"
#include "platform/session/Signals.h"
#include "platform/x11/Display.h"
#include "platform/x11/WindowLoss.h"
#include "platform/x11/X11Host.h"
#include "platform/x11/X11Presenter.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace app {

namespace {

constexpr const char* kModuleName = "ORLIXSS";

QtMessageHandler qtHandler = nullptr;
bool starting = true;

// Qt's note that it made up a runtime folder of its own: nothing for a daemon's log.
bool IsNoise(const QString& message) {
    return message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

// Qt ends a failed start (no platform, a lost display) with an abort and a core dump: one
// line and exit code 1 instead. Everything else but the noise goes to Qt's own handler.
void Messages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (starting && type == QtFatalMsg) {
        std::fprintf(stderr, "orlixss: %s\n", qPrintable(message.section(QLatin1Char('\n'), 0, 0)));
        _exit(1);
    }
    if (IsNoise(message)) {
        return;
    }
    if (qtHandler != nullptr) {
        qtHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

std::string FirstArgument(const std::vector<std::string>& arguments) {
    std::string commandLine;
    for (const std::string& argument : arguments) {
        commandLine += ' ';
        commandLine += argument;
    }
    std::string first;
    std::size_t i = 0;
    // Blanks, tabs and other control characters separate arguments.
    while (i < commandLine.size() && static_cast<unsigned char>(commandLine[i]) <= ' ') {
        ++i;
    }
    while (i < commandLine.size() && static_cast<unsigned char>(commandLine[i]) > ' ') {
        first += commandLine[i];
        ++i;
    }
    return first;
}

} // namespace

Mode SelectMode(const std::vector<std::string>& arguments) {
    std::string first = FirstArgument(arguments);
    for (char& c : first) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return first == "/S" ? Mode::Saver : Mode::Options;
}

void CreateForms(Mode mode) {
    if (mode != Mode::Options) {
        options::CreateSaverForms();
    } else {
        platform::CreateForm(options::Config);
        platform::CreateForm(display::Form1);
    }
}

void ShowMainForm(Mode mode) {
    if (mode == Mode::Saver) {
        display::Form1->ShowMaximized();
    } else {
        options::Config->Show();
    }
}

void SetApplicationIcon() {
    // Windows without an icon of their own, both forms here, take the application's.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON.png")));
}

bool StartHosted(const std::optional<std::string>& windowId) {
    const std::optional<std::uint32_t> window =
        windowId ? platform::ParseWindowId(*windowId) : platform::RootWindow();
    std::string why = "not a window id";
    if (!window || *window == 0 ||
        !display::Form1->Host(*window, QSize(display::kVScrnWidth, display::kVScrnHeight), &why)) {
        std::cerr << "orlixss: cannot draw into window '" << windowId.value_or("root")
                  << "': " << why << '\n';
        return false;
    }
    QObject::connect(display::Form1, &platform::Form::HostGone, qApp, &QCoreApplication::quit);
    return true;
}

int Run(int argc, char** argv) {
    // Before anything is opened, and before anything slow: a daemon may end its saver the
    // moment it starts it.
    platform::HoldStandardDescriptors();
    platform::CatchQuitSignals();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLine line = ParseCommandLine(arguments, std::getenv("XSCREENSAVER_WINDOW"));
    if (line.Asked != Request::Run) {
        std::cout << (line.Asked == Request::Help
                          ? UsageText()
                          : std::string("orlixss ") + ORLIXSS_VERSION + "\n");
        return 0;
    }
    const bool hosted = line.RunMode == Mode::Hosted;
    // The display first: a copy that cannot reach it must not hold the lock meanwhile.
    const std::optional<std::string> problem = platform::DisplayProblem(hosted);
    if (platform::QuitSignalled()) {
        return 0;
    }
    if (problem) {
        std::cerr << *problem << '\n';
        return 1;
    }
    // Then, before any settings are read: a second copy creates nothing and reads no settings. A
    // daemon runs one hosted saver per monitor and per preview: those take no lock.
    std::optional<platform::InstanceLock> lock;
    if (!hosted) {
        lock.emplace(kModuleName);
        if (lock->PreviousInstance()) {
            return 0;
        }
    }
    for (const std::string& warning : line.Warnings) {
        std::cerr << "orlixss: " << warning << '\n';
    }

    platform::StartNoSessionBus();
    qtHandler = qInstallMessageHandler(Messages);
    QApplication application(argc, argv);
    starting = false;
    QApplication::setQuitOnLastWindowClosed(true); // closing the main form ends the program
    platform::QuitOnSignals(); // a signal that came during start-up quits the loop at once
    platform::QuitWhenDestroyedFromOutside();
    if (const std::optional<std::string> problem = platform::UnsupportedScreen();
        problem && !hosted) {
        std::cerr << "orlixss: " << *problem << '\n';
        return 1;
    }
    SetApplicationIcon();
    CreateForms(line.RunMode);
    if (hosted) {
        ApplyOverrides(line.Settings);
        if (!StartHosted(line.Window)) {
            return 1;
        }
    } else {
        ShowMainForm(line.RunMode);
    }
    QApplication::exec();
    return 0;
}

} // namespace app
