#include "platform/thread/AsyncInvoker.h"

namespace orvo {

namespace {
// The invoker state whose closure the calling thread is running, so that a closure that
// destroys its own invoker does not wait for itself.
thread_local const void* tRunningState = nullptr;
} // namespace

AsyncInvoker::AsyncInvoker() : state_(std::make_shared<State>()) {}

AsyncInvoker::~AsyncInvoker() {
    state_->close();
}

bool AsyncInvoker::State::enter() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_)
        return false;
    ++running_;
    tRunningState = this;
    return true;
}

void AsyncInvoker::State::leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    tRunningState = nullptr;
    idle_.notify_all();
}

void AsyncInvoker::State::close() {
    std::unique_lock<std::mutex> lock(mutex_);
    closed_ = true;
    // A closure running on this very thread cannot finish while we wait here.
    const int mine = tRunningState == this ? 1 : 0;
    idle_.wait(lock, [this, mine] { return running_ <= mine; });
}

} // namespace orvo
