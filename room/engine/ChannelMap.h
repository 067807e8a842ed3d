#pragma once

#include "common/RefPtr.h"
#include "platform/thread/CriticalSection.h"
#include "room/ChannelContext.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvo {

class IChannelOwner;
class IChannelTime;
class IEngineMediaChannel;
class IOrvoEngineEventHandler;
class IOrvoChannel;
class OrvoChannelImpl;
class OrvoTestChannelImpl;

// The engine's channels by id, the id of the default channel, and what a channel made here is
// handed beside the engine's own context: the report endpoints and the clock.
// Thread: any thread; the lock (recursive) is held only for stores and lookups, while a
// channel is made and given its context and during forEachChannel, never across a call that
// waits for another thread.
// Lifetime: the map holds one reference to each channel.
class ChannelMap {
public:
    // The lock every change of the map takes; the release also clears the engine's
    // initialised flag under it, so no channel is made once the channels are destroyed.
    CriticalSection* lock() { return &lock_; }

    // The channel of the id with one reference taken for the caller, or null.
    OrvoChannelImpl* getChannelById(const std::string& channelId);
    OrvoChannelImpl* getDefaultChannel();
    RefPtr<OrvoChannelImpl> defaultChannel();
    RefPtr<OrvoChannelImpl> channelById(const std::string& channelId);
    // Whether a default channel exists and has joined its room; on the engine thread, not
    // while it pauses in its leave.
    bool defaultChannelJoined();
    // The channel's media entry points; null for a null channel.
    static IEngineMediaChannel* mediaEntries(OrvoChannelImpl* channel);
    // Calls visit for every channel in the order of their ids, holding the lock throughout.
    void forEachChannel(const std::function<void(OrvoChannelImpl&)>& visit);
    std::string defaultChannelId();
    void clearDefaultChannelId();
    // Makes channelId the default channel's id, unless a default channel exists or another
    // caller is still making one: false then. The caller makes the channel and then calls
    // endDefaultClaim, so two joins or network tests started at once never both make one.
    bool claimDefaultChannelId(const std::string& channelId);
    void endDefaultClaim();

    // Finds or creates the channel of the id, hands it context with the map's own parts filled
    // in, makes owner its owner and sets its multi-stream flag. The map keeps the reference a
    // new channel comes with; the pointer returned carries none. A channel the application has
    // released is not handed out again: a new one takes its id while it finishes leaving.
    // Caller holds lock().
    OrvoChannelImpl* createChannelLocked(const std::string& channelId, ChannelContext context,
                                         IChannelOwner* owner, bool multiStream);
    // Finds or creates the network-test channel of the id likewise, without the multi-stream
    // setting and the remote video stream types; null when an ordinary channel has the id.
    // Caller holds lock().
    OrvoTestChannelImpl* createTestChannelLocked(const std::string& channelId,
                                                 ChannelContext context, IChannelOwner* owner);
    // Fills in the map's own parts of the context of a channel of that id. Caller holds lock().
    void completeContext(const std::string& channelId, ChannelContext& context);
    // Erases the id's entry when it is still this channel; also forgets the channel when it
    // was set aside.
    void eraseChannel(const std::string& channelId, const IOrvoChannel* channel);
    // Takes the id's entry out of the lookups when it is still this channel, keeping its
    // reference among the channels set aside (an evicted channel the application still holds).
    void setAside(const std::string& channelId, const IOrvoChannel* channel);
    // The application was handed this channel by createChannel and ends it with its release,
    // so the engine's leave of the default channel only leaves it. Forgotten once the channel
    // is erased or the channels are destroyed.
    void holdForApplication(const IOrvoChannel* channel);
    bool heldByApplication(const IOrvoChannel* channel);
    // Every channel, in ascending id order, with one reference each: the caller walks them
    // without the map's lock, so a channel's own calls into the application never run under it.
    std::vector<RefPtr<OrvoChannelImpl>> snapshot();
    // Takes every channel out of the map, and those set aside, and lets each leave for good;
    // allIdle runs once every leave has run its tail (engine thread).
    void destroyAllChannels(std::function<void()> allIdle);
    // The application registered this engine handler (null: removed it): every channel, also
    // one set aside, calls it from now on and no earlier one (engine thread).
    void setEngineHandlers(IOrvoEngineEventHandler* handler);
    // The engine is being released: no channel, also one set aside, calls the engine's
    // handler or its own from now on. Any thread; returns once the callbacks the channels'
    // notifiers were making on other threads have ended (the wait runs without the lock).
    void dropHandlers();

    // Where the reports of channels created from now on go; empty texts: the production
    // client-log service and API host.
    void setReportEndpoints(const std::string& logUrlBase, const std::string& apiHost);
    // The clock of channels created from now on; null: the real one.
    void setTime(IChannelTime* time);
    // The clock set by setTime, else the real one.
    IChannelTime& time();

    // The remote video stream types handed to every channel made from now on (per user id,
    // replacing an earlier entry of the id, and the default). Kept for the engine's life.
    void setRemoteVideoStreamType(const std::string& uid, int32_t streamType);
    void setRemoteDefaultVideoStreamType(int32_t streamType);
    std::map<std::string, int32_t> remoteVideoStreamTypes();

private:
    // Moves a released channel out of the entry into aside_, leaving the entry empty.
    void supersedeReleased(OrvoChannelImpl*& entry);

    CriticalSection lock_;
    std::map<std::string, OrvoChannelImpl*> channels_;  // one reference each
    // Channels out of the lookups that still hold the map's reference until their release
    // erases it: released ones still leaving whose id a new channel took, and evicted ones.
    std::vector<OrvoChannelImpl*> aside_;
    std::set<const IOrvoChannel*> heldByApplication_;
    std::string defaultChannelId_;
    bool defaultClaimed_ = false;  // a default channel is being made
    std::string reportLogUrlBase_;
    std::string reportApiHost_;
    IChannelTime* time_ = nullptr;
    std::map<std::string, int32_t> remoteVideoStreamTypes_;
    int32_t defaultRemoteVideoStreamType_ = 0;
};

} // namespace orvo
