#pragma once

#include "logger/LogMgr.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvo {

// A log sink that keeps every message with its level and the thread that logged it, for tests
// that check what the system logs and where. Registers itself with the current log manager
// and leaves it when destroyed (a manager deleted meanwhile has already forgotten it).
class LogLineRecorder : public SdkLogSink {
public:
    struct Line {
        int level;
        std::string text;
        std::thread::id thread;
    };

    LogLineRecorder();
    ~LogLineRecorder() override;

    void onLog(int level, const char* msg, const char* file, const char* func, int line) override;

    std::vector<Line> lines() const;
    // The lines whose text contains part.
    std::vector<Line> linesWith(const std::string& part) const;
    // True once a line containing part was logged, false when the deadline passed first.
    bool waitForLine(const std::string& part,
                     std::chrono::milliseconds deadline = std::chrono::seconds(5)) const;

private:
    LogMgr* manager_;
    mutable std::mutex mutex_;
    mutable std::condition_variable logged_;
    std::vector<Line> lines_;
};

} // namespace orvo
