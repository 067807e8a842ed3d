#pragma once

#include "common/JsonValue.h"
#include "room/channel/join/JoinAckReader.h"

#include <cstdint>
#include <string>

namespace orvo {

class ClientRoleControl;
class IChannelCore;
class OtherRooms;
class RemoteUsers;
class RoomDepartures;
class SignalLines;
class StreamRetry;
class TokenRenewal;

// A channel's way into its room: the getconfig request and its answer, "joinRoom" on the
// connected line, its acknowledgement with the join callbacks, and the replay of the room's
// state the acknowledgement carries. The join step itself lives in the channel (IChannelCore).
// Thread: engine thread.
class JoinFlow {
public:
    JoinFlow(IChannelCore& core, SignalLines& lines, TokenRenewal& tokens,
             ClientRoleControl& roles, RemoteUsers& users, StreamRetry& retry,
             RoomDepartures& departures, OtherRooms& otherRooms)
        : core_(core), lines_(lines), tokens_(tokens), roles_(roles), users_(users),
          retry_(retry), departures_(departures), otherRooms_(otherRooms) {}

    // ---- What a starting join sets. ----
    void setClientTypes(bool cdnLivePusher, bool localRecorder, bool cloudMediaSource) {
        cdnLivePusher_ = cdnLivePusher;
        localRecorder_ = localRecorder;
        cloudMediaSource_ = cloudMediaSource;
    }
    void setJoinInfo(std::string info) { joinInfo_ = std::move(info); }
    // The join (or the reconnection) counts its duration from nowMs.
    void restartJoinClock(int64_t nowMs) { joinStartMs_ = nowMs; }
    int64_t joinStartMs() const { return joinStartMs_; }
    bool cdnLivePusher() const { return cdnLivePusher_; }
    // The last join's duration and server time, for its callbacks.
    int32_t elapsedMs() const { return static_cast<int32_t>(joinDoneMs_ - joinStartMs_); }
    int64_t serverTimestamp() const { return serverTimestamp_; }

    // ---- getconfig. ----
    void step1CheckRoom(const std::string& channelId, const std::string& appId);
    // A getconfig request is out and neither answered nor dropped.
    bool roomCheckPending() const { return roomCheckPending_; }
    // Its request was dropped (a leave cancels the channel's requests): no answer comes.
    void roomCheckEnded() { roomCheckPending_ = false; }
    int handleCheckRoomResult(const JsonValue& answer);
    // A getconfig or renewToken refusal: its error and its report.
    void handleJoinFailure(int result);

    // ---- "joinRoom" and its acknowledgement. ----
    void step3JoinChannel();
    // The result code of an acknowledgement; a refusal is reported and reaches onError.
    int checkAckResult(const std::string& event, const JsonArray& args);
    void handleJoinChannelResult(const std::string& event, JsonValue json,
                                 const std::string& tag);
    // An answer to "joinOtherRoom" that is no JSON: the move failed with result -1, reported
    // as a refusal by the server is.
    void handleUnreadableOtherRoomAnswer(const std::string& tag);

private:
    int handleCheckRoomResult_i(const JsonValue& answer);
    void handleJoinChannelResult_i(const std::string& event, const JsonValue& json,
                                   const std::string& tag);
    // A getconfig or "joinRoom" of a rejoin was refused: the room is given up, reported lost.
    void endRefusedRejoin();
    // The answer's users, streams, messages, notice and CDN settings, in that order; a
    // callback that leaves the room ends the replay there.
    void replayRoomState(const JoinAckRoom& room);
    void processCDNLiveMsg(const JoinAckRoom& room);

    IChannelCore& core_;
    SignalLines& lines_;
    TokenRenewal& tokens_;
    ClientRoleControl& roles_;
    RemoteUsers& users_;
    StreamRetry& retry_;
    RoomDepartures& departures_;
    OtherRooms& otherRooms_;
    // The own room's state of a rejoin's answer, held while the move back into the room the
    // application was in is under way: replayed only if that move fails.
    JoinAckRoom homeRoom_;
    std::string joinInfo_;
    int64_t joinStartMs_ = 0;
    int64_t joinDoneMs_ = 0;
    int64_t serverTimestamp_ = 0;
    bool cdnLivePusher_ = false;
    bool localRecorder_ = false;
    bool cloudMediaSource_ = false;
    bool roomCheckPending_ = false;
};

} // namespace orvo
