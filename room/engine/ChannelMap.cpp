#include "room/engine/ChannelMap.h"

#include "room/OrvoChannelImpl.h"
#include "room/SystemChannelTime.h"

#include <memory>

namespace orvo {

OrvoChannelImpl* ChannelMap::getChannelById(const std::string& channelId) {
    CritScope lock(&lock_);
    auto found = channels_.find(channelId);
    if (found == channels_.end())
        return nullptr;
    found->second->AddRef();
    return found->second;
}

OrvoChannelImpl* ChannelMap::getDefaultChannel() {
    return getChannelById(defaultChannelId());
}

RefPtr<OrvoChannelImpl> ChannelMap::defaultChannel() {
    return RefPtr<OrvoChannelImpl>::adopt(getDefaultChannel());
}

std::string ChannelMap::defaultChannelId() {
    CritScope lock(&lock_);
    return defaultChannelId_;
}

void ChannelMap::setDefaultChannelId(const std::string& channelId) {
    CritScope lock(&lock_);
    defaultChannelId_ = channelId;
}

void ChannelMap::clearDefaultChannelId() {
    CritScope lock(&lock_);
    defaultChannelId_.clear();
}

OrvoChannelImpl* ChannelMap::createChannelLocked(const std::string& channelId,
                                                 ChannelContext context, IChannelOwner* owner,
                                                 bool multiStream) {
    context.isDefaultChannel = channelId == defaultChannelId_;
    context.reportLogUrlBase = reportLogUrlBase_;
    context.reportApiHost = reportApiHost_;
    context.time = time_;
    OrvoChannelImpl*& channel = channels_[channelId];
    if (!channel)
        channel = OrvoChannelImpl::create(channelId.c_str());
    channel->initChannel(context);
    channel->setChannelOwner(owner);
    channel->enableMultiStream(multiStream);
    return channel;
}

void ChannelMap::eraseChannel(const std::string& channelId) {
    CritScope lock(&lock_);
    channels_.erase(channelId);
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
    std::map<std::string, OrvoChannelImpl*> channels;
    {
        CritScope lock(&lock_);
        channels.swap(channels_);
        defaultChannelId_.clear();
    }
    // One count per channel and one for this body, so allIdle runs once, after the last.
    auto waiting = std::make_shared<size_t>(channels.size() + 1);
    auto oneIdle = [waiting, allIdle = std::move(allIdle)] {
        if (--*waiting == 0)
            allIdle();
    };
    for (auto& entry : channels) {
        const RefPtr<OrvoChannelImpl> channel(entry.second);  // past the map's dropped one
        channel->destroy(true);
        channel->whenIdle(oneIdle);
    }
    oneIdle();
}

void ChannelMap::clearEngineHandlers() {
    CritScope lock(&lock_);
    for (auto& entry : channels_)
        entry.second->clearEngineHandler();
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

IChannelTime& ChannelMap::time() {
    CritScope lock(&lock_);
    return time_ ? *time_ : *SystemChannelTime::instance();
}

} // namespace orvo
