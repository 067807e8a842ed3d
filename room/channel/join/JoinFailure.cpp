/*
 * Translates a server result into an onError code and two texts. JoinFlow::handleJoinFailure gives
 * the message to onError and the report text to the "room_enter" report, so changing one text
 * leaves the other channel as it was.
 */
#include "room/channel/join/JoinFailure.h"

#include "OrvoBase.h"
#include "room/ChannelErrors.h"

namespace orvo {

// Several results share one error code: 31001 and 31002 both give kChannelErrTokenInvalid, and
// only the texts tell them apart. 31003 has its own code, so an expired token can be recognised
// without reading the message.
JoinFailure joinFailureFor(int serverResult) {
    switch (serverResult) {
    case 3002:
        return {kChannelErrInvalidApp, "Join channel failed, company frozen.", "公司已经冻结"};
    case 4001:
        return {kChannelErrInvalidApp, "Join channel failed, invalid company.", "无效的企业"};
    case 4007:
        return {kChannelErrInvalidApp, "Join channel failed, invalid channel.", "通道异常"};
    case 4112:
        return {kChannelErrConcurrencyLimit, "Enterprise concurrent points exceed the limit.",
                "点数超限"};
    case 4999:
        return {kChannelErrUserBarred, "Join channel failed, user is in blacklist.", "黑名单"};
    case 11001:
        return {kChannelErrInvalidApp, "Join channel failed, invalid channel id.",
                "通道名字不合法"};
    case 21001:
        return {kChannelErrInvalidApp, "Join channel failed, not a paas appid.",
                "企业类型非pass类型"};
    case 21002:
        return {kChannelErrInvalidApp, "Join channel failed, internal error.", "内部编号异常"};
    case 21003:
        return {kChannelErrInvalidApp, "Join channel failed, failed to create channel.",
                "通道创建失败"};
    case 31001:
        return {kChannelErrTokenInvalid, "Join channel failed, failed to verify token.",
                "token验证失败"};
    case 31002:
        return {kChannelErrTokenInvalid,
                "Join channel failed, exception occur when verifing token.", "token解密异常"};
    case 31003:
        return {kChannelErrTokenExpired, "Join channel failed", "token过期"};
    // The number goes into the text because the error code is the same for each unlisted result:
    // 5000 gives "Join channel failed (5000)." in both fields.
    default: {
        std::string message = "Join channel failed (" + std::to_string(serverResult) + ").";
        return {kOrvoErrJoinRefused, message, message};
    }
    }
}

} // namespace orvo
