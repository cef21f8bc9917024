/*
 * Turns a quit signal into a normal end of the Qt event loop. The handler sets a flag and writes a
 * byte to a pipe; a notifier on the read end drains the pipe and quits the loop. A byte written
 * before the notifier exists waits in the pipe, so an early signal still counts.
 */
#include "platform/session/Signals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The handler only notes the signal and writes a byte; the loop reads it (the self-pipe trick).
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t signalled = 0;

void OnSignal(int /*number*/) {
    signalled = 1;
    const char byte = 1;
    // A full pipe makes this fail at once rather than block the handler; the bytes already there
    // wake the loop.
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

} // namespace

void CatchQuitSignals() {
    if (signalPipe[0] >= 0 || pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t quit;
    sigemptyset(&quit);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(number, &action, nullptr);
        sigaddset(&quit, number);
    }
    sigprocmask(SIG_UNBLOCK, &quit, nullptr);
}

bool QuitSignalled() {
    return signalled != 0;
}

void QuitOnSignals() {
    CatchQuitSignals();
    if (signalPipe[0] < 0 || QCoreApplication::instance() == nullptr) {
        return;
    }
    static QPointer<QSocketNotifier> notifier; // one per application object
    // The application owns the notifier, and the QPointer turns null with its deletion, so a later
    // application gets a new one.
    if (notifier) {
        return;
    }
    notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
}

} // namespace platform
