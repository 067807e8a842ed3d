/*
 * Settles which source a call means and which channel publishes a stream. An empty source id
 * becomes the media engine's default source, except under multi-stream, where resolve refuses it.
 * The media engine is reached through a Use taken anew for each step, so it may be gone by the
 * next step and is tested every time.
 */
#include "room/engine/LocalStreamRules.h"

#include "common/TextOrEmpty.h"
#include "platform/avcore/IMediaEngine.h"
#include "platform/warpkit/IAntiKeystoningMgr.h"
#include "room/OrvoChannelImpl.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/IEngineCore.h"

namespace orvo {

bool LocalStreamRules::refusedAsEmpty(const std::string& sourceId) const {
    const MediaEngineHold::Use media = core_.useMediaEngine();
    return sourceId.empty() && media && media->isMultiStreamEnabled();
}

bool LocalStreamRules::resolve(std::string& sourceId) const {
    if (refusedAsEmpty(sourceId))
        return false;
    if (!sourceId.empty())
        return true;
    // The refusal check has already given back its own Use, and without a media engine it answers
    // false, so an empty id gets this far and the engine has to be tested here.
    const MediaEngineHold::Use media = core_.useMediaEngine();
    if (!media)
        return false;
    sourceId = textOrEmpty(media->getDefaultVideoSourceId());
    return true;
}

void LocalStreamRules::updateKeystoningSource(bool enabled, std::string sourceId) const {
    IAntiKeystoningMgr* keystoning = core_.keystoningMgr();
    if (!keystoning)
        return;
    if (sourceId.empty())
        if (const MediaEngineHold::Use media = core_.useMediaEngine())
            sourceId = textOrEmpty(media->getDefaultVideoSourceId());
    if (enabled)
        keystoning->addSource(sourceId.c_str());
    else
        keystoning->removeSource(sourceId.c_str());
}

OrvoChannelImpl* LocalStreamRules::channelOfStream(const std::string& streamId) const {
    const MediaEngineHold::Use media = core_.useMediaEngine();
    if (!media)
        return nullptr;
    return core_.channels().getChannelById(textOrEmpty(media->getChannelIdOfStream(streamId.c_str())));
}

IEngineMediaChannel* LocalStreamRules::mediaEntriesOf(OrvoChannelImpl* channel) {
    return ChannelMap::mediaEntries(channel);
}

void LocalStreamRules::releaseChannel(OrvoChannelImpl* channel) {
    channel->Release();
}

} // namespace orvo
