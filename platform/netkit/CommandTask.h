#pragma once

#include "platform/thread/QueuedTask.h"
#include "platform/thread/Thread.h"

#include <memory>
#include <string>
#include <utility>

namespace orvo {

// One named worker thread that runs posted jobs one at a time, in the order they were posted.
//
// Thread contract: every method may be called from any thread. A job posted while the task is
// not running, or still queued when it stops, is destroyed without running.
class CommandTask {
public:
    explicit CommandTask(std::string name);
    // Stops the task (see stop).
    ~CommandTask();
    CommandTask(const CommandTask&) = delete;
    CommandTask& operator=(const CommandTask&) = delete;

    // Starts the worker; false when it already runs or its thread cannot be created.
    bool start();
    // Lets the running job finish, destroys the queued ones unrun and joins the worker. Called
    // from a job of this task it cannot join: the worker then ends after that job.
    void stop();
    bool isRunning() const;
    // True on the worker thread.
    bool isCurrent() const;
    const std::string& name() const { return name_; }

    // Any thread; never blocks on the job.
    void post(std::unique_ptr<QueuedTask> job);
    template <class Closure>
    void post(Closure&& closure) {
        post(makeTask(std::forward<Closure>(closure)));
    }

private:
    const std::string name_;
    Thread worker_;
};

} // namespace orvo
