#pragma once

#include <string>

namespace orvo {

class IEngineCore;
class IEngineMediaChannel;
class IMediaEngine;
class OrvoChannelImpl;

// The rules the engine's media controls share for local sources and their streams: the source
// id of a call, the keystoning manager's list of sources, and the channel that publishes a
// local stream.
// Thread: any; nothing is kept.
class LocalStreamRules {
public:
    explicit LocalStreamRules(IEngineCore& core) : core_(core) {}

    // Under multi-stream an empty source id names no source.
    bool refusedAsEmpty(const std::string& sourceId) const;
    // The source id a call acts on: an empty one becomes the media engine's default source.
    // False (the call answers -1) when it is refused or cannot be resolved without a media
    // engine.
    bool resolve(std::string& sourceId) const;
    // Tells the keystoning manager that a source starts or stops; an empty id is the default
    // source. The caller has made sure a media engine exists.
    void updateKeystoningSource(bool enabled, std::string sourceId) const;
    // Calls tell with the media entries of the channel that publishes streamId, when the
    // stream id is not empty and that channel offers them; the channel's reference is held
    // for the call.
    template <class Tell>
    void tellChannelOfStream(const std::string& streamId, Tell tell) const {
        if (streamId.empty())
            return;
        OrvoChannelImpl* channel = channelOfStream(streamId);
        if (!channel)
            return;
        if (IEngineMediaChannel* entries = mediaEntriesOf(channel))
            tell(*entries);
        releaseChannel(channel);
    }

private:
    // A reference is taken for the caller.
    OrvoChannelImpl* channelOfStream(const std::string& streamId) const;
    static IEngineMediaChannel* mediaEntriesOf(OrvoChannelImpl* channel);
    static void releaseChannel(OrvoChannelImpl* channel);

    IEngineCore& core_;
};

} // namespace orvo
