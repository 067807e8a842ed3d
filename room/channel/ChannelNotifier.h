#pragma once

#include "include/IOrvoChannelEventHandler.h"
#include "include/IOrvoEngineEventHandler.h"
#include "room/EventHandlerSlot.h"

namespace orvo {

class IOrvoChannel;

// Where a channel's application callbacks go: the default channel reports to the engine
// handler without the channel, every other channel to its own handler with the channel first;
// a missing handler skips the call.
// Thread: notify and setDefaultChannel on the engine thread (every application callback is
// made there); the handler setters and engineHandler on any thread.
class ChannelNotifier {
public:
    explicit ChannelNotifier(IOrvoChannel* channel) : channel_(channel) {}

    // The channel the channel-handler form passes first.
    IOrvoChannel* channel() const { return channel_; }
    void setDefaultChannel(bool isDefault) { isDefault_ = isDefault; }
    bool isDefaultChannel() const { return isDefault_; }
    // The engine handler of the default channel: written by the engine. A body reads it only
    // to decide whether to report; the calls go through notify or notifyEngineHandler, which
    // the release waits for.
    void setEngineHandler(IOrvoEngineEventHandler* handler) { engineHandler_.replace(handler); }
    IOrvoEngineEventHandler* engineHandler() const { return engineHandler_.get(); }
    // Returns once no call to the earlier handler runs on another thread.
    void setChannelHandler(IOrvoChannelEventHandler* handler) { channelHandler_.set(handler); }
    // The engine's release: no handler is called from now on. Returns at once; a call that has
    // started may still run on the engine thread. Any thread.
    void dropHandlers() {
        engineHandler_.replace(nullptr);
        channelHandler_.replace(nullptr);
    }
    // Returns once no call made through notify, notifyEngineHandler or notifyChannelHandler
    // runs on another thread.
    void waitForHandlerCalls() {
        engineHandler_.waitIdle();
        channelHandler_.waitIdle();
    }

    template <class EngineCall, class ChannelCall>
    void notify(EngineCall&& engineCall, ChannelCall&& channelCall) {
        if (isDefault_) {
            engineHandler_.call(engineCall);
        } else {
            channelHandler_.call(channelCall);
        }
    }

    // The engine handler alone, whichever channel this is (the events the engine's handler
    // hears from every channel); false when none is set.
    template <class EngineCall>
    bool notifyEngineHandler(EngineCall&& engineCall) {
        return engineHandler_.call(engineCall);
    }

    // The channel handler alone, whichever channel this is; false when none is registered.
    template <class ChannelCall>
    bool notifyChannelHandler(ChannelCall&& channelCall) {
        return channelHandler_.call(channelCall);
    }

private:
    IOrvoChannel* const channel_;
    bool isDefault_ = false;
    EventHandlerSlot<IOrvoEngineEventHandler> engineHandler_;
    EventHandlerSlot<IOrvoChannelEventHandler> channelHandler_;
};

} // namespace orvo
