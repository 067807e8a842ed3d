#pragma once

#include "transport/UdpClientMgr.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace orvo {

// Records every API answer with the tick it arrived at. Lives on the test's stack: the
// reference count is only checked, never deletes.
// Thread contract: any thread.
class RecordingApiObserver : public IApiResultObserver {
public:
    struct Result {
        HttpApiRequest request;
        HttpApiResponse response;
        uint32_t attempts;
    };

    int AddRef() override;
    int Release() override;
    // References held by others than the test.
    int references() const;
    // Waits until others hold `count` references; false at the deadline.
    bool waitReferences(int count, std::chrono::milliseconds deadline = std::chrono::seconds(5)) const;

    void OnApiResult(const HttpApiRequest& request, const HttpApiResponse& response,
                     uint32_t attempts) override;
    // Runs inside every answer, before it is recorded.
    void setOnResult(std::function<void()> hook);

    std::vector<Result> results() const;
    size_t count() const;
    // Waits until at least `count` answers have arrived; false at the deadline.
    bool waitFor(size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(5)) const;

private:
    mutable std::mutex mutex_;
    int references_ = 1;
    mutable std::condition_variable changed_;
    std::vector<Result> results_;
    std::function<void()> hook_;
};

} // namespace orvo
