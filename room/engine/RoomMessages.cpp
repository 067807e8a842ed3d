#include "room/engine/RoomMessages.h"

#include "room/OrvoChannelImpl.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/NotYetBuilt.h"

namespace orvo {

int RoomMessages::setProperty(const char* /*id*/, const char* /*toID*/,
                                const char* /*propertiesJson*/) {
    return kNotYetBuilt;
}
int RoomMessages::sendChatMsg(const char* /*toID*/, const char* /*msg*/,
                                const char* /*extraDataJson*/) {
    return kNotYetBuilt;
}
int RoomMessages::pubMsg(const char* /*name*/, const char* /*id*/, const char* /*toID*/,
                           const char* /*dataJson*/, const char* /*associatedUserID*/,
                           const char* /*associatedMsgID*/, bool /*save*/,
                           const char* /*extraDataJson*/) {
    return kNotYetBuilt;
}
int RoomMessages::delMsg(const char* /*name*/, const char* /*id*/, const char* /*toID*/) {
    return kNotYetBuilt;
}
int RoomMessages::delMsg2(const char* /*name*/, const char* /*id*/, const char* /*toID*/,
                            const char* /*dataJson*/) {
    return kNotYetBuilt;
}
int RoomMessages::sendCustomMessage(const char* /*name*/, const char* /*dataJson*/) {
    return kNotYetBuilt;
}
int RoomMessages::evictUser(const char* /*id*/, int /*reason*/) { return kNotYetBuilt; }
int RoomMessages::setSignalServerTranslateLanguage(const char* /*toID*/, const char* /*language*/) {
    return kNotYetBuilt;
}
int RoomMessages::setFromTranslateLanguage(const char* /*msg*/, const char* /*language*/) {
    return kNotYetBuilt;
}
int RoomMessages::eventReport(const char* eventJson) {
    if (RefPtr<OrvoChannelImpl> channel = channels_.defaultChannel())
        channel->eventReport(eventJson);
    return kOrvoOk;
}
int RoomMessages::mediaEngineExtension(int /*value1*/, int /*value2*/) { return kNotYetBuilt; }

} // namespace orvo
