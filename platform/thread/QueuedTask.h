#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace orvo {

// A unit of work owned by the queue that holds it. Dropping an unrun task destroys it, which is
// how a waiting caller learns that its work will never run.
// Thread: Run on the loop thread that holds the task; destroyed there or by the poster.
class QueuedTask {
public:
    virtual ~QueuedTask() = default;
    virtual void Run() = 0;
};

template <class Closure>
class ClosureTask : public QueuedTask {
public:
    template <class Arg>
    explicit ClosureTask(Arg&& closure) : closure_(std::forward<Arg>(closure)) {}
    void Run() override { closure_(); }

private:
    Closure closure_;
};

template <class Closure>
std::unique_ptr<QueuedTask> makeTask(Closure&& closure) {
    return std::make_unique<ClosureTask<std::decay_t<Closure>>>(std::forward<Closure>(closure));
}

} // namespace orvo
