#pragma once

#include "platform/thread/CriticalSection.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace orvo {

// The CDN push addresses the application asked to remove and the server has not yet told
// removed ("onRemovePublishStreamUrl"): a line lost meanwhile may have lost the request or its
// notice, so the rejoin settles what is still awaited here.
// Thread: any thread (the requests come from the application's); the lock is held for a store
// or a lookup.
class PushRemovals {
public:
    // What a "removePublishStreamUrl" goes out with, and its answer brings back: asked by the
    // application, or asked again to settle a removal after a rejoin.
    static constexpr uint64_t kAskedByApplication = 1;
    static constexpr uint64_t kAskedAgain = 2;

    void awaitRemoval(const std::string& url);
    // True when the removal of url was awaited; it is not any more.
    bool settle(const std::string& url);
    bool awaited(const std::string& url) const;
    std::vector<std::string> awaitedUrls() const;
    // The application left the room: nothing of it is settled any more.
    void forget();

private:
    mutable CriticalSection lock_;
    std::set<std::string> awaited_;
};

} // namespace orvo
