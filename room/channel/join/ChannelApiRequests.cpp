/*
 * Turns the values of a getconfig or renewToken call into a filled HttpApiRequest. Each make
 * function builds its query text and hands it to fillRequest together with the values to check,
 * and the request is written only once these pass. The text builders check nothing themselves, so
 * the log can call getConfigQueryText directly.
 */
#include "room/channel/join/ChannelApiRequests.h"

#include <initializer_list>
#include <utility>

namespace orvo {
namespace {

// Every value a call carries goes unencoded; any one being unsafe refuses the call.
bool fillRequest(std::initializer_list<const std::string*> values, const std::string& apiHost,
                 const char* path, std::string query, HttpApiRequest& request) {
    // The checks come before the first write, so a refused call leaves the caller's request as it
    // was.
    for (const std::string* value : values)
        if (!isSafeQueryValue(*value))
            return false;
    request.userValue = 0;
    request.userText.clear();
    request.host = apiHost;
    request.path = path;
    request.query = std::move(query);
    request.updateLengths();
    return true;
}

} // namespace

bool isSafeQueryValue(const std::string& value) {
    for (char c : value) {
        // Where plain char is signed, the bytes of non-ASCII UTF-8 text are negative; without the
        // cast they would compare below 0x20 and be refused as control characters.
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
    if (!query.token.empty())
        text += "&token=" + (withTokenValue ? query.token : std::string());
    text += "&restrict=0&channel_type=" + query.channelType;
    if (!query.bundleId.empty())
        text += "&bundle_id=" + query.bundleId;
    return text;
}

std::string renewTokenQueryText(const RenewTokenQuery& query) {
    return "channel=" + query.channelId + "&authkey=" + query.appId + "&userid=" + query.userId +
           "&token=" + query.token;
}

std::string tokenOfRenewTokenQuery(const std::string& query) {
    static const std::string kTokenKey = "&token=";
    // Searched from the end because renewTokenQueryText writes the token last:
    // "channel=a&authkey=b&userid=c&token=t" gives "t". A new pair added after the token would end
    // up in the result.
    const size_t key = query.rfind(kTokenKey);
    return key == std::string::npos ? std::string() : query.substr(key + kTokenKey.size());
}

bool makeGetConfigRequest(const GetConfigQuery& query, const std::string& apiHost,
                          HttpApiRequest& request) {
    return fillRequest({&query.userId, &query.appId, &query.token, &query.bundleId}, apiHost,
                       kGetConfigPath, getConfigQueryText(query), request);
}

bool makeRenewTokenRequest(const RenewTokenQuery& query, const std::string& apiHost,
                           HttpApiRequest& request) {
    return fillRequest({&query.appId, &query.userId, &query.token}, apiHost, kRenewTokenPath,
                       renewTokenQueryText(query), request);
}

} // namespace orvo
