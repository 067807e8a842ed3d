#include "platform/thread/AsyncInvoker.h"

namespace orvo {

AsyncInvoker::AsyncInvoker() : state_(std::make_shared<State>()) {}

AsyncInvoker::~AsyncInvoker() {
    state_->close();
}

bool AsyncInvoker::State::enter() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_)
        return false;
    calls_.begin(this);
    return true;
}

void AsyncInvoker::State::leave() {
    calls_.end(this);
}

void AsyncInvoker::State::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    // A closure running on this very thread (one that destroys its own invoker) is not
    // waited for: it cannot finish while we wait here.
    calls_.waitIdle(this);
}

} // namespace orvo
