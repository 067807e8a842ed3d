/*
 * Blocks a set of signals and collects them with sigwait on a dedicated thread, so the callback
 * runs as ordinary code, free of the limits on signal handlers.
 */
#include "SignalWatcher.h"

#include <pthread.h>

namespace {

// Sent by the destructor to wake the watcher's thread.
constexpr int kWakeSignal = SIGUSR1;

} // namespace

SignalWatcher::SignalWatcher(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
    sigemptyset(&watched_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, kWakeSignal})
        sigaddset(&watched_, signal);
    // Must come before the thread starts, so that it inherits the mask sigwait relies on.
    pthread_sigmask(SIG_BLOCK, &watched_, nullptr);
    thread_ = std::thread([this] { watch(); });
}

SignalWatcher::~SignalWatcher() {
    // Set before the signal is sent, so the woken thread sees it and returns.
    stopping_ = true;
    pthread_kill(thread_.native_handle(), kWakeSignal);
    thread_.join();
}

void SignalWatcher::watch() {
    for (;;) {
        int signal = 0;
        if (sigwait(&watched_, &signal) != 0)
            continue;
        if (signal == kWakeSignal) {
            if (stopping_)
                return;
            // A wake signal from elsewhere, with no destruction under way, is swallowed.
            continue;
        }
        onSignal_(signal);
    }
}
