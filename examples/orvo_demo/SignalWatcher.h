#pragma once

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

// Takes SIGINT, SIGTERM, SIGHUP and SIGCHLD from the process and hands each to a callback on a
// thread of its own, so that the rest of the demo waits on plain condition variables.
// The signals stay blocked after it is gone, so one arriving while the process ends is dropped
// rather than ending it with another status. Thread: construct on the main thread before any
// other thread exists (threads made later inherit the blocked mask); the callback runs on the
// watcher's thread.
class SignalWatcher {
public:
    explicit SignalWatcher(std::function<void(int signal)> onSignal);
    ~SignalWatcher();

    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

private:
    void watch();

    std::function<void(int)> onSignal_;
    sigset_t watched_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
