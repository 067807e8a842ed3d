#pragma once

#include "common/JsonValue.h"
#include "platform/thread/CriticalSection.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orvo {

class IChannelCore;
class StreamMap;
class StreamRetry;

// The local user's publications: "publish" for the connections of a source (camera with or
// without its own microphone stream, screen, movie file, library file, test stream) with the
// body that describes each, "unpublish" in the order the media engine relies on, the
// acknowledgement of "publish" (the sending media connection starts, or the failure is
// reported, retried or ends the publication) and the server's "publish_failed".
// Thread: engine thread, unless a method says otherwise.
class LocalPublisher {
public:
    // The camera or microphone is taken by another use: the publication is refused.
    static constexpr int kSourceInUse = 5;
    static constexpr int kDefaultVideoCodec = 2;
    // Without a readable source format.
    static constexpr int kFallbackWidth = 320;
    static constexpr int kFallbackHeight = 240;
    static constexpr int kFallbackFps = 10;

    LocalPublisher(IChannelCore& core, StreamMap& streams, StreamRetry& retry)
        : core_(core), streams_(streams), retry_(retry) {}

    // Any thread: the stream information published with the source from now on (null: none),
    // kept across leaves. An empty source id names the media engine's default camera.
    void setPublishStreamInfo(const char* info, const char* sourceId);

    // 0, or kSourceInUse when the media engine has the camera in use elsewhere.
    int publish_internal(std::string sourceId, const std::string& toId);
    void sendPublishCMD(bool track, const std::string& connectionId, const std::string& type,
                        const std::string& sourceId, const std::string& streamInfo);
    void unPublish_i(const std::string& sourceId);
    void sendUnPublishCMD(bool untrack, const std::string& connectionId, int reason,
                          bool takeMapping);
    // publication: the number the "publish" went out with; an answer that is not the
    // connection's current publication's is withdrawn.
    void handlePublishResult(const std::string& event, const JsonValue& json,
                             const std::string& connectionId, uint64_t publication);
    // A camera's stream (in one-stream mode the one under the microphone's connection) is
    // published and withdrawn through its source; any other local connection names no camera.
    static bool carriesCamera(const std::string& type, bool multiStream) {
        return type == "video" || (type == "audio" && !multiStream);
    }
    void handlePublishFailMsg(const JsonValue& body);

    // Any thread: the connection waits for (or has) its acknowledgement.
    bool isTracked(const std::string& connectionId) const;
    // The tracked connections the server has named no stream for yet.
    std::vector<std::string> connectionsWithoutStream() const;
    // After a rejoin: the sources published and not withdrawn since are published again, since
    // the server dropped them with the lost session, each stream to the users it went to. The
    // camera that brought the microphone's own stream comes first, so the microphone goes out
    // with it again.
    void publishSourcesAgain();
    // The source's publication goes to these users from now on, a rejoin's too (a source not
    // published is left alone). Multi-stream, the microphone's source id retargets the
    // microphone's own stream alone.
    void retarget(const std::string& sourceId, const std::string& toId);

    // A publication of a screen, a movie or a library file that the application (or the media
    // engine) has not withdrawn: its source may go on through a line loss.
    struct KeptPublication {
        std::string type;
        std::string sourceId;
        std::string streamInfo;
        std::string toId;  // read from the retry table when a reconnection empties it
    };
    // After a rejoin: each kept publication whose source stillRuns is published again under its
    // connection, with its stream information and target; the others are forgotten.
    void publishKeptAgain(const std::function<bool(const KeptPublication&)>& stillRuns);

    // A leave: nothing is tracked any more. forgetSources: the leave ends the room for the
    // application too, so a later join publishes nothing of before. Else (a reconnection) the
    // kept publications take their targets along: before the retry table is emptied.
    void clear(bool forgetSources);

private:
    JsonObject publishBody(const std::string& connectionId, const std::string& type,
                           const std::string& sourceId, const std::string& streamInfo) const;
    JsonObject publishAttributes(const std::string& type, const std::string& sourceId,
                                 const std::string& streamInfo) const;
    // again: a rejoin's, which publishes the microphone's own stream to its own target.
    int publishSource(std::string sourceId, const std::string& toId, bool again);
    std::string streamInfoOf(const std::string& sourceId);
    void setToId(const std::string& connectionId, const std::string& toId);
    // "unpublish" of the stream with the reason, acknowledged.
    void sendUnpublish(const std::string& streamId, int reason);
    // The acknowledgement of a publication withdrawn while it was under way: a stream the
    // server assigned is unpublished again.
    void withdrawCancelledPublication(const std::string& event, const JsonArray& args);
    // The tracked connection of the local user of this kind (a camera's: of this source); empty
    // when none. What a withdrawal falls back on when the media engine names no connection, so
    // the stream still leaves the room and the source can be published again.
    std::string trackedConnectionOf(const std::string& type, const std::string& sourceId) const;
    bool isCurrentPublication(const std::string& connectionId, uint64_t publication) const;
    // Published, or its answer awaited: sent again, the server would swap its stream for a new
    // one, which the room sees go and come.
    bool isLive(const std::string& connectionId) const;
    // A connection not live is published for toId; a live one is retargeted.
    void publishOrRetarget(const std::string& connectionId, const std::string& type,
                           const std::string& sourceId, const std::string& streamInfo,
                           const std::string& toId);
    // A live connection asked for other users changes its stream's target ("changeStreamToID",
    // once its answer names the stream); an empty toId keeps it.
    void retargetLive(const std::string& connectionId, const std::string& toId);

    IChannelCore& core_;
    StreamMap& streams_;
    StreamRetry& retry_;
    int videoCodec_ = kDefaultVideoCodec;
    std::map<std::string, std::string> publishedSources_;  // source id -> "toID" text
    // Multi-stream: the camera whose publication sent the microphone's own stream.
    std::string microphoneSource_;
    // Multi-stream: the "toID" text the microphone's own stream goes to, while it is published
    // (none once withdrawn). It follows that camera's publications, yet each of the two streams
    // may be retargeted alone.
    std::optional<std::string> microphoneTarget_;
    std::map<std::string, KeptPublication> keptPublications_;  // connection id ->

    // Guards trackedConnections_, awaitingAnswer_ and lastPublication_: held for a change or a
    // test, never across a call.
    mutable CriticalSection trackLock_;
    // Connection id -> the number of the publication whose answer counts for it.
    std::map<std::string, uint64_t> trackedConnections_;
    std::set<std::string> awaitingAnswer_;  // tracked connections whose answer is still to come
    uint64_t lastPublication_ = 0;
    // Guards streamInfos_, which the application writes from its own threads.
    CriticalSection streamInfoLock_;
    std::map<std::string, std::string> streamInfos_;  // source id -> stream-info text
};

} // namespace orvo
