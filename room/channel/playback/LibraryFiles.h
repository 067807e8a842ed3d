#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace orvo {

class IChannelCore;
class JsonObject;
class PublishTargets;
class StreamMap;

// Files of the media server's library played into the room: the channel publishes a "media"
// stream whose source is the file's URL and the server plays the file as that stream. A file
// plays once the server acknowledged its publication (a stream id is known for its
// connection, "<owner>:media:<hash of the URL>"); stop, seek, pause and the choice of the
// users it goes to ("changeStreamToID") act only then. The status and progress reports of
// these streams reach the application with the stream information the file was played with.
// Results: 113 (with onError(113, "")) when not joined; seek and pause only report it.
// Thread: engine thread (the facade waits for the body).
class LibraryFiles {
public:
    LibraryFiles(IChannelCore& core, StreamMap& streams, PublishTargets& targets)
        : core_(core), streams_(streams), targets_(targets) {}

    // The connection of the owner's library file (an empty URL gives an empty hash).
    static std::string fileConnectionId(const std::string& owner, const std::string& url);

    // 0 "publish" sent; -1 when the file plays already.
    int playAVFileFromLibrary_i(const std::string& url, const std::string& streamInfo);
    // 0 "unpublish" sent; -1 when the file does not play.
    int unplayAVFileFromLibrary_i(const std::string& url);
    void seekAVFileFromLibrary_i(const std::string& url, uint64_t position);
    void pauseAVFileFromLibrary_i(const std::string& url, bool pause);
    // The users the file of the owner uid goes to (toID JSON; empty: everyone). -1 for an
    // empty URL (checked before the join) or a file that does not play; 2 for a toID that is
    // not JSON (nothing kept); else 0.
    int setAVFileFromLibraryToID_i(const std::string& url, const std::string& toID,
                                   const std::string& uid);

    // A status of a library file's stream (4 withdrawn, 9 paused, 10 resumed, ...): reported
    // with the file's stream information while the channel holds it; 4 forgets it.
    void onAVFileFromLibraryStatus_i(const std::string& uid, const std::string& sourceId,
                                     const std::string& connectionId, int status);
    // The play position of a library file's stream, reported with its pause state.
    void onAVFileFromLibraryProgress_i(const std::string& uid, const std::string& sourceId,
                                       const std::string& connectionId, int64_t position);

    // The server accepted a publication of the local user's file: one published again by a
    // rejoin is paused again, and brought back to its position when that is known, as the
    // application last heard of it.
    void onFileAccepted_i(const std::string& connectionId);
    // Another user's file was announced with the pause its record carries (a join's or a
    // rejoin's listing): its positions are reported with that pause until the next change.
    void onFilePauseListed_i(const std::string& connectionId, bool paused);

    // The room is gone: no play state is kept. keepOwnFiles (a reconnection): the states of the
    // local user's files wait for the rejoin to play them again.
    void clear(bool keepOwnFiles);

private:
    // What the application was told of a file's play: paused or not, and the position while no
    // play time has passed since it was known (the file was paused when the server reported it
    // or the application sought it); the time played is in units the channel does not know.
    struct PlayState {
        bool paused = false;
        std::optional<uint64_t> heldPosition;
    };

    void sendControl(const std::string& streamId, JsonObject control);
    // The file's state when the channel knows one.
    PlayState* stateOf(const std::string& connectionId);
    // The stream id of the local user's file; empty when it does not play.
    std::string playingStreamId(const std::string& url) const;
    // The connection of a status report: the media engine's id for the user's "media" stream
    // of the source; empty without a media engine.
    std::string reportedConnectionId(const std::string& uid, const std::string& sourceId) const;

    IChannelCore& core_;
    StreamMap& streams_;
    PublishTargets& targets_;
    std::map<std::string, PlayState> states_;  // connection id ->
    // The local user's files across a reconnection, until their publication is answered.
    std::map<std::string, PlayState> toRestore_;  // connection id ->
};

} // namespace orvo
