#pragma once

#include "common/JsonValue.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace orvo {

// What a room keeps for its next joiner besides its users and streams: the published
// messages that were to be saved, the last server control notice of each name (the room's
// "RecordControl"), and the CDN push addresses with the live transcoding settings.
// Thread contract: not synchronised; the room logic calls it from the server's one thread.
class RoomMessageBoard {
public:
    static constexpr size_t kMaxMessages = 1000;
    // A larger message is relayed but not kept: the board's memory stays bounded.
    static constexpr size_t kMaxKeptMessageBytes = 65536;
    // All kept messages together: a joiner receives them in its one join answer, which must
    // stay far below what one message can carry.
    static constexpr size_t kMaxKeptBytes = 1024 * 1024;
    static constexpr size_t kMaxPushUrls = 64;
    // The addresses and the settings reach every joiner in its one join answer too: one member
    // must not make the room too large to join.
    static constexpr size_t kMaxPushUrlBytes = 4096;
    static constexpr size_t kMaxLiveTranscodingBytes = 65536;
    // A control notice reaches every joiner as well.
    static constexpr size_t kMaxControlBytes = 65536;

    // Keeps `message` (already stamped with its "id" and "seq") in place of one with the same
    // id; the oldest go while the board would hold more than kMaxMessages or kMaxKeptBytes.
    // False (nothing kept) when its JSON text is above kMaxKeptMessageBytes.
    bool keep(const JsonObject& message);
    // Takes the message with `id` off the board; false when there is none.
    bool remove(const std::string& id, JsonObject& removed);
    // The sender ("fromID") of the kept message with `id`; false when none is kept.
    bool senderOf(const std::string& id, std::string& sender) const;
    // The kept messages addressed to everyone ("", "__all") or to `userId`, by ascending "seq".
    JsonArray messagesFor(const std::string& userId) const;
    // The next "seq" of a published message: 1, 2, ...
    int64_t nextSequence() { return ++sequence_; }

    // False (the earlier notice kept) when its JSON text is above kMaxControlBytes.
    bool setControl(const std::string& name, const JsonValue& notice);
    // {name: last notice}; empty when none was kept.
    JsonObject controls() const;

    // False when the address is known already, above kMaxPushUrlBytes, or the board holds
    // kMaxPushUrls.
    bool addPushUrl(const std::string& url, const std::string& userId);
    bool removePushUrl(const std::string& url);
    // False (the earlier settings kept) when their JSON text is above kMaxLiveTranscodingBytes.
    bool setLiveTranscoding(const JsonValue& settings);
    // {"liveTranscoding", "pushAddrs": {url: {"uid"}}}; false (nothing) until settings were set,
    // since a joiner reads the addresses only together with them.
    bool liveInfos(JsonObject& infos) const;

private:
    struct Kept {
        JsonObject message;
        size_t bytes = 0;  // of its JSON text
    };
    void eraseKept(std::map<int64_t, Kept>::iterator kept);

    std::map<int64_t, Kept> messages_;  // by "seq"
    size_t keptBytes_ = 0;
    int64_t sequence_ = 0;
    JsonObject controls_;
    JsonObject pushUrls_;
    bool hasLiveTranscoding_ = false;
    JsonValue liveTranscoding_;
};

} // namespace orvo
