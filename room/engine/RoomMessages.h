#pragma once

#include "include/OrvoRecords.h"

#include <cstdint>

namespace orvo {

class ChannelMap;

// The room messages the engine hands to its default channel without waiting (properties, chat,
// published messages, custom messages, eviction, translation, the application's event reports),
// and the media engine's extension.
// Declared, not built yet: each operation does nothing and answers kNotYetBuilt, false or
// nothing, unless its line says otherwise.
// Thread: every operation runs on the calling thread.
class RoomMessages {
public:
    explicit RoomMessages(ChannelMap& channels) : channels_(channels) {}

    int setProperty(const char* id, const char* toID, const char* propertiesJson);
    int sendChatMsg(const char* toID, const char* msg, const char* extraDataJson);
    int pubMsg(const char* name, const char* id, const char* toID, const char* dataJson,
               const char* associatedUserID, const char* associatedMsgID, bool save,
               const char* extraDataJson);
    int delMsg(const char* name, const char* id, const char* toID);
    int delMsg2(const char* name, const char* id, const char* toID, const char* dataJson);
    int sendCustomMessage(const char* name, const char* dataJson);
    int evictUser(const char* id, int reason);
    int setSignalServerTranslateLanguage(const char* toID, const char* language);
    int setFromTranslateLanguage(const char* msg, const char* language);
    // Hands the report to the default channel (sent on the engine thread); 0.
    int eventReport(const char* eventJson);
    int mediaEngineExtension(int value1, int value2);

private:
    ChannelMap& channels_;
};

} // namespace orvo
