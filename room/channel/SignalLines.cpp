#include "room/channel/SignalLines.h"

#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "room/ChannelSessionInfo.h"
#include "room/ChannelStates.h"
#include "room/IChannelTime.h"
#include "room/channel/ChannelNotifier.h"
#include "room/channel/ChannelTimers.h"
#include "room/channel/IChannelCore.h"
#include "room/reports/ChannelReports.h"

#include <cassert>

namespace orvo {

using TimerTag = IChannelTime::TimerTag;

void SignalLines::ConnectNextSignalServer(bool reconnect) {
    assert(core_.onEngineThread());
    const std::vector<SignalLineInfo>& lines = core_.sessionInfo().signalLines;
    if (lines.empty()) {
        // A later answer without a usable line emptied the list: nothing left to try.
        giveUpReconnecting();
        return;
    }
    if (lineIndex_ < 0 || static_cast<size_t>(lineIndex_) >= lines.size())
        lineIndex_ = 0;
    if (!reconnect) {
        connectChosenLine(false);
        return;
    }
    core_.leaveChannel_i(false, false);
    core_.afterLeave([this] { connectChosenLine(true); });
}

void SignalLines::connectChosenLine(bool reconnect) {
    assert(core_.onEngineThread());
    const SignalLineInfo line = core_.sessionInfo().signalLines[static_cast<size_t>(lineIndex_)];
    ++lineIndex_;
    core_.reports().setLine(line.api_addr);
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::ConnectNextSignalServer(), reconnect="
                               << reconnect << ", udp_addr=" << line.signal_udp_addr << ":"
                               << line.signal_udp_port_msg << core_.logIds();
    core_.reports().reportMediaEvent("signal_line", line.signal_udp_addr, "", "", true);
    core_.setConnectionState(rejoining_ ? kConnectionStateReconnecting : kConnectionStateConnecting,
                             kReasonConnecting);
    // The application may have left from that callback: no session for a room it left.
    if (core_.released())
        return;
    const auto port = static_cast<uint16_t>(line.signal_udp_port_msg & 0xFFFF);
    // A first line need not wait for its connection report to come back to this thread: the
    // session sends what it was given first once it is connected. A reconnection waits, so
    // that the report of why it reconnected comes before its "joinRoom".
    if (!core_.connectSignalSession(line.signal_udp_addr, port, !reconnect))
        core_.timers().startTimer(TimerTag::kReconnect);
}

void SignalLines::onSocketConnectNextServer_i() {
    assert(core_.onEngineThread());
    core_.closeSignalSession();
    if (core_.currentJoinStep() == JoinStep::kJoined)
        rejoining_ = true;
    const int64_t now = core_.time().nowMs();
    if (firstLossMs_ == 0)
        firstLossMs_ = now;
    if (now - firstLossMs_ <= kReconnectWindowMs) {
        core_.restartJoinClock(now);
        ConnectNextSignalServer(true);
        return;
    }
    giveUpReconnecting();
}

void SignalLines::abandonSignalLine(const std::string& cause) {
    assert(core_.onEngineThread());
    core_.setConnectionState(kConnectionStateDisconnected, kReasonSignalLost);
    onSocketConnectNextServer_i();
    core_.afterLeave([this, cause] {
        core_.reports().reportSignalReconnect("reconnect_signal", cause, "", "");
    });
}

void SignalLines::giveUpReconnecting() {
    assert(core_.onEngineThread());
    // This leave is the channel's own: the application hears the loss, not a leave.
    const bool wasInRoom = rejoining_ || core_.currentJoinStep() == JoinStep::kJoined;
    rejoining_ = false;
    core_.leaveChannel_i(true, false);
    core_.afterLeave([this, wasInRoom] { reportConnectionLost(wasInRoom); });
}

bool SignalLines::takeApplicationInRoom(bool joined) {
    assert(core_.onEngineThread());
    const bool inRoom = joined || rejoining_ || givenUpRoomOwesLeave_;
    givenUpRoomOwesLeave_ = false;
    return inRoom;
}

void SignalLines::reportConnectionLost(bool wasInRoom) {
    assert(core_.onEngineThread());
    // The outage is over; a later join measures its own.
    firstLossMs_ = 0;
    rejoining_ = false;
    givenUpRoomOwesLeave_ = wasInRoom;
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::onConnectionLost" << core_.logIds();
    core_.setConnectionState(kConnectionStateFailed, kReasonReconnectGivenUp);
    IOrvoChannel* channel = core_.notifier().channel();
    core_.notifier().notify([](IOrvoEngineEventHandler* h) { h->onConnectionLost(); },
                            [&](IOrvoChannelEventHandler* h) { h->onConnectionLost(channel); });
}

void SignalLines::onReconnectTimer() {
    assert(core_.onEngineThread());
    // A tick posted before the timer stopped finds it gone.
    if (!core_.timers().running(TimerTag::kReconnect))
        return;
    core_.timers().stopTimer(TimerTag::kReconnect);
    core_.setConnectionState(kConnectionStateDisconnected, kReasonSignalLost);
    onSocketConnectNextServer_i();
}

}  // namespace orvo
