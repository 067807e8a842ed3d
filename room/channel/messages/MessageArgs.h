#pragma once

#include "common/JsonFields.h"
#include "common/JsonReader.h"
#include "common/JsonValue.h"
#include "common/TextOrEmpty.h"
#include "include/OrvoBase.h"
#include "room/channel/IChannelCore.h"

#include <functional>
#include <string>

namespace orvo {

// What the room-message operations do with their arguments and with what the room sends.
// Thread: any thread.

// onError(113, "") and 113.
inline int refuseNotJoined(IChannelCore& core) {
    core.onError(kOrvoErrNotJoined, "");
    return kOrvoErrNotJoined;
}

// A channel that has not finished joining, or that pauses in its leave for a call on the
// engine thread, refuses with onError(113, "") and 113; 0 when joined.
inline int refuseUnlessJoined(IChannelCore& core) {
    if (core.currentJoinStep() == JoinStep::kJoined && !core.pausedInLeaveHere())
        return kOrvoOk;
    return refuseNotJoined(core);
}

// As refuseUnlessJoined, for a call that sends from its own thread: a leave's pause counts on
// every thread, since the message would follow "leaveRoom".
inline int refuseUnlessJoinedToSend(IChannelCore& core) {
    return core.stillJoined() ? kOrvoOk : refuseNotJoined(core);
}

// What a send's result means to the application: a message too large for the transport was not
// sent and reports onError(2, "") with 2; 0 otherwise.
inline int reportUnsent(IChannelCore& core, int sent) {
    if (sent != kOrvoOk)
        core.onError(sent, "");
    return sent;
}

// Hands a message over from the calling thread, as send does, while the channel is in its
// room: it goes out ahead of a leave's "leaveRoom", or, when a leave has begun since the call
// first found the channel joined, it is not sent and answers onError(113, "") and 113. Other
// answers as reportUnsent.
inline int sendInRoom(IChannelCore& core, const std::function<int()>& send) {
    int sent = kOrvoOk;
    if (!core.handOverInRoom([&] { sent = send(); }))
        return refuseNotJoined(core);
    return reportUnsent(core, sent);
}

// The application's JSON text as a value: null for a null or empty text. False when the text
// does not parse; value then holds what the reader produced.
inline bool parseOptionalJson(const char* text, JsonValue& value) {
    value = JsonValue();
    if (!text || !*text)
        return true;
    return parseJson(text, value);
}

} // namespace orvo
