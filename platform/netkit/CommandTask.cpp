/*
 * Delegates the job queue and its thread to a Thread, which is named at construction and stopped
 * at destruction.
 */
#include "platform/netkit/CommandTask.h"

namespace orvo {

CommandTask::CommandTask(std::string name) : name_(std::move(name)) {
    // Uses the member, because the parameter has already been moved from.
    worker_.SetName(name_, nullptr);
}

CommandTask::~CommandTask() {
    stop();
}

bool CommandTask::start() {
    return worker_.Start();
}

void CommandTask::stop() {
    worker_.Stop();
}

bool CommandTask::isRunning() const {
    return worker_.IsRunning();
}

bool CommandTask::isCurrent() const {
    return worker_.IsCurrent();
}

void CommandTask::post(std::unique_ptr<QueuedTask> job) {
    worker_.PostTask(std::move(job));
}

} // namespace orvo
