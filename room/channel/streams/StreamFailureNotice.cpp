#include "room/channel/streams/StreamFailureNotice.h"

#include "common/JsonFields.h"

namespace orvo {

StreamFailureNotice readStreamFailureNotice(const JsonValue& body) {
    const JsonObject object = body.asObject();
    StreamFailureNotice notice;
    notice.streamId = memberText(object, "streamId");
    const JsonValue* force = memberOf(object, "forceDisconnect");
    notice.forceDisconnect = force && force->asBool();
    return notice;
}

} // namespace orvo
