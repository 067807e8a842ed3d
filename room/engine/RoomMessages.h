#pragma once

#include "include/OrvoRecords.h"

#include "room/engine/MediaEngineHold.h"

#include <cstdint>

namespace orvo {

class ChannelMap;
class OrvoChannelImpl;

// The room messages the engine hands to its default channel without waiting (properties, chat,
// published messages, custom messages, eviction, translation, the application's event reports),
// and the media engine's extension.
// The message forwarders test nothing and log nothing: with a default channel they call its
// operation of the same name (setFromTranslateLanguage: requestChatTranslation) and answer what
// it answers (113 with onError while not joined, 2 for a JSON text that does not parse, which
// only the answer tells); without one they answer 0.
// Thread: every operation runs on the calling thread and never waits for the engine thread; a
// forwarder holds the default channel and the engine for its length (ApplicationCallHold).
class RoomMessages {
public:
    RoomMessages(ChannelMap& channels, MediaEngineHold& mediaEngine)
        : channels_(channels), mediaEngine_(mediaEngine) {}

    int setProperty(const char* id, const char* toID, const char* propertiesJson);
    int sendChatMsg(const char* toID, const char* msg, const char* extraDataJson);
    int pubMsg(const char* name, const char* id, const char* toID, const char* dataJson,
               const char* associatedUserID, const char* associatedMsgID, bool save,
               const char* extraDataJson);
    int delMsg(const char* name, const char* id, const char* toID);
    int delMsg2(const char* name, const char* id, const char* toID, const char* dataJson);
    int sendCustomMessage(const char* name, const char* dataJson);
    int evictUser(const char* id, int reason);
    int setSignalServerTranslateLanguage(const char* id, const char* language);
    int setFromTranslateLanguage(const char* msg, const char* language);
    // Hands the report to the default channel (sent on the engine thread); 0.
    int eventReport(const char* eventJson);
    // IMediaEngine::extension(0, value1, value2) and 0; -1 without a media engine. No
    // initialised test.
    int mediaEngineExtension(int value1, int value2);

private:
    template <class Call>
    int forward(Call&& call);

    ChannelMap& channels_;
    MediaEngineHold& mediaEngine_;
};

} // namespace orvo
