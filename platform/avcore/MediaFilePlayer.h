#pragma once

#include "platform/avcore/MediaFileSource.h"
#include "platform/thread/Thread.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace orvo {

class IMediaEngineObserver;
class MediaEngineScript;

// The stand-in media engine's player of movies and audio effects. Each file plays for the
// duration the script gives its path, in ticks of the script's player tick, on the player's
// own media thread, which reports as a real player would:
// - a movie: onMovieStateChanged(channel, key, path, kPlaying, 0) and, unless it plays locally
//   only, onMoviePublish(channel, connection, key, true, extra info) at the start; at every
//   tick onMovieProgress(channel, key, position low, position high, duration low, duration
//   high) in milliseconds; kPaused and kPlaying again on pause and resume; at its end (after
//   its repetitions) kStopped, onMoviePublish(..., false, ...) when it was published, and
//   onMovieFinish(channel, key). A stop reports kStopped and the publish-off, no finish.
// - an effect: onAudioEffectFinish(channel, soundId) at its end; its preloaded bytes are read
//   tick by tick while it plays.
// Movies are filed under the hash of their path, effects under their sound id in decimal.
// Thread: any; every method locks for a lookup only. Observer calls run on the player thread.
class MediaFilePlayer {
public:
    static constexpr int kPlaying = 1;
    static constexpr int kPaused = 2;
    static constexpr int kStopped = 3;

    explicit MediaFilePlayer(MediaEngineScript& script);
    ~MediaFilePlayer();

    // The key a source is filed under; empty for a movie without a path.
    static std::string keyOf(const MediaFileSource& source);
    // The connection of a published movie stream.
    static std::string fileConnectionId(const std::string& uid, const std::string& key);

    // 0 when it plays (a file of the same key is replaced); -1 for a movie without a path or
    // a file the script made unreadable.
    int play(const MediaFileSource& source);
    // False for a key that is not playing.
    bool stopFile(const std::string& key);
    bool pause(const std::string& key, bool pause);
    bool seek(const std::string& key, int64_t positionMs);
    bool progress(const std::string& key, int64_t* durationMs, int64_t* positionMs);
    bool setVolume(const std::string& key, int volume);
    bool volume(const std::string& key, int* volume);
    // The connection of the key's published movie stream; empty when it has none.
    std::string publishedConnectionId(const std::string& key) const;
    // Ends every playback without reports and stops the player thread; waits for a report in
    // flight. Never from inside an observer call of the player.
    void stopAll();

private:
    struct Playback {
        MediaFileSource source;
        std::string key;
        std::string connectionId;  // set while published
        int64_t durationMs = 0;
        int64_t positionMs = 0;
        int playsLeft = 0;  // after the current one; -1 forever
        bool paused = false;
        uint32_t bytesSum = 0;  // of the preloaded bytes read so far
    };
    using Report = std::function<void(IMediaEngineObserver*)>;

    // Runs use on the key's playback under the lock; false when the key is not playing.
    bool withPlayback(const std::string& key, const std::function<void(Playback&)>& use);
    void deliver(Report report);
    void scheduleTick();
    void tick();
    // What a playback reports when it ends or is stopped; call under the lock.
    static std::vector<Report> endReports(const Playback& playback, bool finished);
    static void readPreloaded(Playback& playback, int64_t fromMs, int64_t toMs);

    MediaEngineScript& script_;
    mutable std::mutex mutex_;
    std::map<std::string, Playback> playbacks_;
    bool tickScheduled_ = false;
    Thread thread_;
};

} // namespace orvo
