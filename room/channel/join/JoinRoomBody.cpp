/*
 * Turns the channel's join values into the JSON body of "joinRoom", changing nothing but the
 * object it returns. joinRoomBody fills the top level and nests the client description built by
 * sdkInfo, which takes the location as the inputs give it.
 */
#include "room/channel/join/JoinRoomBody.h"

#include "common/JsonReader.h"

namespace orvo {
namespace {

JsonObject sdkInfo(const JoinRoomInputs& inputs) {
    const UserLocationInfo& location = inputs.location;
    JsonObject info;
    info["name"] = inputs.sdkName;
    info["version"] = inputs.sdkVersion;
    info["osversion"] = inputs.osVersion;
    info["devicemodel"] = inputs.deviceModel;
    info["cpuarchitecture"] = inputs.cpuArchitecture;
    // Empty parts keep their colons, so a location with no country, province or city is sent as
    // "::".
    info["area"] = location.country + ":" + location.province + ":" + location.city;
    info["perators"] = location.isp;
    info["ip"] = location.self_ip;
    info["channelname"] = inputs.channelId;
    if (!location.area_id.empty())
        info["areaid"] = location.area_id;
    return info;
}

} // namespace

JsonObject joinRoomBody(const JoinRoomInputs& inputs) {
    JsonObject body;
    body["userId"] = inputs.userId;
    body["roomId"] = inputs.serialId;
    const char* clientAction = nullptr;
    if (inputs.cdnLivePusher)
        clientAction = "cdnLivePusher";
    if (inputs.localRecorder)
        clientAction = "localRecorder";
    if (inputs.cloudMediaSource)
        clientAction = "cloudMediaSource";
    if (clientAction)
        body["clientActionid"] = clientAction;
    JsonValue properties;
    // The join info travels as a nested JSON value, not as quoted text; text that fails to parse
    // leaves the key out and does not stop the join.
    if (!inputs.joinInfo.empty() && parseJson(inputs.joinInfo, properties))
        body["properties"] = std::move(properties);
    body["version"] = int32_t{3};
    body["vcodec"] = int32_t{2};
    body["sdkinfo"] = sdkInfo(inputs);
    body["signKey"] = inputs.joinSignalSign;
    body["channelmode"] = inputs.channelProfile != 0 ? "live" : "rtc";
    body["clientrole"] = inputs.clientRole == 2 ? "audience" : "host";
    return body;
}

} // namespace orvo
