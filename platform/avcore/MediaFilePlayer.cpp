/*
 * Simulates playing media files and sound effects: no file is decoded, a position simply advances
 * by the script's tick until it reaches the scripted duration. Playbacks live in one map under
 * mutex_, and a single chain of delayed tasks on the player's own thread moves them all. State
 * changes made by callers are turned into reports under the lock and posted to that thread after
 * it is released; a tick calls its reports directly, being there already. Observers therefore run
 * without mutex_ held and may call back into the player.
 */
#include "platform/avcore/MediaFilePlayer.h"

#include "common/BoundedText.h"
#include "common/StringUtils.h"
#include "platform/avcore/IMediaEngineObserver.h"
#include "platform/avcore/MediaEngineScript.h"

#include <algorithm>
#include <vector>

namespace orvo {

namespace {

// Splits a 64-bit time for observer slots that take two ints. 4294967301 gives low 5 and high 1; a
// low half of 2147483648 or more shows up as a negative int, so a receiver has to join the halves
// as unsigned.
int lowHalf(int64_t value) {
    return static_cast<int>(static_cast<uint32_t>(value));
}

int highHalf(int64_t value) {
    // The value is made unsigned before the shift, so zeros rather than sign bits move in.
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
}

} // namespace

MediaFilePlayer::MediaFilePlayer(MediaEngineScript& script) : script_(script) {
    thread_.SetName("avcore_player", nullptr);
}

// Queued tasks capture this, so the thread has to be stopped before the members go away.
MediaFilePlayer::~MediaFilePlayer() {
    stopAll();
}

// Effects and files share one map: an effect's key is its sound id in decimal, a file's is the
// hash of its path. Channel and user are not part of it, so playing the same file again replaces
// the earlier playback.
std::string MediaFilePlayer::keyOf(const MediaFileSource& source) {
    if (source.isEffect)
        return std::to_string(source.soundId);
    return hashString(boundedTextOf(source.filePath));
}

// User "u1" and key "42" give "u1:file:42".
std::string MediaFilePlayer::fileConnectionId(const std::string& uid, const std::string& key) {
    return uid + ":file:" + key;
}

// Answers -1 for an empty key or a duration of 0 or less, before anything is stored, reported or
// started. Otherwise it stores the playback, posts the reports and returns 0 without waiting for
// them.
int MediaFilePlayer::play(const MediaFileSource& record) {
    Playback playback;
    playback.source = record;
    // The texts are the caller's; a missing terminator must not run past them.
    playback.source.channelId[sizeof(record.channelId) - 1] = '\0';
    playback.source.userId[sizeof(record.userId) - 1] = '\0';
    playback.source.filePath[sizeof(record.filePath) - 1] = '\0';
    playback.source.extraInfo[sizeof(record.extraInfo) - 1] = '\0';
    // From here on the bounded copy is read, not the caller's record.
    const MediaFileSource& source = playback.source;
    playback.key = keyOf(source);
    playback.durationMs = script_.mediaFileDuration(source.filePath);
    if (playback.key.empty() || playback.durationMs <= 0)
        return -1;
    // Counts the repeats after the first play: 0 plays once, 2 plays three times, and a negative
    // count repeats until stopped.
    playback.playsLeft = source.loopCount < 0 ? -1 : source.loopCount;
    const bool published = !source.isEffect && !source.localOnly;
    if (published)
        playback.connectionId = fileConnectionId(source.userId, playback.key);

    std::vector<Report> reports;
    if (!source.isEffect) {
        const std::string channel = source.channelId;
        const std::string key = playback.key;
        const std::string path = source.filePath;
        reports.push_back([channel, key, path](IMediaEngineObserver* observer) {
            observer->onMovieStateChanged(channel.c_str(), key.c_str(), path.c_str(), kPlaying,
                                          0);
        });
        if (published) {
            const std::string connection = playback.connectionId;
            const std::string extra = source.extraInfo;
            reports.push_back([channel, connection, key, extra](IMediaEngineObserver* observer) {
                observer->onMoviePublish(channel.c_str(), connection.c_str(), key.c_str(), true,
                                         extra.c_str());
            });
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto replaced = playbacks_.find(playback.key);
        if (replaced != playbacks_.end()) {
            std::vector<Report> ended = endReports(replaced->second, false);
            // The end of the replaced playback goes in front, so the observer hears stopped before
            // playing for the same key.
            reports.insert(reports.begin(), ended.begin(), ended.end());
        }
        playbacks_[playback.key] = playback;
    }
    thread_.Start();  // once; later calls find it running
    for (Report& report : reports)
        deliver(std::move(report));
    scheduleTick();
    return 0;
}

bool MediaFilePlayer::stopFile(const std::string& key) {
    std::vector<Report> reports;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = playbacks_.find(key);
        if (found == playbacks_.end())
            return false;
        // The reports are built before the erase because endReports reads the entry.
        reports = endReports(found->second, false);
        playbacks_.erase(found);
    }
    for (Report& report : reports)
        deliver(std::move(report));
    return true;
}

bool MediaFilePlayer::pause(const std::string& key, bool pause) {
    Report report;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = playbacks_.find(key);
        if (found == playbacks_.end())
            return false;
        Playback& playback = found->second;
        // Asking for the state it already has succeeds without a second report.
        if (playback.paused == pause)
            return true;
        playback.paused = pause;
        if (!playback.source.isEffect) {
            const std::string channel = playback.source.channelId;
            const std::string path = playback.source.filePath;
            const int state = pause ? kPaused : kPlaying;
            report = [channel, key, path, state](IMediaEngineObserver* observer) {
                observer->onMovieStateChanged(channel.c_str(), key.c_str(), path.c_str(), state,
                                              0);
            };
        }
    }
    // Stays empty for an effect, which pauses and resumes silently.
    if (report)
        deliver(std::move(report));
    return true;
}

