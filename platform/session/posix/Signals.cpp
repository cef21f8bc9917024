#include "platform/session/posix/Signals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Until the loop runs, a quit signal ends the program at once: a start-up step that stalls
// (a stopped X server, a thread Qt cannot make) must not keep the lock. Once it runs, the
// handler only notes the signal and writes a byte; the loop reads it (the self-pipe trick).
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t signalled = 0;
volatile std::sig_atomic_t looping = 0;
char stalledLine[96] = "";

void OnSignal(int /*number*/) {
    if (looping == 0) {
        _exit(0); // the kernel drops the lock with the descriptor
    }
    signalled = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

void OnAlarm(int /*number*/) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, stalledLine, strlen(stalledLine));
    _exit(1);
}

void Catch(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// The loop's first turn: from now on the loop answers the signals, and start-up is over.
void LoopRuns() {
    if (signalPipe[0] >= 0) {
        looping = 1;
    }
    alarm(0);
}

} // namespace

void CatchQuitSignals() {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        Catch(number, OnSignal);
    }
}

bool QuitSignalled() {
    return signalled != 0;
}

void QuitOnSignals() {
    CatchQuitSignals();
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    // Queued: it runs in the first loop that turns, a message box's during start-up included.
    QMetaObject::invokeMethod(application, LoopRuns, Qt::QueuedConnection);
    static QPointer<QSocketNotifier> notifier; // one per application object
    if (notifier || (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)) {
        return; // without the pipe a signal goes on ending the program at once
    }
    notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, application);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
}

void LimitStartUp(std::chrono::seconds time) {
    std::snprintf(stalledLine, sizeof stalledLine,
                  "orlixss: start-up did not finish within %lld s\n",
                  static_cast<long long>(time.count()));
    Catch(SIGALRM, OnAlarm);
    alarm(static_cast<unsigned>(time.count()));
}

} // namespace platform
