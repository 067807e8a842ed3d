/*
 * Takes connection ids apart, either blindly at each ':' or after a known user id.
 */
#include "room/ConnectionId.h"

#include "common/StringUtils.h"

#include <vector>

namespace orvo {

void parseConnectionId(const std::string& connectionId, std::string& uid, std::string& type,
                       std::string& sourceId) {
    const std::vector<std::string> pieces = splitString(connectionId, ":");
    uid = pieces[0];
    if (pieces.size() >= 2)
        type = pieces[1];
    if (pieces.size() >= 3)
        sourceId = pieces[2];
}

bool splitConnectionIdOfUser(const std::string& connectionId, const std::string& userId,
                             std::string& type, std::string& sourceId) {
    // The size test comes first because the last test reads the byte after the user id. That byte
    // keeps user "u1" from matching "u12:video".
    if (connectionId.size() <= userId.size() ||
        connectionId.compare(0, userId.size(), userId) != 0 || connectionId[userId.size()] != ':')
        return false;
    // Only the rest is split, so "a:b:video:cam" for user "a:b" gives "video" and "cam".
    const std::vector<std::string> pieces =
        splitString(connectionId.substr(userId.size() + 1), ":");
    type = pieces[0];
    if (pieces.size() >= 2)
        sourceId = pieces[1];
    return true;
}

} // namespace orvo
