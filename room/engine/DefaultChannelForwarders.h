#pragma once

#include "include/OrvoRecords.h"

#include <cstdint>

namespace orvo {

class IEngineCore;
class OrvoChannelImpl;

// The room operations the engine hands to its default channel: movie playback, screen capture,
// token renewal, subscribing and publishing, and the application's client-log records.
// Every forwarder: not initialised: error 7 reported and -1 (also reported by addExtWindowID;
// removeExtWindowID does not check); without a default channel -1; otherwise the default
// channel's operation of the same name with the same arguments, and its result, all 64 bits
// of the two movie queries. A null token is refused first (error 2); publish and unPublish
// post their bodies to the engine thread and answer 0 once their checks passed.
// Thread: every operation runs on the calling thread; one that calls the channel there holds
// the default channel and the engine for its length (ApplicationCallHold), so a release on
// another thread ends only after it.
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
    // A null token: error 2 reported and -1, before the initialised check.
    int renewToken(const char* token);
    int subscribe(const char* connectionId);
    int unsubscribe(const char* connectionId);
    // 0 once the checks passed (an empty source id under multi-stream: -1); the channel's
    // publish or unpublish runs posted, so its own refusals reach only onError.
    int publish(const char* sourceId);
    int unPublish(const char* sourceId);
    // An empty source id under multi-stream: -1.
    int setPublishStreamInfo(const char* info, const char* sourceId);
    // The application's record for the client-log service, prefixed with the default
    // channel's ids; nothing before initialize. Never written to the log file.
    void addClientLog(int level, const char* message, const char* file, int line);

private:
    // The forwarders' rule: not initialised (reported), no default channel, else operation.
    template <class Result, class Operation>
    Result onDefaultChannel(Operation&& operation);
    // Not initialised (reported) or an empty source id under multi-stream.
    bool refusesSource(const char* sourceId);

    IEngineCore& core_;
};

} // namespace orvo