bool MediaFilePlayer::seek(const std::string& key, int64_t positionMs) {
    return withPlayback(key, [&](Playback& playback) {
        // A position past either end is clamped. Seeking to the duration makes the next tick end
        // this play, unless the playback is paused.
        playback.positionMs = std::clamp<int64_t>(positionMs, 0, playback.durationMs);
    });
}

bool MediaFilePlayer::progress(const std::string& key, int64_t* durationMs,
                               int64_t* positionMs) {
    return withPlayback(key, [&](Playback& playback) {
        if (durationMs)
            *durationMs = playback.durationMs;
        if (positionMs)
            *positionMs = playback.positionMs;
    });
}

bool MediaFilePlayer::setVolume(const std::string& key, int volume) {
    return withPlayback(key, [&](Playback& playback) { playback.source.volume = volume; });
}

bool MediaFilePlayer::volume(const std::string& key, int* volume) {
    return withPlayback(key, [&](Playback& playback) {
        if (volume)
            *volume = playback.source.volume;
    });
}

// Runs use with mutex_ held, which is not recursive, so use must not call the player again. For an
// unknown key it is not run, and the callers' output values stay untouched.
bool MediaFilePlayer::withPlayback(const std::string& key,
                                   const std::function<void(Playback&)>& use) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = playbacks_.find(key);
    if (found == playbacks_.end())
        return false;
    use(found->second);
    return true;
}

// Empty both for an unknown key and for an effect or local-only file, which have no connection.
std::string MediaFilePlayer::publishedConnectionId(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = playbacks_.find(key);
    return found == playbacks_.end() ? std::string() : found->second.connectionId;
}

void MediaFilePlayer::stopAll() {
    // Stopped before the lock is taken, since a running tick needs mutex_ to finish. The playbacks
    // are then dropped without any stopped or finished report.
    thread_.Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    playbacks_.clear();
    // A tick that was still pending will not clear the flag itself; left set, it would keep a
    // later play from scheduling one.
    tickScheduled_ = false;
}

void MediaFilePlayer::deliver(Report report) {
    thread_.PostTask([this, report = std::move(report)] {
        // The observer is looked up when the task runs, not when it is posted; with none set at
        // that moment the report is dropped.
        if (IMediaEngineObserver* observer = script_.observer())
            report(observer);
    });
}

void MediaFilePlayer::scheduleTick() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // One pending tick serves every playback. A second chain would advance each of them twice
        // per interval. With no playbacks the chain ends, and the next play starts it again.
        if (tickScheduled_ || playbacks_.empty())
            return;
        tickScheduled_ = true;
    }
    thread_.PostDelayedTask([this] { tick(); }, script_.playerTickMs());
}

