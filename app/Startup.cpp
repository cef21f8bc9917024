#include "app/Startup.h"

#include "display/Main.h"
#include "options/Conf.h"
#include "platform/Application.h"
#include "platform/InstanceLock.h"

#include <QApplication>
#include <QIcon>

namespace app {

namespace {

constexpr const char* kModuleName = "ORLIXSS";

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
    if (mode == Mode::Saver) {
        platform::CreateForm(display::Form1);
        platform::CreateForm(options::Config);
    } else {
        platform::CreateForm(options::Config);
        platform::CreateForm(display::Form1);
    }
}

void ShowMainForm(Mode mode) {
    if (mode == Mode::Saver) {
        display::Form1->ShowMaximized();
    } else {
        options::Config->show();
    }
}

void SetApplicationIcon() {
    // Windows without an icon of their own, both forms here, take the application's.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON.png")));
}

int Run(int argc, char** argv) {
    // Before anything else: a second copy creates nothing and reads no file.
    const platform::InstanceLock lock(kModuleName);
    if (lock.PreviousInstance()) {
        return 0;
    }
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true); // closing the main form ends the program
    SetApplicationIcon();
    const Mode mode = SelectMode(arguments);
    CreateForms(mode);
    ShowMainForm(mode);
    QApplication::exec();
    return 0;
}

} // namespace app
