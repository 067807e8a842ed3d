// The answers a channel reads from servers, on any text: getconfig and renewToken answers and
// the joinRoom acknowledgement, read the way the channel reads them.
#include "common/JsonReader.h"
#include "common/RapidJsonReader.h"
#include "fuzz/QuietJsonReader.h"
#include "room/channel/join/JoinAckReader.h"
#include "room/channel/join/RoomCheckAnswer.h"

#include <string>

using namespace orvo;

namespace {

void readAnswers(const JsonValue& answer) {
    ChannelSessionInfo session;
    readCheckRoomAnswer(answer, session,
                        [&session](const JsonObject& object) { return parseSerialInfo(object, session); });
    for (const SignalLineInfo& line : session.signalLines)
        (void)signalLineText(line);
    readRenewTokenAnswer(answer, session);
    (void)answerTextForLog(answer);

    const JsonArray args = answer.asArray();
    for (const char* event : {"joinRoom", kJoinOtherRoomEvent, "publish", "leave"})
        (void)readAckResult(event, args);
    (void)readJoinAckRoom(args);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    JsonValue lenient;
    parseJson(text, lenient);
    readAnswers(lenient);
    JsonValue strict;
    if (parseJsonWithRapidJson(text, strict))
        readAnswers(strict);
    return 0;
}
