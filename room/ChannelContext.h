#pragma once

#include "room/EventHandlerSlot.h"
#include "room/SdkClientInfo.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace orvo {

class AsyncInvoker;
class HttpTransferClient;
class IApiTransport;
class IChannelTime;
class IOrvoEngineEventHandler;
class ISignalTransport;
class MediaEngineHold;
class Thread;

// What the engine hands a channel when it creates (or re-creates) it. The pointers belong to
// the engine and outlive its channels.
struct ChannelContext {
    std::string appId;
    // The engine's media engine: calls from the application's threads take a use of it, so the
    // release waits for them; null: the channel has no media engine.
    MediaEngineHold* mediaHold = nullptr;
    HttpTransferClient* transferClient = nullptr;
    Thread* workerThread = nullptr;  // the engine thread
    std::shared_ptr<AsyncInvoker> asyncInvoker;
    // The engine's handler slot: the channel reads it when it applies the context on the engine
    // thread, where the engine changes it, so a handler removed meanwhile is not taken up again.
    const EventHandlerSlot<IOrvoEngineEventHandler>* eventHandler = nullptr;
    // The API calls and the signalling sessions (the engine's UdpClientMgr for both).
    IApiTransport* apiTransport = nullptr;
    ISignalTransport* signalTransport = nullptr;
    std::string apiHost;
    std::string versionBanner;
    int32_t channelProfile = 0;
    int32_t clientRole = 1;
    std::string bundleId;
    bool isDefaultChannel = false;
    SdkClientInfo clientInfo;
    // Where the channel's reports go; empty: the production client-log service and API host.
    std::string reportLogUrlBase;
    std::string reportApiHost;
    // Null: the real clock, pause and timers (SystemChannelTime).
    IChannelTime* time = nullptr;
    // The remote video stream types the application chose before the channel was made: per
    // user id (ascending), then the default for every other user.
    std::map<std::string, int32_t> remoteVideoStreamTypes;
    int32_t defaultRemoteVideoStreamType = 0;
};

} // namespace orvo
