#pragma once

#include "transport/HttpTransferClient.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvo {

// The real transfer client, noting what each post was asked to carry before it goes out, so a
// test sees the order and the request ids as the poster made them.
// Thread contract: posts from any thread; posts() from any thread.
class RecordingTransferClient : public HttpTransferClient {
public:
    struct Post {
        uint32_t requestId = 0;
        std::string tag;
        std::string url;
        int32_t timeoutSec = 0;
        int32_t method = 0;
        bool extraIsNull = false;
        int jsonHeader = 0;
    };

    RecordingTransferClient() : HttpTransferClient(Settings()) {}

    int postJson(uint32_t requestId, std::string tag, const std::string& url,
                 const HttpRequestParams& params, int jsonHeader) override;

    std::vector<Post> posts() const;

private:
    mutable std::mutex mutex_;
    std::vector<Post> posts_;
};

} // namespace orvo
