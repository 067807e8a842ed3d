#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvo {

// A member's timeline as orvo_chaos_member writes it: one entry per line,
// "<monotonic ms>\t<thread name>\t<kind>\t<name>\t<name=value ...>".
// Thread: one owner thread.
struct MemberTimeline {
    struct Entry {
        int64_t ms = 0;
        std::string thread;
        std::string kind;  // "callback", "call" or "note"
        std::string name;
        std::map<std::string, std::string> fields;

        // The field's text, "" when absent.
        const std::string& field(const std::string& key) const;
        bool isCallback(const char* callback) const;
        bool isCall(const char* call) const;
    };

    std::string uid;
    std::vector<Entry> entries;

    // Reads path; lines that do not parse (a line cut short by a kill) are left out.
    static MemberTimeline load(const std::string& uid, const std::string& path);
    // Whether the member wrote the note name.
    bool noted(const char* name) const;
    // Whether the member is joined at time ms: its last line of join, rejoin, connection state,
    // connection lost, eviction or leave up to then is a join or a rejoin.
    bool joinedAt(int64_t ms) const;
    // The users it holds online at time ms in its latest join (onUserOnline since the last join
    // or rejoin, not followed by onUserOffline), with the number of onUserOnline each got.
    std::map<std::string, int> onlineAt(int64_t ms) const;
    // The properties it holds of each user online at time ms in its latest join, as the
    // callbacks gave them: onUserOnline's, replaced by each onSetProperty the user sent of its
    // own id.
    std::map<std::string, std::string> propertiesAt(int64_t ms) const;
    // The other users' streams it holds at time ms in its latest join ("uid/connectionId" to
    // the kind of its media type, see kindOf): onUserPublished not followed by
    // onUserUnpublished or the user's onUserOffline.
    std::map<std::string, std::string> streamsAt(int64_t ms) const;
    // What the member itself publishes at time ms by its own calls answered 0 since its last
    // move answered 0 or eviction (either drops every publication): the kinds
    // "camera/microphone" (a join or publish, not unPublish since), "screen" (a screen capture
    // not stopped since), "file" (a movie not stopped since) and "library file" (one played
    // and not stopped since).
    std::set<std::string> sourcesAt(int64_t ms) const;
    // The room it joined (the channel id of its joinChannel or joinChannelEx call); "" when it
    // made none.
    std::string homeRoom() const;
    // Whether it joined as a CDN live pusher.
    bool cdnPusher() const;
    // The room it is in at time ms as its callbacks tell: home, or the room of its last move
    // answered 0 (a refused move into another room leaves it at home, a refused way back where
    // it was); a join starts at home, a rejoin keeps the room (it moves back silently).
    std::string roomAt(int64_t ms) const;
    // The CDN push addresses it holds at time ms: onAddPublishStreamUrl not followed by
    // onRemovePublishStreamUrl since its last join, rejoin or move answered 0 (each of which
    // lists the room's pushes anew).
    std::set<std::string> pushesAt(int64_t ms) const;
    // The kind of a stream by the media type a callback gives: 4 "library file", 5 "file",
    // 6 "screen", anything else "camera/microphone".
    static std::string kindOf(const std::string& mediaType);

private:
    // Its entries up to time ms after its last join or rejoin answer.
    std::vector<const Entry*> latestJoin(int64_t ms) const;
};

} // namespace orvo
