/*
 * Cuts the hidden middle out of an app id by length alone: 10 bytes show 3 and 3, 7 show 2 and 1.
 */
#include "room/AppIdMask.h"

#include <algorithm>

namespace orvo {

std::string maskAppId(const std::string& appId) {
    const size_t length = appId.size();
    const size_t hidden = std::min(length, std::max<size_t>(4, length > 6 ? length - 6 : 0));
    const size_t head = (length - hidden + 1) / 2;
    return appId.substr(0, head) + "******" + appId.substr(head + hidden);
}

} // namespace orvo
