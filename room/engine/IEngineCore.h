#pragma once

#include "include/OrvoBase.h"
#include "room/EventHandlerSlot.h"
#include "room/engine/MediaEngineHold.h"

#include <functional>
#include <string>
#include <utility>

namespace orvo {

class ChannelMap;
class HttpTransferClient;
class IAntiKeystoningMgr;
class IChannelTime;
class IMediaEngine;
class IOrvoEngine;
class IOrvoEngineEventHandler;
class LogUploader;

// What the engine's collaborators reach of the engine, implemented by OrvoEngineImpl.
// Thread: every method may be called from any thread.
class IEngineCore {
public:
    // Set at the end of a successful initialize, cleared by the release's front part.
    virtual bool isInitialized() const = 0;
    // From the first release call on, for good.
    virtual bool releaseStarted() const = 0;
    // The engine's own error report: logs, then raises onError on the engine thread.
    virtual void onError(int code, const std::string& message) = 0;
    virtual ChannelMap& channels() = 0;
    // Null before initialize and after the release body. Only for the engine thread, where
    // the release cannot destroy it between the read and the call; other threads use it
    // through useMediaEngine.
    virtual IMediaEngine* mediaEngine() const = 0;
    // The media engine and its uses from the application's threads.
    virtual MediaEngineHold& mediaHold() = 0;
    // Null when the keystoning library made none; lives as long as the engine object.
    virtual IAntiKeystoningMgr* keystoningMgr() const = 0;
    // The engine's own public interface, for bodies that call a public method as the
    // application would (its invoke line and its way of running included).
    virtual IOrvoEngine& publicEngine() = 0;
    // Whether the caller runs on the engine thread (false while there is none).
    virtual bool onEngineThread() const = 0;
    // Runs body on the engine thread without waiting; directly when already there; dropped
    // once the engine thread has stopped.
    virtual void postToEngine(std::function<void()> body) = 0;
    // Runs body on the engine thread and waits for its result; directly when already there;
    // -1 once the engine thread has stopped. Never from a thread the engine thread waits on.
    virtual int invokeOnEngine(std::function<int()> body) = 0;
    // The uploader of the client-log records; null before initialize.
    virtual LogUploader* clientLogUploader() = 0;

    virtual EventHandlerSlot<IOrvoEngineEventHandler>& eventHandler() = 0;
    // The engine's transfer client; null before initialize and after the release body. Read
    // it on the engine thread only.
    virtual HttpTransferClient* transferClient() = 0;
    // The engine's clock and timers (the channels' time source).
    virtual IChannelTime& time() = 0;

    // Runs body on the engine thread with the media engine and waits for its answer; -1 before
    // initialize (after onError(7, "")) or without a media engine.
    int invokeWithMediaEngine(std::function<int(IMediaEngine&)> body) {
        return invokeOnEngine([this, body = std::move(body)] {
            if (!checkInitialized())
                return static_cast<int>(kOrvoFailed);
            IMediaEngine* media = mediaEngine();
            return media ? body(*media) : static_cast<int>(kOrvoFailed);
        });
    }
    // The media engine for a call from any thread, kept from destruction until the use ends;
    // null before initialize and once the release took it.
    MediaEngineHold::Use useMediaEngine() { return MediaEngineHold::Use(mediaHold()); }
    // False, after onError(7, ""), before initialize: the common refusal of the controls.
    bool checkInitialized() {
        if (isInitialized())
            return true;
        onError(kOrvoErrNotInitialized, "");
        return false;
    }

protected:
    ~IEngineCore() = default;
};

} // namespace orvo
