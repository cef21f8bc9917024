#pragma once
// A virtual X server of our own (Xvfb, 1280 x 800 unless asked otherwise), to run the program on
// the xcb platform, look at its windows from outside and move the pointer. Running() is false when
// Xvfb or xwininfo is missing; the tests then skip.

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <dlfcn.h>

namespace testsupport {

class XServer {
public:
    explicit XServer(const QString& screen = QStringLiteral("1280x800x24")) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty()) {
            return;
        }
        for (int number = 90 + static_cast<int>(QCoreApplication::applicationPid() % 50);
             number < 200 && !running_; number += 7) {
            display_ = QStringLiteral(":%1").arg(number);
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) {
                continue;
            }
            server_.start(xvfb, {display_, QStringLiteral("-screen"), QStringLiteral("0"), screen,
                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            server_.waitForStarted(5000);
            for (int i = 0; i < 50 && !running_; ++i) {
                QThread::msleep(40);
                running_ = server_.state() == QProcess::Running && !Tree().isEmpty();
            }
            if (!running_) {
                server_.kill();
                server_.waitForFinished();
            }
        }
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
    QProcess server_;
    QString display_;
    bool running_ = false;
};

} // namespace testsupport
