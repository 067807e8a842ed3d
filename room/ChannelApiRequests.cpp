/*
 * Builds the getconfig and renewToken requests by joining the values into the query unencoded,
 * which is why user id and token are checked first. When that check fails, the request is left
 * untouched.
 */
#include "room/ChannelApiRequests.h"

namespace orvo {
namespace {

void fillRequest(const std::string& apiHost, const char* path, std::string query,
                 HttpApiRequest& request) {
    request.userValue = 0;
    request.userText.clear();
    request.host = apiHost;
    request.path = path;
    request.query = std::move(query);
    // Comes last, once host, path and query have their final values.
    request.updateLengths();
}

} // namespace

bool isSafeQueryValue(const std::string& value) {
    for (char c : value) {
        // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is
        // signed, and would be refused as control characters.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || byte == ' ')
            return false;
        switch (c) {
        case '&':
        case '=':
        case '?':
        case '#':
        case '%':
        case '+':
            return false;
        default:
            break;
        }
    }
    return true;
}

std::string channelTypeText(int channelProfile) {
    return channelProfile == 0 ? "1" : "0";
}

std::string getConfigQueryText(const GetConfigQuery& query, bool withTokenValue) {
    std::string text = "channel_id=" + query.channelId + "&user_id=" + query.userId;
    if (!query.appId.empty())
        text += "&app_id=" + query.appId;
    // Without withTokenValue the key stays but its value is left out, so the text shows that a
    // token was set without revealing it.
    if (!query.token.empty())
        text += "&token=" + (withTokenValue ? query.token : std::string());
    text += "&restrict=0&channel_type=" + query.channelType;
    if (!query.bundleId.empty())
        text += "&bundle_id=" + query.bundleId;
    return text;
}

// Unlike the getconfig text, this one writes its keys even for empty values; the app id goes under
// "authkey".
std::string renewTokenQueryText(const RenewTokenQuery& query) {
    return "channel=" + query.channelId + "&authkey=" + query.appId + "&userid=" + query.userId +
           "&token=" + query.token;
}

bool makeGetConfigRequest(const GetConfigQuery& query, const std::string& apiHost,
                          HttpApiRequest& request) {
    if (!isSafeQueryValue(query.userId) || !isSafeQueryValue(query.token))
        return false;
    fillRequest(apiHost, kGetConfigPath, getConfigQueryText(query), request);
    return true;
}

bool makeRenewTokenRequest(const RenewTokenQuery& query, const std::string& apiHost,
                           HttpApiRequest& request) {
    if (!isSafeQueryValue(query.userId) || !isSafeQueryValue(query.token))
        return false;
    fillRequest(apiHost, kRenewTokenPath, renewTokenQueryText(query), request);
    return true;
}

} // namespace orvo
