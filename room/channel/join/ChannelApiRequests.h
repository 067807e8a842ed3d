#pragma once

#include "transport/HttpApiRequest.h"

#include <string>

namespace orvo {

// The two API calls of a channel, built exactly as the API host reads them. The host takes query
// values unencoded, so a user id, token, app id or bundle id that could add, end or reshape a
// pair is refused instead of sent (isSafeQueryValue). All functions are pure and thread-safe.

inline constexpr const char* kGetConfigPath = "/ClientAPI/v3/getconfig";
inline constexpr const char* kRenewTokenPath = "/ClientAPI/renewToken";

// The values of a getconfig query. Empty appId, token and bundleId leave their pairs out.
struct GetConfigQuery {
    std::string channelId;
    std::string userId;
    std::string appId;
    std::string token;
    std::string channelType;  // channelTypeText(profile), or "2" for the network test
    std::string bundleId;
};

// The values of a renewToken query; every pair is always present.
struct RenewTokenQuery {
    std::string channelId;
    std::string appId;
    std::string userId;
    std::string token;
};

// False when the value holds '&', '=', '?', '#', '%', '+', a blank or a control character
// (below 0x20 or 0x7F). The empty text is safe.
bool isSafeQueryValue(const std::string& value);

// The "channel_type" value: "1" for the communication profile (0), "0" for any other.
std::string channelTypeText(int channelProfile);

// "channel_id=<id>&user_id=<uid>[&app_id=<app>][&token=<token>]&restrict=0&channel_type=<t>
// [&bundle_id=<bundle>]". With withTokenValue false the token pair keeps its key but not its
// value, for the log.
std::string getConfigQueryText(const GetConfigQuery& query, bool withTokenValue = true);
// "channel=<id>&authkey=<app>&userid=<uid>&token=<token>".
std::string renewTokenQueryText(const RenewTokenQuery& query);
// The token that a renewToken query sends: the text after its last "&token=" (a safe token
// holds no '&'), empty without one. Each answer thus names its own token, however many
// renewals are outstanding.
std::string tokenOfRenewTokenQuery(const std::string& query);

// Fills request (host, path, query; userValue 0 and userText empty) for the API host apiHost.
// False, request untouched, when the user id, app id, token or bundle id is not a safe query
// value.
bool makeGetConfigRequest(const GetConfigQuery& query, const std::string& apiHost,
                          HttpApiRequest& request);
bool makeRenewTokenRequest(const RenewTokenQuery& query, const std::string& apiHost,
                           HttpApiRequest& request);

} // namespace orvo
