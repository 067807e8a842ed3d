#pragma once

#include "include/OrvoExport.h"
#include "platform/avcore/CallJournal.h"
#include "platform/avcore/FrameStreamSpec.h"
#include "platform/avcore/MediaEventRaiser.h"
#include "platform/avcore/ProbeSample.h"
#include "platform/avcore/StatisticsReport.h"
#include "include/OrvoBase.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orvo {

class IMediaEngine;
class IMediaEngineObserver;
class IMediaFrameObserver;
class LogMgr;
class StandInMediaEngine;
class Thread;

// What tests tell the stand-in media engine and read back from it: per-method results, state
// knobs, creation failures, a journal of every call and an emitter that raises observer events
// on the media engine's own thread. One per process.
// Thread: any; every method locks. Hooks and emitted events run without the script's lock.
class ORVO_API MediaEngineScript {
public:
    // What a connection does once its answer is set.
    enum class ConnectionOutcome {
        kConnects,  // ICE checking, connecting, ICE connected, connected, ICE completed
        kFails,     // ICE checking, connecting, ICE failed, failed
        kStalls,    // ICE checking, connecting, and nothing more
    };

    static MediaEngineScript& instance();

    // Forgets results, knobs, hooks, failures and the journal; waits for queued events first.
    void reset();
    CallJournal& journal() { return journal_; }
    // Device, stream-state and first-frame events for a test to raise.
    MediaEventRaiser& events() { return events_; }

    // The next count calls of createMediaEngine return null.
    void failCreations(int count);
    // The next count calls of create_audio_fader return null (journaled all the same).
    void failFaderCreations(int count);
    // A result other than 0 makes a method that answers a text answer null, and one that answers
    // a device manager answer none.
    void setResult(const std::string& method, int result);
    // The result of method for calls journaled with exactly these arguments (as the journal
    // prints them); it wins over setResult.
    void setResultFor(const std::string& method, const std::string& arguments, int result);
    // Runs hook inside every later call of method, on the calling thread, after it is journaled.
    void onCall(const std::string& method, std::function<void()> hook);
    // Runs hook inside every later startPlayMediaFile, on the calling thread, once the player
    // has started the file and before the call returns.
    void onFileStarted(std::function<void()> hook);

    void setDefaultSourceId(const std::string& sourceId);
    void setLocalStreamId(const std::string& streamId);
    void setLocalAudioStreamId(const std::string& streamId);
    void setChannelOfStream(const std::string& streamId, const std::string& channelId);
    // The device that a device-manager query (named by its method, as journaled) answers;
    // without one the query gives empty texts.
    void setCurrentDevice(const std::string& query, const std::string& key,
                          const std::string& name);

    // How connectionId behaves after its answer; an empty id sets the outcome of every
    // connection without one of its own (kConnects after reset).
    void setConnectionOutcome(const std::string& connectionId, ConnectionOutcome outcome);
    // The IPv4 address the offers and candidates name (after reset "192.168.1.10").
    void setHostAddress(const std::string& address);
    // Automatic media: once a connection is connected, the live engine streams its frames and,
    // per channel, a statistics report every two seconds, as a real engine would, until the
    // connection closes. On in a process that never resets the script (so a demo shows media
    // without a test driving it), off after reset.
    void setAutomaticMedia(bool enabled);
    bool automaticMedia() const;
    // Raises ICE failed and connection failed for a connection the live engine holds open;
    // false when it holds none of that id.
    bool failConnection(const std::string& connectionId);
    // The same for a connection a member engine holds open.
    bool failConnection(IMediaEngine* memberEngine, const std::string& connectionId);
    // Whether the live engine holds the connection open (offered and not closed since).
    bool isConnectionOpen(const std::string& connectionId) const;

    // What getLocalAudioLevel answers (0 after reset).
    void setLocalAudioLevel(int level);
    // The speakers of a channel's room that getChannelSpeakerVolumes answers: user id and
    // volume each, loudest first as the test lists them (none after reset).
    void setSpeakerVolumes(const std::string& channelId,
                           std::vector<std::pair<std::string, int>> speakers);
    // getChannelSpeakerVolumes copies each user id over its whole field, as a real media
    // engine may: an id as long as the field or longer is left without a NUL (off after
    // reset).
    void setSpeakerIdsUnterminated(bool unterminated);
    // The windows getValidWindowList lists (none after reset).
    void setWindows(std::vector<std::pair<WindowId, std::string>> windows);
    // The display a screen capture shows: its size and frames per second, delivered as local
    // video frames of the source "screen" (1920 x 1080 at 5 after reset).
    void setDisplay(int width, int height, int framesPerSecond);

    // The readings getProbeSample gives for an open connection, one per query, the last one
    // repeating; an empty id sets them for every connection without its own. After reset every
    // connection reads quality 1, 1000000 bits per second and 20 ms.
    void setProbeSamples(const std::string& connectionId, std::vector<ProbeSample> samples);

