#pragma once

#include <cstdint>
#include <string>

namespace orvo {

class IChannelCore;

// A channel's signalling lines: which line of the getconfig answer comes next, the
// reconnection window of an outage (a lost line leads to the next one while no more than
// kReconnectWindowMs passed since the first loss), giving up with onConnectionLost, and the
// reconnect delay when a session cannot start. A room the application joined and the channel
// ended by itself (giving up) still owes the application its onLeaveChannel: its next leave
// raises it.
// Thread: engine thread.
class SignalLines {
public:
    static constexpr int64_t kReconnectWindowMs = 600000;

    explicit SignalLines(IChannelCore& core) : core_(core) {}

    // The next getconfig answer brought new lines: they are tried from the first.
    void restartFromFirstLine() { lineIndex_ = 0; }
    // Set while the channel joins again after a loss: the join reports a rejoin.
    bool rejoining() const { return rejoining_; }
    void setRejoining(bool rejoining) { rejoining_ = rejoining; }
    // A completed join ends any outage that began before it.
    void endOutage() { firstLossMs_ = 0; }
    // Whether a leave now ends a room the application is in by its own account: joined, or
    // joining again after a loss, or given up since without its leave. Taken: it answers true
    // once for a given-up room.
    bool takeApplicationInRoom(bool joined);
    // A new join: a room given up before is no longer the application's.
    void forgetGivenUpRoom() { givenUpRoomOwesLeave_ = false; }

    // Connects the next line; with reconnect the room is left first (the connection follows
    // the leave's tail).
    void ConnectNextSignalServer(bool reconnect);
    // The session of the line failed: the next line within the window, else giving up.
    void onSocketConnectNextServer_i();
    // The session failed (lost, or a join answer that cannot be read). cause names it in the
    // reconnect report.
    void abandonSignalLine(const std::string& cause);
    // The reconnect delay's tick.
    void onReconnectTimer();
    // The room is left with notification and reported lost: the window closed, or the server
    // refused the rejoin.
    void giveUpReconnecting();

private:
    // The line at lineIndex_ (valid), then the next index.
    void connectChosenLine(bool reconnect);
    void reportConnectionLost(bool wasInRoom);

    IChannelCore& core_;
    int32_t lineIndex_ = 0;
    int64_t firstLossMs_ = 0;  // 0: no outage
    bool rejoining_ = false;
    bool givenUpRoomOwesLeave_ = false;
};

} // namespace orvo
