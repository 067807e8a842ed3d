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
    // default camera); other members' streams of the same source id stay as they are.
    // 113 with onError(113, "") when not joined; -1 without a media engine; 2 (nothing changed)
    // when toId is not JSON; else 0, also when no stream matched.
    int setPublishToID_i(std::string sourceId, const std::string& toId);
    // Keeps the target of the connection, then tells the server for its stream: 0 sent, -1 no
    // stream id (only kept), 2 toId is not JSON (nothing kept or sent).
    int sendChangeStreamToIDCMD(const std::string& connectionId, const std::string& toId);

private:
    IChannelCore& core_;
    StreamMap& streams_;
    StreamRetry& retry_;
    LocalPublisher& publisher_;
};

} // namespace orvo
