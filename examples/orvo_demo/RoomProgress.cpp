/*
 * Keeps what has happened in the room as flags, a set of uids and a failure text, all under one
 * mutex. Each wait tests this state before sleeping and again after a wake-up, so an event that
 * came before the wait is not missed. Nothing is ever reset: a joined room still counts as joined
 * after leaving, and a stop or failure also ends later waits that heed it.
 */
#include "RoomProgress.h"

void RoomProgress::joined() {
    std::lock_guard<std::mutex> lock(mutex_);
    joined_ = true;
    changed_.notify_all();
}

void RoomProgress::userOnline(const std::string& uid) {
    std::lock_guard<std::mutex> lock(mutex_);
    usersMet_.insert(uid);
    changed_.notify_all();
}

void RoomProgress::left() {
    std::lock_guard<std::mutex> lock(mutex_);
    left_ = true;
    changed_.notify_all();
}

void RoomProgress::error(int code, const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once joined_ is set the error is ignored here, so it cannot end a later wait.
    if (!joined_)
        fail("onError " + std::to_string(code) + (message.empty() ? "" : " " + message));
}

void RoomProgress::connectionFailed() {
    std::lock_guard<std::mutex> lock(mutex_);
    fail("the connection failed");
}

void RoomProgress::requestStop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
    changed_.notify_all();
}

RoomProgress::Outcome RoomProgress::waitJoined(Deadline deadline) {
    return waitUntil(deadline, [this] { return joined_; });
}

RoomProgress::Outcome RoomProgress::waitUserOnline(const std::string& uid, Deadline deadline) {
    return waitUntil(deadline, [this, &uid] { return usersMet_.count(uid) > 0; });
}

RoomProgress::Outcome RoomProgress::waitLeft(Deadline deadline) {
    // Leaving is what a stop asks for, so a stop does not cut this wait short.
    std::unique_lock<std::mutex> lock(mutex_);
    // A failure does not end this wait either; only left() or the deadline does.
    return changed_.wait_until(lock, deadline, [this] { return left_; }) ? Outcome::Reached
                                                                          : Outcome::TimedOut;
}

RoomProgress::Outcome RoomProgress::stay(Deadline deadline) {
    // The condition never holds, so running into the deadline is the success case and is turned
    // from TimedOut into Reached.
    const Outcome outcome = waitUntil(deadline, [] { return false; });
    return outcome == Outcome::TimedOut ? Outcome::Reached : outcome;
}

bool RoomProgress::isJoined() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return joined_;
}

bool RoomProgress::stopRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopRequested_;
}

std::string RoomProgress::failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

template <typename Reached>
RoomProgress::Outcome RoomProgress::waitUntil(Deadline deadline, Reached reached) {
    std::unique_lock<std::mutex> lock(mutex_);
    Outcome outcome = Outcome::TimedOut;
    // The order of the tests sets the priority: a stop wins over a failure, and a failure over the
    // awaited event, even if all are true at once. If none holds by the deadline, the outcome
    // keeps its initial TimedOut. The lambda runs with the mutex held, so reached must not lock it
    // again.
    changed_.wait_until(lock, deadline, [&] {
        if (stopRequested_)
            outcome = Outcome::Stopped;
        else if (!failure_.empty())
            outcome = Outcome::Failed;
        else if (reached())
            outcome = Outcome::Reached;
        else
            return false;
        return true;
    });
    return outcome;
}

void RoomProgress::fail(const std::string& reason) {
    // Called with mutex_ held. The first reason is kept, since later failures are often only
    // consequences of it.
    if (failure_.empty())
        failure_ = reason;
    changed_.notify_all();
}
