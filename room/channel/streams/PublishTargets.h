#pragma once

#include <string>

namespace orvo {

class IChannelCore;
class LocalPublisher;
class StreamMap;
class StreamRetry;

// The users the local user's publications go to, changed while they run: "changeStreamToID"
// [{"streamId", "toID"}] for each stream of a source, with the new target kept for the next
// "publish" of the connection and for the publication a rejoin makes anew. A "toID" is the
// application's JSON text, passed through; empty means everyone (null on the wire).
// Thread: engine thread.
class PublishTargets {
public:
    PublishTargets(IChannelCore& core, StreamMap& streams, StreamRetry& retry,
                   LocalPublisher& publisher)
        : core_(core), streams_(streams), retry_(retry), publisher_(publisher) {}

    // Whether toId is empty or JSON as the publish body reads it. Any thread.
    static bool isTargetText(const std::string& toId);

    // Retargets every running stream the local user publishes for the source (an empty id: the
    // default camera), and keeps the target for each publication still waiting for its stream
    // id; other members' streams of the same source id stay as they are.
    // 113 with onError(113, "") when not joined; -1 without a media engine; 2 (nothing changed)
    // when toId is not JSON; else 0, also when no stream matched.
    int setPublishToID_i(std::string sourceId, const std::string& toId);
    // Keeps the target of the connection, then tells the server for its stream: 0 sent, -1 no
    // stream id (only kept), 2 toId is not JSON (nothing kept or sent).
    int sendChangeStreamToIDCMD(const std::string& connectionId, const std::string& toId);
    // After the "publish" acknowledgement of the connection: when the server named its stream
    // and the target kept for it is not the one its "publish" carried (changed while it was on
    // its way), the server is told the kept one.
    void publishAcknowledged(const std::string& connectionId);

private:
    IChannelCore& core_;
    StreamMap& streams_;
    StreamRetry& retry_;
    LocalPublisher& publisher_;
};

} // namespace orvo
