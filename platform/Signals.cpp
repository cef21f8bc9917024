/*
 * Turns termination signals into an ordinary quit: the handler writes to a pipe, and a notifier in
 * the event loop drains it and calls quit there, outside signal context, where Qt calls are
 * allowed.
 */
#include "platform/Signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The handler only writes a byte; the loop reads it (the self-pipe trick).
int signalPipe[2] = {-1, -1};

void OnSignal(int /*number*/) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

} // namespace

void QuitOnSignals() {
    // A second call stops here, because the pipe's descriptors are already set.
    if (signalPipe[0] >= 0 || pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        // The read end is non-blocking, so this ends once the pipe is empty.
        while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(number, &action, nullptr);
    }
}

} // namespace platform