    // How long the player plays a file (3000 ms after reset); 0 or less makes the file
    // unreadable, so its start fails.
    void setMediaFileDuration(const std::string& path, int64_t durationMs);
    // The player's step between its progress reports (100 ms after reset).
    void setPlayerTick(int tickMs);

    // Starts a stream of test frames or of statistics reports on a media thread of the live
    // engine; a handle above 0, or 0 without a live engine. The engine's stop and its
    // destruction end every stream. Not to be called while the engine is destroyed.
    int startFrames(const FrameStreamSpec& spec);
    int startStatistics(const StatisticsReport& report);
    // Ends a stream and waits for a delivery in flight, so nothing of it follows; never from
    // inside that stream's own observer call. False for a handle not running.
    bool stopStream(int handle);
    int runningStreams() const;

    // Queues event on the media thread with the registered observer (skipped while none).
    void emit(std::function<void(IMediaEngineObserver*)> event);
    // Queues task on the media thread, where the events run.
    void post(std::function<void()> task);
    // Returns once every event queued before it has run.
    void drainEvents();

    // A media engine of its own for another member of a room in this process, as the member's
    // own process would have: it journals, answers and follows the knobs as the live engine
    // does, but holds its own connections and reports their events to the observer set on it
    // alone. destroyMemberEngine ends it once every event it queued has run.
    IMediaEngine* createMemberEngine();
    void destroyMemberEngine(IMediaEngine* memberEngine);

    // What the engine handed over.
    IMediaEngine* liveEngine() const;
    IMediaEngineObserver* observer() const;
    IMediaFrameObserver* frameObserver() const;
    LogMgr* logObject() const;
    int liveFaders() const;

    // Used by the stand-in itself.
    bool takeCreationFailure();
    bool takeFaderCreationFailure();
    int resultOf(const std::string& method, int fallback) const;
    int resultOf(const std::string& method, const std::string& arguments, int fallback) const;
    void runHook(const std::string& method);
    void runFileStartedHook();
    std::string defaultSourceId() const;
    std::string localStreamId() const;
    std::string localAudioStreamId() const;
    std::string channelOfStream(const std::string& streamId) const;
    ConnectionOutcome connectionOutcome(const std::string& connectionId) const;
    int64_t mediaFileDuration(const std::string& path) const;
    ProbeSample takeProbeSample(const std::string& connectionId);
    int localAudioLevel() const;
    std::vector<std::pair<std::string, int>> speakerVolumes(const std::string& channelId) const;
    bool speakerIdsUnterminated() const;
    std::vector<std::pair<WindowId, std::string>> windows() const;
    FrameStreamSpec displayStream() const;
    int playerTickMs() const;
    std::string hostAddress() const;
    // Journals the query and fills key and name (512 bytes each, always NUL-terminated); 0.
    int answerDeviceQuery(const char* query, char* key, char* name);
    void setLiveEngine(StandInMediaEngine* engine);
    void setObserver(IMediaEngineObserver* observer);
    void setFrameObserver(IMediaFrameObserver* observer);
    void setLogObject(LogMgr* logMgr);
    void faderCreated();
    void faderDeleted();

private:
    MediaEngineScript();
    ~MediaEngineScript();
    Thread& mediaThread();
    // The live engine for the calls that act on it; not to be used while it is destroyed.
    StandInMediaEngine* liveStandIn() const;

    mutable std::mutex mutex_;
    CallJournal journal_;
    MediaEventRaiser events_{*this};
    int creationFailures_ = 0;
    int faderFailures_ = 0;
    std::map<std::string, int> results_;
    std::map<std::pair<std::string, std::string>, int> resultsForArguments_;
    std::map<std::string, std::function<void()>> hooks_;
    std::function<void()> fileStartedHook_;
    std::string defaultSourceId_;
    std::string localStreamId_;
    std::string localAudioStreamId_;
    std::map<std::string, std::string> streamChannels_;
    std::map<std::string, std::pair<std::string, std::string>> currentDevices_;  // key, name
    std::map<std::string, ConnectionOutcome> connectionOutcomes_;
    std::string hostAddress_;
    bool automaticMedia_ = true;
    std::map<std::string, int64_t> mediaFileDurations_;
    int playerTickMs_;
    int localAudioLevel_ = 0;
    std::map<std::string, std::vector<std::pair<std::string, int>>> speakerVolumes_;
    bool speakerIdsUnterminated_ = false;
    std::vector<std::pair<WindowId, std::string>> windows_;
    FrameStreamSpec display_;
    std::map<std::string, std::vector<ProbeSample>> probeSamples_;  // the next one first
    StandInMediaEngine* liveEngine_ = nullptr;
    std::vector<std::unique_ptr<StandInMediaEngine>> memberEngines_;
    IMediaEngineObserver* observer_ = nullptr;
    IMediaFrameObserver* frameObserver_ = nullptr;
    LogMgr* logObject_ = nullptr;
    int liveFaders_ = 0;
    std::unique_ptr<Thread> mediaThread_;
};

} // namespace orvo
