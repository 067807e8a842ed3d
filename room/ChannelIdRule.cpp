/*
 * Checks a channel id byte by byte against fixed ASCII ranges.
 */
#include "room/ChannelIdRule.h"

namespace orvo {

bool isValidChannelId(const std::string& channelId) {
    // The loop alone would accept an empty id.
    if (channelId.empty() || channelId.size() > kMaxChannelIdLength)
        return false;
    for (char c : channelId) {
        const bool letterOrDigit =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letterOrDigit)
            return false;
    }
    return true;
}

} // namespace orvo
