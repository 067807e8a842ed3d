/*
 * Keeps the engine's channels by id and moves them through creation, replacement, eviction and
 * final destruction. A channel lives either in channels_, where lookups find it, or in aside_,
 * where it waits for its end while its id is free for another; moving between the two passes on
 * the map's single reference. Creating the default channel takes three steps:
 * claimDefaultChannelId, one of the create calls under lock(), then endDefaultClaim. The recursive
 * lock guards all the fields, and work that may wait for other threads is done on pointers copied
 * out first.
 */
#include "room/engine/ChannelMap.h"

#include "room/IEngineMediaChannel.h"
#include "room/OrvoChannelImpl.h"
#include "room/OrvoTestChannelImpl.h"
#include "room/SystemChannelTime.h"

#include <algorithm>
#include <memory>

namespace orvo {

OrvoChannelImpl* ChannelMap::getChannelById(const std::string& channelId) {
    CritScope lock(&lock_);
    auto found = channels_.find(channelId);
    if (found == channels_.end())
        return nullptr;
    // The reference is taken while the lock is still held; otherwise the channel could be erased
    // and freed between the lookup and the count.
    found->second->AddRef();
    return found->second;
}

OrvoChannelImpl* ChannelMap::getDefaultChannel() {
    return getChannelById(defaultChannelId());
}

RefPtr<OrvoChannelImpl> ChannelMap::defaultChannel() {
    // adopt takes over the reference that getDefaultChannel has already counted. A RefPtr made
    // from the bare pointer would count a second one that nobody gives back.
    return RefPtr<OrvoChannelImpl>::adopt(getDefaultChannel());
}

RefPtr<OrvoChannelImpl> ChannelMap::channelById(const std::string& channelId) {
    return RefPtr<OrvoChannelImpl>::adopt(getChannelById(channelId));
}

bool ChannelMap::defaultChannelJoined() {
    const RefPtr<OrvoChannelImpl> channel = defaultChannel();
    // A call made on the engine thread during the leave's pause finds the channel out of the
    // room, as the channel's own calls do: whatever it did would meet the leave's tail.
    return channel && channel->currentJoinStep() == JoinStep::kJoined &&
           !channel->pausedInLeaveHere();
}

IEngineMediaChannel* ChannelMap::mediaEntries(OrvoChannelImpl* channel) {
    return channel;
}

void ChannelMap::forEachChannel(const std::function<void(OrvoChannelImpl&)>& visit) {
    // The lock stays held during the visits, so visit must not wait for a thread that needs this
    // map, nor add or erase entries, which could invalidate the iteration.
    CritScope lock(&lock_);
    for (auto& entry : channels_)
        visit(*entry.second);
}

std::string ChannelMap::defaultChannelId() {
    CritScope lock(&lock_);
    return defaultChannelId_;
}

void ChannelMap::clearDefaultChannelId() {
    CritScope lock(&lock_);
    defaultChannelId_.clear();
}

bool ChannelMap::claimDefaultChannelId(const std::string& channelId) {
    CritScope lock(&lock_);
    // The flag covers the gap between setting the id and inserting the channel, when the count is
    // still 0. An id left over from an erased channel does not block a new claim: with "a" stored
    // but no entry for "a", a claim for "b" succeeds.
    if (defaultClaimed_ || channels_.count(defaultChannelId_) != 0)
        return false;
    defaultChannelId_ = channelId;
    defaultClaimed_ = true;
    return true;
}

void ChannelMap::endDefaultClaim() {
    CritScope lock(&lock_);
    defaultClaimed_ = false;
}

OrvoChannelImpl* ChannelMap::createChannelLocked(const std::string& channelId,
                                                 ChannelContext context, IChannelOwner* owner,
                                                 bool multiStream) {
    // Compares the id with the default one, so a default channel's id must have been claimed
    // before this point for the channel to be marked as default.
    completeContext(channelId, context);
    // A reference to the map's slot: operator[] inserts null for a new id, and the assignment
    // below fills the slot in place. The caller's lock keeps others from seeing the null entry.
    OrvoChannelImpl*& channel = channels_[channelId];
    supersedeReleased(channel);
    if (!channel)
        channel = OrvoChannelImpl::create(channelId.c_str());
    // Also runs for a channel that was found rather than made, which thus gets the new context,
    // owner and multi-stream flag.
    channel->initChannel(context);
    channel->setChannelOwner(owner);
    channel->enableMultiStream(multiStream);
    return channel;
}

OrvoTestChannelImpl* ChannelMap::createTestChannelLocked(const std::string& channelId,
                                                         ChannelContext context,
                                                         IChannelOwner* owner) {
    completeContext(channelId, context);
    // Has to follow completeContext, which fills in both of these fields.
    context.remoteVideoStreamTypes.clear();
    context.defaultRemoteVideoStreamType = 0;
    OrvoChannelImpl*& channel = channels_[channelId];
    supersedeReleased(channel);
    // An ordinary channel under this id is left as it was, since the return comes before
    // initChannel. Past this point the channel is known to be a test channel, which the
    // static_cast at the end relies on.
    if (!channel)
        channel = OrvoTestChannelImpl::create(channelId.c_str());
    else if (!channel->isTestChannel())
        return nullptr;
    channel->initChannel(context);
    channel->setChannelOwner(owner);
    return static_cast<OrvoTestChannelImpl*>(channel);
}

void ChannelMap::supersedeReleased(OrvoChannelImpl*& entry) {
    if (!entry || !entry->releaseRequested())
        return;
    // The pointer moves together with the map's reference, so no count changes. If "a" is released
    // but still leaving, the old channel goes here and the caller puts a new one under "a".
    aside_.push_back(entry);
    entry = nullptr;
}

void ChannelMap::completeContext(const std::string& channelId, ChannelContext& context) {
    context.isDefaultChannel = channelId == defaultChannelId_;
    context.reportLogUrlBase = reportLogUrlBase_;
    context.reportApiHost = reportApiHost_;
    context.time = time_;
    context.remoteVideoStreamTypes = remoteVideoStreamTypes_;
    context.defaultRemoteVideoStreamType = defaultRemoteVideoStreamType_;
}

void ChannelMap::eraseChannel(const std::string& channelId, const IOrvoChannel* channel) {
    CritScope lock(&lock_);
    // The set is keyed by address, so a stale entry would wrongly match a later channel allocated
    // at the same place.
    heldByApplication_.erase(channel);
    const auto found = channels_.find(channelId);
    // The id alone is not enough: when a superseded channel "a" ends, the entry "a" already
    // belongs to its successor. The pointers differ then, and the old channel is removed from
    // aside_ instead.
    if (found != channels_.end() && static_cast<const IOrvoChannel*>(found->second) == channel) {
        channels_.erase(found);
        return;
    }
    aside_.erase(std::remove_if(aside_.begin(), aside_.end(),
                                [channel](const OrvoChannelImpl* leaving) {
                                    return static_cast<const IOrvoChannel*>(leaving) == channel;
                                }),
                 aside_.end());
}

void ChannelMap::holdForApplication(const IOrvoChannel* channel) {
    CritScope lock(&lock_);
    heldByApplication_.insert(channel);
}

bool ChannelMap::heldByApplication(const IOrvoChannel* channel) {
    CritScope lock(&lock_);
    return heldByApplication_.count(channel) != 0;
}

void ChannelMap::setAside(const std::string& channelId, const IOrvoChannel* channel) {
    CritScope lock(&lock_);
    const auto found = channels_.find(channelId);
    if (found == channels_.end() || static_cast<const IOrvoChannel*>(found->second) != channel)
        return;
    // Pushed before the erase, which invalidates found.
    aside_.push_back(found->second);
    channels_.erase(found);
}

std::vector<RefPtr<OrvoChannelImpl>> ChannelMap::snapshot() {
    CritScope lock(&lock_);
    std::vector<RefPtr<OrvoChannelImpl>> channels;
    channels.reserve(channels_.size());
    for (auto& entry : channels_)
        channels.emplace_back(entry.second);
    return channels;
}

void ChannelMap::destroyAllChannels(std::function<void()> allIdle) {
    std::vector<OrvoChannelImpl*> channels;
    {
        CritScope lock(&lock_);
        for (auto& entry : channels_)
            channels.push_back(entry.second);
        // Channels set aside are still leaving or held by the application, so they must be
        // destroyed and waited for too.
        channels.insert(channels.end(), aside_.begin(), aside_.end());
        channels_.clear();
        aside_.clear();
        heldByApplication_.clear();
        defaultChannelId_.clear();
    }
    // One count per channel and one for this body, so allIdle runs once, after the last.
    auto waiting = std::make_shared<size_t>(channels.size() + 1);
    // The count is a plain number, so whenIdle's callbacks have to run on the thread that runs
    // this body. With two channels it starts at 3; with none it starts at 1, and the closing
    // oneIdle() runs allIdle at once.
    auto oneIdle = [waiting, allIdle = std::move(allIdle)] {
        if (--*waiting == 0)
            allIdle();
    };
    for (OrvoChannelImpl* entry : channels) {
        const RefPtr<OrvoChannelImpl> channel(entry);  // past the map's dropped one
        channel->destroy(true);
        channel->whenIdle(oneIdle);
    }
    oneIdle();
}

void ChannelMap::setEngineHandlers(IOrvoEngineEventHandler* handler) {
    CritScope lock(&lock_);
    for (auto& entry : channels_)
        entry.second->setEngineHandler(handler);
    for (OrvoChannelImpl* leaving : aside_)
        leaving->setEngineHandler(handler);
}

void ChannelMap::dropHandlers() {
    std::vector<RefPtr<OrvoChannelImpl>> channels;
    {
        CritScope lock(&lock_);
        for (auto& entry : channels_)
            channels.emplace_back(entry.second);
        for (OrvoChannelImpl* leaving : aside_)
            channels.emplace_back(leaving);
        // Dropped under the lock, while the waiting below is done without it: a callback still
        // running on another thread may need this map to finish. The references collected above
        // keep the channels alive meanwhile.
        for (const RefPtr<OrvoChannelImpl>& channel : channels)
            channel->dropHandlers();
    }
    for (const RefPtr<OrvoChannelImpl>& channel : channels)
        channel->waitForHandlerCalls();
}

void ChannelMap::setReportEndpoints(const std::string& logUrlBase, const std::string& apiHost) {
    CritScope lock(&lock_);
    reportLogUrlBase_ = logUrlBase;
    reportApiHost_ = apiHost;
}

void ChannelMap::setTime(IChannelTime* time) {
    CritScope lock(&lock_);
    time_ = time;
}

void ChannelMap::setRemoteVideoStreamType(const std::string& uid, int32_t streamType) {
    CritScope lock(&lock_);
    remoteVideoStreamTypes_[uid] = streamType;
}

void ChannelMap::setRemoteDefaultVideoStreamType(int32_t streamType) {
    CritScope lock(&lock_);
    defaultRemoteVideoStreamType_ = streamType;
}

std::map<std::string, int32_t> ChannelMap::remoteVideoStreamTypes() {
    CritScope lock(&lock_);
    return remoteVideoStreamTypes_;
}

IChannelTime& ChannelMap::time() {
    CritScope lock(&lock_);
    // The reference is used after the lock is gone, so a clock given to setTime must outlive its
    // users.
    return time_ ? *time_ : *SystemChannelTime::instance();
}

} // namespace orvo
