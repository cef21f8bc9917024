#include "platform/forms/Application.h"

#include "platform/forms/qt/NativeWindow.h"
#include "platform/forms/qt/RuntimeFolder.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace platform {

namespace {
QWidget* OwnerWidget(const Window* owner) {
    return owner != nullptr ? WidgetOf(*owner) : nullptr;
}
QtMessageHandler qtHandler = nullptr;
bool starting = true;

// Qt's notes about its runtime folder (not set, not ours, not private): nothing for a daemon's
// log, and the start gives Qt a usable one wherever it can.
bool IsNoise(const QString& message) {
    return message.startsWith(QLatin1String("QStandardPaths: ")) &&
           (message.contains(QLatin1String("XDG_RUNTIME_DIR")) ||
            message.contains(QLatin1String("runtime directory")));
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

} // namespace

struct Application::Backend {
    Backend(int& argc, char** argv) : Qt(argc, argv) {}
    QApplication Qt;
};

Application::Application(int& argc, char** argv) {
    qtHandler = qInstallMessageHandler(Messages);
    {
        const RuntimeFolderForQt runtime; // Qt's start looks for it, and only its start
        backend_ = std::make_unique<Backend>(argc, argv);
    }
    starting = false;
    QApplication::setQuitOnLastWindowClosed(true); // closing the main form ends the program
}

Application::~Application() = default;

void Application::SetIcon(const std::string& resource) {
    QApplication::setWindowIcon(QIcon(QString::fromStdString(resource)));
}

int Application::Run() {
    return QApplication::exec();
}

void Application::Terminate() {
    QCoreApplication::quit();
}

void ShowErrorReport(const std::string& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle),
                    QString::fromStdString(message) + QLatin1Char('.'), QMessageBox::Ok,
                    OwnerWidget(MainForm()));
    box.exec();
}

void ShowWarning(const std::string& caption, const std::string& message, const Window* owner) {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption),
                    QString::fromStdString(message), QMessageBox::Ok,
                    OwnerWidget(owner != nullptr ? owner : MainForm()));
    box.exec();
}

} // namespace platform
