#pragma once

#include "include/OrvoRecords.h"

#include <cstdint>

namespace orvo {

class ChannelMap;

// The room operations the engine hands to its default channel: movie playback, screen capture,
// token renewal, subscribing and publishing, and the application's client-log records.
// Declared, not built yet: each operation does nothing and answers kNotYetBuilt, false or
// nothing, unless its line says otherwise.
// Thread: every operation runs on the calling thread.
class DefaultChannelForwarders {
public:
    explicit DefaultChannelForwarders(ChannelMap& channels) : channels_(channels) {}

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
    ChannelMap& channels_;
};

} // namespace orvo
