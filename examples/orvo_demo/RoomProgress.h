#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

// What one user has seen of the room so far, told by the event printers (engine thread) and the
// signal watcher, waited for by the user's main thread with a deadline. Thread: any.
class RoomProgress {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    enum class Outcome { Reached, Failed, Stopped, TimedOut };

    void joined();
    // A user met once stays met: one who leaves right after joining was still in the room.
    void userOnline(const std::string& uid);
    void left();
    // An error before the join completed fails the join; later ones are only printed.
    void error(int code, const std::string& message);
    void connectionFailed();
    // Ends the waits for joining, users and the stay (not the wait for leaving).
    void requestStop();

    Outcome waitJoined(Deadline deadline);
    Outcome waitUserOnline(const std::string& uid, Deadline deadline);
    Outcome waitLeft(Deadline deadline);
    // Stays until the deadline; only a stop or a failure ends it early.
    Outcome stay(Deadline deadline);

    bool isJoined() const;
    bool stopRequested() const;
    std::string failure() const;

private:
    template <typename Reached>
    Outcome waitUntil(Deadline deadline, Reached reached);
    void fail(const std::string& reason);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool joined_ = false;
    bool left_ = false;
    bool stopRequested_ = false;
    std::string failure_;
    std::set<std::string> usersMet_;
};
