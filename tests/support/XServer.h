#pragma once
// A virtual X server of our own (Xvfb, 1280 x 800 unless asked otherwise), to run the program on
// the xcb platform, look at its windows from outside and move the pointer. Running() is false when
// Xvfb or xwininfo is missing; the tests then skip.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <dlfcn.h>

namespace testsupport {

class XServer {
public:
    explicit XServer(const QString& screen = QStringLiteral("1280x800x24"),
                     const QStringList& more = {}) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (!xvfb.isEmpty()) {
            // Without -noreset the server resets whenever its last client leaves, as the
            // readiness check's does, and a connection made meanwhile is refused.
            Start(xvfb, QStringList{QStringLiteral("-screen"), QStringLiteral("0"), screen,
                                    QStringLiteral("-noreset")} +
                            more);
        }
    }
    // Two monitors side by side, 1280 x 800 each (heads at 0,0 and 1280,0), as RandR outputs
    // of one screen: Xorg with the dummy video driver. Not running where Xorg, its dummy
    // driver or xrandr is missing, or Xorg may not start (it wants root).
    static constexpr struct TwoHeadsTag {
    } TwoHeads{};
    explicit XServer(TwoHeadsTag) {
        const QString xorg = QStandardPaths::findExecutable(QStringLiteral("Xorg"));
        if (xorg.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty() ||
            !QFileInfo::exists(QStringLiteral("/usr/lib/xorg/modules/drivers/dummy_drv.so")) ||
            !files_.isValid()) {
            return;
        }
        QFile config(files_.filePath(QStringLiteral("xorg.conf")));
        config.open(QIODevice::WriteOnly);
        config.write(kDummyConfig);
        config.close();
        QDir(files_.path()).mkpath(QStringLiteral("conf.d"));
        Start(xorg, {QStringLiteral("-config"), config.fileName(), QStringLiteral("-configdir"),
                     files_.filePath(QStringLiteral("conf.d")), QStringLiteral("-noreset"),
                     QStringLiteral("-logfile"), files_.filePath(QStringLiteral("xorg.log"))});
        running_ = running_ && RandR({"--fb", "2560x800"}) &&
                   RandR({"--addmode", "DUMMY1", "1280x800"}) && SetSecondHead(true);
    }
    // Turns the second head on (right of the first) or off, as plugging a monitor would.
    bool SetSecondHead(bool on) const {
        return on ? RandR({"--output", "DUMMY1", "--mode", "1280x800", "--pos", "1280x0"})
                  : RandR({"--output", "DUMMY1", "--off"});
    }
    // Makes the head primary: DUMMY0 (left) or DUMMY1 (right).
    bool SetPrimary(const QString& output) const {
        return RandR({"--output", output, "--primary"});
    }
    bool RandR(const QStringList& arguments) const {
        QProcess xrandr;
        xrandr.start(QStringLiteral("xrandr"),
                     QStringList{QStringLiteral("-display"), display_} + arguments);
        return xrandr.waitForFinished(5000) && xrandr.exitCode() == 0;
    }
    ~XServer() {
        server_.terminate(); // lets the server remove its socket
        if (!server_.waitForFinished(3000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }
    bool Running() const { return running_; }
    const QString& Display() const { return display_; }
    QString Tree() const {
        QProcess info;
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree"),
                                                QStringLiteral("-display"), display_});
        info.waitForFinished(5000);
        return info.exitCode() == 0 ? QString::fromLocal8Bit(info.readAllStandardOutput())
                                    : QString();
    }
    // Waits until a top-level window whose line contains text is mapped.
    bool WaitFor(const QString& text) const {
        for (int i = 0; i < 100; ++i) {
            if (Tree().contains(text)) {
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }
    // The core protocol's pointer warp: real motion events for whoever is under the pointer.
    bool WarpPointer(int x, int y) const {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW);
        if (x11 == nullptr) {
            return false;
        }
        using OpenDisplay = void* (*)(const char*);
        using DefaultRoot = unsigned long (*)(void*);
        using Warp =
            int (*)(void*, unsigned long, unsigned long, int, int, unsigned, unsigned, int, int);
        using Simple = int (*)(void*);
        auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
        auto root = reinterpret_cast<DefaultRoot>(dlsym(x11, "XDefaultRootWindow"));
        auto warp = reinterpret_cast<Warp>(dlsym(x11, "XWarpPointer"));
        auto sync = reinterpret_cast<Simple>(dlsym(x11, "XFlush"));
        auto close = reinterpret_cast<Simple>(dlsym(x11, "XCloseDisplay"));
        if (open == nullptr || !root || !warp || !sync || !close) {
            return false;
        }
        // A loaded machine may keep a fresh server busy for a moment.
        void* connection = nullptr;
        for (int i = 0; i < 40 && connection == nullptr; ++i) {
            connection = open(display_.toLocal8Bit().constData());
            if (connection == nullptr) {
                QThread::msleep(50);
            }
        }
        if (connection == nullptr) {
            return false;
        }
        warp(connection, 0, root(connection), 0, 0, 0, 0, x, y);
        sync(connection);
        close(connection);
        return true;
    }

private:
    static constexpr const char* kDummyConfig = R"(Section "Monitor"
    Identifier "M"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
    Modeline "1280x800" 83.46 1280 1344 1480 1680 800 801 804 828
EndSection
Section "Device"
    Identifier "D"
    Driver "dummy"
    VideoRam 128000
EndSection
Section "Screen"
    Identifier "S"
    Device "D"
    Monitor "M"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1280x800"
        Virtual 2560 800
    EndSubSection
EndSection
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "DontVTSwitch" "true"
EndSection
)";

    // Starts the server on a display number it picks itself (the first free one), which it
    // writes to its standard output once it takes clients: no two test servers can meet.
    void Start(const QString& program, const QStringList& arguments) {
        if (QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty()) {
            return;
        }
        server_.setReadChannel(QProcess::StandardOutput);
        server_.start(program, QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")} +
                                   arguments);
        QByteArray number;
        while (!number.contains('\n') && server_.waitForReadyRead(20000)) {
            number += server_.readAllStandardOutput();
        }
        bool parsed = false;
        number.trimmed().toInt(&parsed);
        if (parsed) {
            display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
            running_ = server_.state() == QProcess::Running && !Tree().isEmpty();
        }
        if (!running_) {
            server_.kill();
            server_.waitForFinished();
        }
    }

    QTemporaryDir files_;
    QProcess server_;
    QString display_;
    bool running_ = false;
};

} // namespace testsupport
