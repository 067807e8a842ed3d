/*
 * Starts, stops and steers movies that the media engine plays into the room. A public operation
 * passes admit() first and then takes one of three paths: start and stop wait for an `_i` body on
 * the engine thread, pause and resume post one and return, the others call the media engine on the
 * calling thread. The bodies check the join and fetch the media engine again, since both may have
 * changed before they run. Apart from the start, getMovieInfo() and setupLocalMovie(), which hand
 * over the path itself, calls name a movie by the hash of its path, so the path text must be the
 * same each time.
 */
#include "room/channel/playback/MoviePlayback.h"

#include "common/BoundedText.h"
#include "common/StringUtils.h"
#include "common/TextOrEmpty.h"
#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "platform/avcore/IMediaEngine.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/messages/MessageArgs.h"

#include <cassert>

namespace orvo {
namespace {

// Every start record carries this volume, so a value set through adjustMoviePlayoutVolume() is not
// carried into the record of a later start.
constexpr int32_t kMovieVolume = 100;
constexpr int32_t kLoopForever = -1;
constexpr int32_t kNoEffectParam = -1;

} // namespace

// Works from its arguments and constants alone, which is why any thread may call it. The sizeof
// bounds hold only while the text fields are arrays inside the record; for a pointer field they
// would give the size of the pointer.
MediaFileSource MoviePlayback::movieRecord(const std::string& channelId,
                                           const std::string& userId,
                                           const std::string& mediafile, bool localOnly,
                                           bool loop, bool movieFlag,
                                           const std::string& extraInfo) {
    MediaFileSource record;
    copyBoundedText(record.channelId, sizeof(record.channelId), channelId);
    copyBoundedText(record.userId, sizeof(record.userId), userId);
    copyBoundedText(record.filePath, sizeof(record.filePath), mediafile);
    copyBoundedText(record.extraInfo, sizeof(record.extraInfo), extraInfo);
    record.localOnly = localOnly;
    record.movieFlag = movieFlag;
    // loop gives -1, no loop gives 0; the playlist rule is not applied here but in
    // startPlayMovie().
    record.loopCount = loop ? kLoopForever : 0;
    record.flag4 = 0;
    record.volume = kMovieVolume;
    // Taken by reference, so the record's own elements are set and not copies of them.
    for (int32_t& param : record.effectParams)
        param = kNoEffectParam;
    record.isEffect = 0;
    record.soundId = 0;
    record.pitch = 1.0;
    record.pan = 0.0;
    record.flag5 = 0;
    return record;
}

// The join is checked before the media engine, so a caller out of the room gets onError(113, "")
// even when there is no engine. The log point decides which calls leave a line: kFirst logs
// refused ones too, kAfterJoinCheck those made in the room even without an engine, kAfterChecks
// only those that go on. The Use stays the caller's, so the engine is held for as long as the
// caller keeps it.
bool MoviePlayback::admit(const char* method, const std::string& mediafile, LogPoint logPoint,
                          const MediaEngineHold::Use& media) {
    const auto log = [&] {
        ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::" << method
                                   << " mediafile= " << mediafile << core_.logIds();
    };
    if (logPoint == LogPoint::kFirst)
        log();
    if (refuseUnlessJoined(core_))
        return false;
    if (logPoint == LogPoint::kAfterJoinCheck)
        log();
    if (media && logPoint == LogPoint::kAfterChecks)
        log();
    return static_cast<bool>(media);
}

int MoviePlayback::startPlayMovie(const char* mediafile, bool localOnly, bool loop,
                                  bool movieFlag, const char* extraInfo) {
    const std::string path = textOrEmpty(mediafile);
    // The Use is a temporary that ends with this condition, so it is not held during the wait
    // below; the body has to fetch the engine anew.
    if (!admit("startPlayMovie", path, LogPoint::kFirst, core_.useMediaEngine()))
        return kOrvoFailed;
    // Playlists do not loop.
    if (loop && (endsWith(path, ".m3u8") || endsWith(path, ".m3u"))) {
        // Reached only after admit(), so out of the room the caller hears of the join and not of
        // the loop. Only the end of the path counts: "a/list.m3u8" with loop is refused, without
        // loop it is started.
        ORVO_LOG(kLogError, "invalid argument, could not loop for m3u8 files");
        return kOrvoFailed;
    }
    // The record is built inside the body, so the room id and the user id are read on the engine
    // thread at the moment of the start.
    return core_.waitOnEngineThread(
        [this, path, localOnly, loop, movieFlag, extra = textOrEmpty(extraInfo)] {
            return startPlayMovie_i(movieRecord(core_.roomId(), core_.localUserId(), path,
                                                localOnly, loop, movieFlag, extra));
        });
}

int MoviePlayback::startPlayMovie_i(const MediaFileSource& record) {
    assert(core_.onEngineThread());
    // Waited for behind a leave's pause, the body comes after the tail, out of the room.
    if (refuseUnlessJoined(core_))
        return kOrvoFailed;
    IMediaEngine* media = core_.mediaEngine();
    return media ? media->startPlayMediaFile(record) : kOrvoFailed;
}

int MoviePlayback::stopPlayMovie(const char* mediafile) {
    const std::string path = textOrEmpty(mediafile);
    if (!admit("stopPlayMovie", path, LogPoint::kFirst, core_.useMediaEngine()))
        return kOrvoFailed;
    return core_.waitOnEngineThread([this, path] { return stopPlayMovie_i(path); });
}

// Closes the movie's connection before stopping the file, the same order as in
// PlaybackEvents::onMovieFinish_i(). An empty connection id skips only the close; the stop is
// still made and its result is the answer.
int MoviePlayback::stopPlayMovie_i(const std::string& mediafile) {
    assert(core_.onEngineThread());
    if (refuseUnlessJoined(core_))
        return kOrvoFailed;
    IMediaEngine* media = core_.mediaEngine();
    if (!media)
        return kOrvoFailed;
    const std::string key = hashString(mediafile);
    // The stream itself is withdrawn when the media engine reports its publication off.
    const std::string connection = textOrEmpty(media->getMediaFileConnectionId(key.c_str()));
    if (!connection.empty())
        media->closeConnection(connection.c_str());
    return media->stopPlayMediaFile(key.c_str());
}

int MoviePlayback::pausePlayMovie(const char* mediafile) {
    return pauseOrResume("pausePlayMovie", mediafile, true);
}

int MoviePlayback::resumePlayMovie(const char* mediafile) {
    return pauseOrResume("resumePlayMovie", mediafile, false);
}

int MoviePlayback::pauseOrResume(const char* method, const char* mediafile, bool pause) {
    const std::string path = textOrEmpty(mediafile);
    if (!admit(method, path, LogPoint::kFirst, core_.useMediaEngine()))
        return kOrvoFailed;
    // The path is captured as a copy because the caller's pointer need not outlive this call. The
    // 0 returned below says only that the checks passed.
    core_.post([this, path, pause] { pauseMovie_i(path, pause); });
    return kOrvoOk;
}

void MoviePlayback::pauseMovie_i(const std::string& mediafile, bool pause) {
    assert(core_.onEngineThread());
    // Posted behind a leave's pause, the body comes after the tail, out of the room.
    if (refuseUnlessJoined(core_))
        return;
    // The hash is a temporary that lives until this call ends, so its pointer is good for the call
    // only.
    if (IMediaEngine* media = core_.mediaEngine())
        media->pauseMediaFile(hashString(mediafile).c_str(), pause);
}

// Takes the key and not the path. An empty connection id counts as not published, as does a
// missing media engine.
bool MoviePlayback::stillPublished_i(const std::string& movieKey) const {
    assert(core_.onEngineThread());
    IMediaEngine* media = core_.mediaEngine();
    return media && !textOrEmpty(media->getMediaFileConnectionId(movieKey.c_str())).empty();
}

int MoviePlayback::getMovieInfo(const char* mediafile, int value1, int value2) {
    const std::string path = textOrEmpty(mediafile);
    // Kept in a local so that the engine stays held until its answer is back; once admit()
    // returned true it is not null.
    const MediaEngineHold::Use media = core_.useMediaEngine();
    if (!admit("getMovieInfo", path, LogPoint::kAfterJoinCheck, media))
        return kOrvoFailed;
    return media->getMovieInfo(path.c_str(), value1, value2);
}

int64_t MoviePlayback::getMovieDuration(const char* mediafile) {
    return progressValue("getMovieDuration", mediafile, true);
}

int64_t MoviePlayback::getMovieCurrentPosition(const char* mediafile) {
    return progressValue("getMovieCurrentPosition", mediafile, false);
}

// One query fills both values and the flag picks one: if the engine writes 60000 and 1500, the
// duration call returns 60000 and the position call 1500. Both begin at 0, which is what the
// caller gets when the engine writes nothing.
int64_t MoviePlayback::progressValue(const char* method, const char* mediafile, bool duration) {
    const std::string path = textOrEmpty(mediafile);
    const MediaEngineHold::Use media = core_.useMediaEngine();
    if (!admit(method, path, LogPoint::kAfterChecks, media))
        return int64_t{kOrvoFailed};
    int64_t durationValue = 0;
    int64_t position = 0;
    media->getMovieProgress(hashString(path).c_str(), &durationValue, &position);
    return duration ? durationValue : position;
}

// Runs on the calling thread and is not queued with posted work, so a seek made right after
// pausePlayMovie() can reach the media engine before the pause does.
int MoviePlayback::setMoviePosition(const char* mediafile, int64_t position) {
    const std::string path = textOrEmpty(mediafile);
    const MediaEngineHold::Use media = core_.useMediaEngine();
    if (!admit("setMoviePosition", path, LogPoint::kAfterChecks, media))
        return kOrvoFailed;
    media->setMoviePosition(hashString(path).c_str(), position);
    return kOrvoOk;
}

int MoviePlayback::setupLocalMovie(const char* mediafile, view_t view) {
    const std::string path = textOrEmpty(mediafile);
    const MediaEngineHold::Use media = core_.useMediaEngine();
    if (!admit("setupLocalMovie", path, LogPoint::kAfterJoinCheck, media))
        return kOrvoFailed;
    return media->setupLocalMovie(path.c_str(), view);
}

// The volume is passed on without a range check here, and the media engine's result is returned as
// it is.
int MoviePlayback::adjustMoviePlayoutVolume(const char* mediafile, int volume) {
    const std::string path = textOrEmpty(mediafile);
    const MediaEngineHold::Use media = core_.useMediaEngine();
    if (!admit("adjustMoviePlayoutVolume", path, LogPoint::kAfterChecks, media))
        return kOrvoFailed;
    return media->setMediaFileVolume(hashString(path).c_str(), volume);
}

} // namespace orvo
