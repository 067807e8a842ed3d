/*
 * Stores log messages under a mutex as they are delivered, and lets a test copy, filter or wait
 * for them. Each stored line wakes the waiters, which then search the lines again.
 */
#include "tests/support/LogLineRecorder.h"

#include "logger/LogSettings.h"

namespace orvo {

LogLineRecorder::LogLineRecorder() : manager_(getLogMgr()) {
    manager_->addSink(this);
}

LogLineRecorder::~LogLineRecorder() {
    // Only a manager that still exists can hold the sink.
    std::lock_guard<std::mutex> lock(gLogMutex);
    // Compares the pointers only, because manager_ may point to a deleted manager by now.
    if (getLogMgr() == manager_)
        manager_->removeSink(this);
}

void LogLineRecorder::onLog(int level, const char* msg, const char* /*file*/,
                            const char* /*func*/, int /*line*/) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A null msg becomes an empty text, since a std::string must not be built from null.
    lines_.push_back(Line{level, msg ? msg : "", std::this_thread::get_id()});
    logged_.notify_all();
}

std::vector<LogLineRecorder::Line> LogLineRecorder::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<LogLineRecorder::Line> LogLineRecorder::linesWith(const std::string& part) const {
    std::vector<Line> found;
    // Searches a copy, so logging threads are not blocked meanwhile.
    for (const Line& line : lines())
        if (line.text.find(part) != std::string::npos)
            found.push_back(line);
    return found;
}

bool LogLineRecorder::waitForLine(const std::string& part,
                                  std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before the first wait, so a line logged before the call counts too.
    return logged_.wait_for(lock, deadline, [&] {
        for (const Line& line : lines_)
            if (line.text.find(part) != std::string::npos)
                return true;
        return false;
    });
}

} // namespace orvo
