/*
 * Makes and recognises the ids of network-test channels; the check is exact, so the user id can be
 * cut out of an id that passed it.
 */
#include "room/NetworkTestChannelId.h"

#include "platform/os/SystemInfo.h"

#include <cstring>

namespace orvo {
namespace {

// Thirty-two digits and four dashes.
constexpr size_t kGuidLength = 36;

bool isGuidText(const std::string& text) {
    if (text.size() != kGuidLength)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Behind groups of 8, 4, 4 and 4 digits the dashes fall on these positions.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string makeNetworkTestChannelId() {
    return os::createGuid() + kNetworkTestRoomSuffix;
}

// The length is compared first, so the positions used behind it lie inside the text.
bool isNetworkTestChannelId(const std::string& channelId) {
    const size_t suffixLength = std::strlen(kNetworkTestRoomSuffix);
    return channelId.size() == kGuidLength + suffixLength &&
           channelId.compare(kGuidLength, suffixLength, kNetworkTestRoomSuffix) == 0 &&
           isGuidText(channelId.substr(0, kGuidLength));
}

std::string networkTestUserId(const std::string& channelId) {
    return isNetworkTestChannelId(channelId) ? channelId.substr(0, kGuidLength) : std::string();
}

} // namespace orvo
