#pragma once

#include "include/OrvoBase.h"
#include "platform/avcore/MediaFileSource.h"
#include "room/engine/MediaEngineHold.h"

#include <cstdint>
#include <string>

namespace orvo {

class IChannelCore;

// Movies played into the room: the channel fills the media engine's record, starts and stops
// playback on the engine thread and hands pause, resume, seek, volume, the local view and the
// queries to the media engine under the movie's key (the hash of its path, made again from the
// path on every call). The media engine keeps everything about a playing movie; its publish,
// progress, state and finish events come back through PlaybackEvents.
// Thread: the public operations on any thread, as each says; `_i` bodies on the engine thread.
class MoviePlayback {
public:
    explicit MoviePlayback(IChannelCore& core) : core_(core) {}

    // Every operation refuses with -1 (and onError(113, "") first) while not joined, and
    // gives -1 without a media engine. A null path reads as the empty text.
    // The media engine's start result; -1 for looping a playlist (".m3u8", ".m3u"). Waits for
    // the engine thread.
    int startPlayMovie(const char* mediafile, bool localOnly, bool loop, bool movieFlag,
                       const char* extraInfo);
    // The media engine's stop result. Waits for the engine thread.
    int stopPlayMovie(const char* mediafile);
    // 0 once posted, whatever the media engine answers. Posted to the engine thread; a body
    // that comes to run out of the room (behind a leave's pause) only reports onError(113, "").
    int pausePlayMovie(const char* mediafile);
    int resumePlayMovie(const char* mediafile);
    // The media engine's answers, on the calling thread.
    int getMovieInfo(const char* mediafile, int value1, int value2);
    // 0 for a movie the media engine does not know.
    int64_t getMovieDuration(const char* mediafile);
    int64_t getMovieCurrentPosition(const char* mediafile);
    // 0 whatever the media engine answers.
    int setMoviePosition(const char* mediafile, int64_t position);
    int setupLocalMovie(const char* mediafile, view_t view);
    int adjustMoviePlayoutVolume(const char* mediafile, int volume);

    // The record of a movie start. Any thread.
    static MediaFileSource movieRecord(const std::string& channelId, const std::string& userId,
                                       const std::string& mediafile, bool localOnly, bool loop,
                                       bool movieFlag, const std::string& extraInfo);

    // Engine thread.
    int startPlayMovie_i(const MediaFileSource& record);
    int stopPlayMovie_i(const std::string& mediafile);
    void pauseMovie_i(const std::string& mediafile, bool pause);
    // Whether the media engine still plays the movie of the key with a published stream.
    bool stillPublished_i(const std::string& movieKey) const;

private:
    enum class LogPoint { kFirst, kAfterJoinCheck, kAfterChecks };
    // The checks every operation makes, with its log line where the operation writes it: true
    // when the operation goes on with the media engine of the use.
    bool admit(const char* method, const std::string& mediafile, LogPoint logPoint,
               const MediaEngineHold::Use& media);
    int pauseOrResume(const char* method, const char* mediafile, bool pause);
    // duration (true) or position.
    int64_t progressValue(const char* method, const char* mediafile, bool duration);

    IChannelCore& core_;
};

} // namespace orvo
