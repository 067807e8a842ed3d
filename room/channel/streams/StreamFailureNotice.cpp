/*
 * Builds a failure notice from two sources: the stream id and the disconnect flag come from the
 * message body, the owner's details from the stream map.
 */
#include "room/channel/streams/StreamFailureNotice.h"

#include "common/JsonFields.h"
#include "logger/LogStatement.h"
#include "room/channel/streams/StreamMap.h"

namespace orvo {

StreamFailureNotice readStreamFailureNotice(const char* event, const JsonValue& body,
                                            const StreamMap& streams, const std::string& logIds) {
    const JsonObject object = body.asObject();
    StreamFailureNotice notice;
    notice.streamId = memberText(object, "streamId");
    const JsonValue* force = memberOf(object, "forceDisconnect");
    notice.forceDisconnect = force && force->asBool();
    const StreamOwner* owner = streams.find(notice.streamId);
    // The stream id and flag are already set here, so only the owner's fields stay empty;
    // handleSubscribeFailMsg stops on the empty connection id.
    if (!owner) {
        ORVO_LOG_LINE(kSdkLogWarning) << "[callback] " << event << ". stream-id: "
                                      << notice.streamId << ". not found this stream" << logIds;
        return notice;
    }
    notice.connectionId = owner->connectionId;
    notice.userId = owner->userId;
    notice.type = owner->type;
    return notice;
}

} // namespace orvo
