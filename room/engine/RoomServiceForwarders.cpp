/*
 * Passes engine-level room requests on to the default channel. Each public operation wraps its
 * channel call in a lambda and gives it to forward, which tests for initialisation, takes hold of
 * the default channel and runs the lambda before it returns. That is why the lambdas can capture
 * arguments by reference. The only state here is the reference to the engine core, and the
 * arguments go to the channel untested.
 */
#include "room/engine/RoomServiceForwarders.h"

#include "room/OrvoChannelImpl.h"
#include "room/channel/ApplicationCallHold.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/IEngineCore.h"

namespace orvo {
namespace {

// The recording operations answer -1 also when the engine is not initialised.
constexpr int kRecordNotInitialized = kOrvoFailed;

} // namespace

// notInitialized sets only the return value; the code given to onError is the same for all
// callers. Before initialisation startServerRecord reports kOrvoErrNotInitialized and returns
// kOrvoFailed, while playAVFileFromLibrary both reports and returns kOrvoErrNotInitialized.
template <class Call>
int RoomServiceForwarders::forward(int notInitialized, Call&& call) {
    // This test comes before the hold, so the two early exits stay distinct: a missing
    // initialisation raises onError, a missing default channel answers kOrvoFailed silently.
    if (!core_.isInitialized()) {
        core_.onError(kOrvoErrNotInitialized, "");
        return notInitialized;
    }
    // held has to be a named local that outlives the call below. As a temporary it would let go of
    // the channel and the engine before the lambda used them.
    const ApplicationCallHold held(core_.mediaHold(), core_.channels());
    if (!held.channel())
        return kOrvoFailed;
    return call(*held.channel());
}

int RoomServiceForwarders::playAVFileFromLibrary(const char* url, const char* streamInfo) {
    return forward(kOrvoErrNotInitialized, [&](OrvoChannelImpl& c) {
        return c.playAVFileFromLibrary(url, streamInfo);
    });
}
int RoomServiceForwarders::unplayAVFileFromLibrary(const char* url) {
    return forward(kOrvoErrNotInitialized,
                   [&](OrvoChannelImpl& c) { return c.unplayAVFileFromLibrary(url); });
}
// The answer of forward is dropped, so the caller learns of a missing initialisation only through
// onError and of a missing default channel not at all. The lambda still returns a value because
// forward returns int.
void RoomServiceForwarders::seekAVFileFromLibrary(const char* url, uint64_t position) {
    forward(kOrvoErrNotInitialized,
            [&](OrvoChannelImpl& c) { return c.seekAVFileFromLibrary(url, position); });
}
void RoomServiceForwarders::pauseAVFileFromLibrary(const char* url, bool pause) {
    forward(kOrvoErrNotInitialized,
            [&](OrvoChannelImpl& c) { return c.pauseAVFileFromLibrary(url, pause); });
}
// kOrvoFailed has two sources in forward for the recording operations: no initialisation and no
// default channel. Only the first comes with onError, so the result alone does not tell them
// apart.
int RoomServiceForwarders::startServerRecord(int recordType, int convert, int layout) {
    return forward(kRecordNotInitialized, [&](OrvoChannelImpl& c) {
        return c.startServerRecord(recordType, convert, layout);
    });
}
int RoomServiceForwarders::stopServerRecord() {
    return forward(kRecordNotInitialized, [](OrvoChannelImpl& c) { return c.stopServerRecord(); });
}
int RoomServiceForwarders::pauseServerRecord() {
    return forward(kRecordNotInitialized, [](OrvoChannelImpl& c) { return c.pauseServerRecord(); });
}
int RoomServiceForwarders::resumeServerRecord() {
    return forward(kRecordNotInitialized,
                   [](OrvoChannelImpl& c) { return c.resumeServerRecord(); });
}
// The caller is blocked while the channel's body runs on the engine thread, so the hold taken in
// forward lasts through that wait. Calling this with a lock that engine-thread work needs would
// deadlock.
int RoomServiceForwarders::joinOtherChannel(const char* channelId, const char* optionsJson) {
    return forward(kOrvoErrNotInitialized, [&](OrvoChannelImpl& c) {
        return c.joinOtherChannel(channelId, optionsJson);
    });
}
int RoomServiceForwarders::leaveOtherChannel(const char* optionsJson) {
    return forward(kOrvoErrNotInitialized,
                   [&](OrvoChannelImpl& c) { return c.leaveOtherChannel(optionsJson); });
}
int RoomServiceForwarders::setAVFileFromLibraryToID(const char* url, const char* toID,
                                                    const char* userId) {
    return forward(kOrvoErrNotInitialized, [&](OrvoChannelImpl& c) {
        return c.setAVFileFromLibraryToID(url, toID, userId);
    });
}
int RoomServiceForwarders::setPublishToID(const char* sourceId, const char* toID) {
    return forward(kOrvoErrNotInitialized,
                   [&](OrvoChannelImpl& c) { return c.setPublishToID(sourceId, toID); });
}
int RoomServiceForwarders::sendSassMsg2Server(const char* firstJson, const char* secondJson) {
    return forward(kOrvoErrNotInitialized, [&](OrvoChannelImpl& c) {
        return c.sendSassMsg2Server(firstJson, secondJson);
    });
}
int RoomServiceForwarders::publishWithToID(const char* sourceId, const char* toID) {
    return forward(kOrvoErrNotInitialized,
                   [&](OrvoChannelImpl& c) { return c.publishWithToID(sourceId, toID); });
}
int RoomServiceForwarders::addPublishStreamUrl(const char* url) {
    return forward(kOrvoErrNotInitialized,
                   [&](OrvoChannelImpl& c) { return c.addPublishStreamUrl(url); });
}
int RoomServiceForwarders::removePublishStreamUrl(const char* url) {
    return forward(kOrvoErrNotInitialized,
                   [&](OrvoChannelImpl& c) { return c.removePublishStreamUrl(url); });
}
// The settings pointer is handed on as it came; the struct is neither copied nor tested for null
// here.
int RoomServiceForwarders::setLiveTranscoding(const LiveTranscoding* settings) {
    return forward(kOrvoErrNotInitialized,
                   [&](OrvoChannelImpl& c) { return c.setLiveTranscoding(settings); });
}
int RoomServiceForwarders::setLiveTranscodingJson(const char* json) {
    return forward(kOrvoErrNotInitialized,
                   [&](OrvoChannelImpl& c) { return c.setLiveTranscodingJson(json); });
}
// Nothing here remembers whether a relay is running. Start, update and stop are handed on in
// whatever order they are called, and the channel's answer decides.
int RoomServiceForwarders::startChannelMediaRelay(const ChannelMediaRelayConfiguration* config) {
    return forward(kOrvoErrNotInitialized,
                   [&](OrvoChannelImpl& c) { return c.startChannelMediaRelay(config); });
}
int RoomServiceForwarders::updateChannelMediaRelay(const ChannelMediaRelayConfiguration* config) {
    return forward(kOrvoErrNotInitialized,
                   [&](OrvoChannelImpl& c) { return c.updateChannelMediaRelay(config); });
}
int RoomServiceForwarders::startChannelMediaRelayJson(const char* json) {
    return forward(kOrvoErrNotInitialized,
                   [&](OrvoChannelImpl& c) { return c.startChannelMediaRelayJson(json); });
}
int RoomServiceForwarders::updateChannelMediaRelayJson(const char* json) {
    return forward(kOrvoErrNotInitialized,
                   [&](OrvoChannelImpl& c) { return c.updateChannelMediaRelayJson(json); });
}
int RoomServiceForwarders::stopChannelMediaRelay() {
    return forward(kOrvoErrNotInitialized,
                   [](OrvoChannelImpl& c) { return c.stopChannelMediaRelay(); });
}
// Starts and stops are not counted or paired here: two starts in a row make two channel calls.
int RoomServiceForwarders::startSpeakerCaptureWhileSharing() {
    return forward(kOrvoErrNotInitialized,
                   [](OrvoChannelImpl& c) { return c.startSpeakerCaptureWhileSharing(); });
}
int RoomServiceForwarders::stopSpeakerCaptureWhileSharing() {
    return forward(kOrvoErrNotInitialized,
                   [](OrvoChannelImpl& c) { return c.stopSpeakerCaptureWhileSharing(); });
}

} // namespace orvo
