#pragma once

#include "include/OrvoRecords.h"

#include <cstdint>

namespace orvo {

class IEngineCore;
class OrvoChannelImpl;

// The room operations the engine hands to its default channel: movie playback, screen capture,
// token renewal, subscribing and publishing, and the application's client-log records.
// The movie and screen-capture forwarders: not initialised: error 7 reported and -1 (also
// reported by addExtWindowID; removeExtWindowID does not check); without a default channel -1;
// otherwise the default channel's operation of the same name with the same arguments, and its
// result, all 64 bits of the two movie queries. The others are declared, not built yet: each
// does nothing and answers kNotYetBuilt or nothing, unless its line says otherwise.
// Thread: every operation runs on the calling thread.
class DefaultChannelForwarders {
public:
    explicit DefaultChannelForwarders(IEngineCore& core) : core_(core) {}

    int startPlayMovie(const char* mediafile, bool localOnly, bool loop, bool movieFlag,
                       const char* extraInfo);
    int stopPlayMovie(const char* mediafile);
    int pausePlayMovie(const char* mediafile);
    int getMovieInfo(const char* mediafile, int value1, int value2);
    int resumePlayMovie(const char* mediafile);
    int64_t getMovieDuration(const char* mediafile);
    int64_t getMovieCurrentPosition(const char* mediafile);
    int setMoviePosition(const char* mediafile, int64_t position);
    int setupLocalMovie(const char* mediafile, view_t view);
    int adjustMoviePlayoutVolume(const char* mediafile, int volume);
    // A null parameter record gives 2, and the channel is not called.
    int startScreenCaptureByDisplayId(uint32_t displayId,
                                      const ScreenCaptureParameters* parameters);
    int startScreenCaptureByWindowId(WindowId windowId,
                                     const ScreenCaptureParameters* parameters);
    void addExtWindowID(WindowId windowId);
    void removeExtWindowID(WindowId windowId);
    int stopScreenCapture();
    // The default channel's renewal; -1 without one.
    int renewToken(const char* token);
    int subscribe(const char* connectionId);
    int unsubscribe(const char* connectionId);
    int publish(const char* sourceId);
    int unPublish(const char* sourceId);
    int setPublishStreamInfo(const char* info, const char* sourceId);
    void addClientLog(int level, const char* message, const char* file, int line);

private:
    // The forwarders' rule: not initialised (reported), no default channel, else operation.
    template <class Result, class Operation>
    Result onDefaultChannel(Operation&& operation);

    IEngineCore& core_;
};

} // namespace orvo