void MediaFilePlayer::tick() {
    // The step is the scripted tick, not measured time, so positions are repeatable however late
    // the task runs.
    const int64_t step = script_.playerTickMs();
    std::vector<Report> reports;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tickScheduled_ = false;
        for (auto it = playbacks_.begin(); it != playbacks_.end();) {
            Playback& playback = it->second;
            // A paused entry keeps its position and reports no progress, but stays in the map and
            // so keeps the ticks coming.
            if (playback.paused) {
                ++it;
                continue;
            }
            const int64_t from = playback.positionMs;
            // The last step is cut short: a duration of 250 with a step of 100 gives 100, 200,
            // 250. The progress report for the full duration goes out before any repeat or end.
            playback.positionMs = std::min(playback.durationMs, from + step);
            readPreloaded(playback, from, playback.positionMs);
            const std::string channel = playback.source.channelId;
            if (!playback.source.isEffect) {
                const std::string key = playback.key;
                const int64_t position = playback.positionMs;
                const int64_t duration = playback.durationMs;
                reports.push_back([channel, key, position, duration](IMediaEngineObserver* o) {
                    o->onMovieProgress(channel.c_str(), key.c_str(), lowHalf(position),
                                       highHalf(position), lowHalf(duration),
                                       highHalf(duration));
                });
            }
            if (playback.positionMs < playback.durationMs) {
                ++it;
                continue;
            }
            if (playback.playsLeft != 0) {
                // A negative count is left as it is, which is what makes the loop endless.
                if (playback.playsLeft > 0)
                    --playback.playsLeft;
                playback.positionMs = 0;
                ++it;
                continue;
            }
            std::vector<Report> ended = endReports(playback, true);
            reports.insert(reports.end(), ended.begin(), ended.end());
            it = playbacks_.erase(it);
        }
    }
    // Called after the lock is released, so an observer may stop or seek a file from its callback.
    // The observer is fetched anew for each report, as an earlier one may have changed it.
    for (Report& report : reports) {
        if (IMediaEngineObserver* observer = script_.observer())
            report(observer);
    }
    scheduleTick();
}

// Builds the closing reports in order: stopped, unpublished if it had a connection, then finished
// if it ran to its end. An effect reports only its finish, so stopping one early yields nothing.
// Callers hold mutex_ and send the reports later, hence the copied texts.
std::vector<MediaFilePlayer::Report> MediaFilePlayer::endReports(const Playback& playback,
                                                                 bool finished) {
    std::vector<Report> reports;
    const std::string channel = playback.source.channelId;
    const std::string key = playback.key;
    if (playback.source.isEffect) {
        const int soundId = playback.source.soundId;
        if (finished)
            reports.push_back([channel, soundId](IMediaEngineObserver* observer) {
                observer->onAudioEffectFinish(channel.c_str(), soundId);
            });
        return reports;
    }
    const std::string path = playback.source.filePath;
    reports.push_back([channel, key, path](IMediaEngineObserver* observer) {
        observer->onMovieStateChanged(channel.c_str(), key.c_str(), path.c_str(), kStopped, 0);
    });
    if (!playback.connectionId.empty()) {
        const std::string connection = playback.connectionId;
        const std::string extra = playback.source.extraInfo;
        reports.push_back([channel, connection, key, extra](IMediaEngineObserver* observer) {
            observer->onMoviePublish(channel.c_str(), connection.c_str(), key.c_str(), false,
                                     extra.c_str());
        });
    }
    if (finished)
        reports.push_back([channel, key](IMediaEngineObserver* observer) {
            observer->onMovieFinish(channel.c_str(), key.c_str());
        });
    return reports;
}

// Reads the share of the preloaded bytes that matches the time played, under mutex_. The caller's
// buffer must stay readable until the playback ends; once stopFile has returned, this playback
// reads no more of it.
void MediaFilePlayer::readPreloaded(Playback& playback, int64_t fromMs, int64_t toMs) {
    const MediaFileSource& source = playback.source;
    if (!source.preloadedData || source.preloadedSize <= 0 || playback.durationMs <= 0)
        return;
    const int64_t size = source.preloadedSize;
    // Both bounds round down the same way, so consecutive steps meet without gap or overlap: 1000
    // bytes over 3000 ms give bytes 33 to 65 for 100 to 200 ms, and the next step begins at 66.
    const int64_t begin = size * fromMs / playback.durationMs;
    const int64_t end = size * toMs / playback.durationMs;
    for (int64_t at = begin; at < end; ++at)
        playback.bytesSum += source.preloadedData[at];
}

} // namespace orvo
