/*
 * Notes the arguments of each JSON post under a lock and then hands the same post to the base
 * client.
 */
#include "tests/support/RecordingTransferClient.h"

#include <utility>

namespace orvo {

int RecordingTransferClient::postJson(uint32_t requestId, std::string tag, const std::string& url,
                                      const HttpRequestParams& params, int jsonHeader) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posts_.push_back({requestId, tag, url, params.timeoutSec, params.method,
                          params.extra.isNull(), jsonHeader});
    }
    // Forwarded outside the lock, so posts() is not held up by the base call; tag is moved only
    // here, after its copy was recorded.
    return HttpTransferClient::postJson(requestId, std::move(tag), url, params, jsonHeader);
}

std::vector<RecordingTransferClient::Post> RecordingTransferClient::posts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return posts_;
}

} // namespace orvo
