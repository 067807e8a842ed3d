/*
 * Holds the settings that steer the media engine's answers, the journal of its calls, and the one
 * media thread on which events reach the observer. Setters and getters copy values under mutex_,
 * while hooks, events and engine calls run after it is released, so they can use the script
 * themselves. Scripted actions look up the live engine and do nothing without one; member engines
 * are owned here and live beside it. Teardown follows a fixed order: stop emitting, detach the
 * observers, drain the media thread, then free the engine.
 */
#include "platform/avcore/MediaEngineScript.h"

#include "common/BoundedText.h"
#include "platform/avcore/StandInMediaEngine.h"
#include "platform/thread/Thread.h"

#include <algorithm>
#include <cstring>

namespace orvo {

namespace {
constexpr char kDefaultSourceId[] = "camera0";
constexpr char kDefaultHostAddress[] = "192.168.1.10";
constexpr int64_t kDefaultMediaFileDurationMs = 3000;
constexpr int kDefaultPlayerTickMs = 100;

// A white desktop of a full-HD display, captured at 5 frames per second.
FrameStreamSpec defaultDisplay() {
    FrameStreamSpec display;
    display.sourceId = "screen";
    display.width = 1920;
    display.height = 1080;
    display.framesPerSecond = 5;
    // In video-range YUV, luma 235 is white and chroma 128 is neutral.
    display.y = 235;
    display.u = 128;
    display.v = 128;
    return display;
}
// The size of each text buffer a device query fills.
constexpr size_t kDeviceTextSize = 512;
} // namespace

MediaEngineScript& MediaEngineScript::instance() {
    // Never destroyed: media threads may still report while the process exits.
    static MediaEngineScript* script = new MediaEngineScript();
    return *script;
}

// Starts from the same constants reset restores, so a fresh script and a reset one agree on these
// values.
MediaEngineScript::MediaEngineScript()
    : defaultSourceId_(kDefaultSourceId), hostAddress_(kDefaultHostAddress),
      playerTickMs_(kDefaultPlayerTickMs), display_(defaultDisplay()) {}

MediaEngineScript::~MediaEngineScript() = default;

// Starts the thread on first use and keeps it from then on; reset does not replace it, so the
// returned reference stays usable after the lock is released. It takes mutex_, which is not
// recursive, so post, emit and drainEvents must be called without that lock.
Thread& MediaEngineScript::mediaThread() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!mediaThread_) {
        mediaThread_ = std::make_unique<Thread>();
        mediaThread_->SetName("avcore_media", nullptr);
        mediaThread_->Start();
    }
    return *mediaThread_;
}

// Restores the scripted answers and settings only. The live engine, the observers, the member
// engines, the log object and the count of live faders stay as they are.
void MediaEngineScript::reset() {
    // Drained before locking, because queued events take mutex_ to find the observer, and waiting
    // for them with the lock held would deadlock. Events already queued also still see the old
    // settings.
    drainEvents();
    std::lock_guard<std::mutex> lock(mutex_);
    journal_.clear();
    creationFailures_ = 0;
    faderFailures_ = 0;
    results_.clear();
    resultsForArguments_.clear();
    hooks_.clear();
    fileStartedHook_ = nullptr;
    defaultSourceId_ = kDefaultSourceId;
    localStreamId_.clear();
    localAudioStreamId_.clear();
    streamChannels_.clear();
    currentDevices_.clear();
    connectionOutcomes_.clear();
    hostAddress_ = kDefaultHostAddress;
    automaticMedia_ = false;
    mediaFileDurations_.clear();
    playerTickMs_ = kDefaultPlayerTickMs;
    localAudioLevel_ = 0;
    speakerVolumes_.clear();
    speakerIdsUnterminated_ = false;
    windows_.clear();
    display_ = defaultDisplay();
    probeSamples_.clear();
}

void MediaEngineScript::failCreations(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    creationFailures_ = count;
}

// Uses up one scripted failure per call: after failCreations(2) two calls return true and the
// third returns false. A count of zero or less fails nothing.
bool MediaEngineScript::takeCreationFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (creationFailures_ <= 0)
        return false;
    --creationFailures_;
    return true;
}

void MediaEngineScript::failFaderCreations(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    faderFailures_ = count;
}

bool MediaEngineScript::takeFaderCreationFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (faderFailures_ <= 0)
        return false;
    --faderFailures_;
    return true;
}

void MediaEngineScript::setResult(const std::string& method, int result) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_[method] = result;
}

// Applies to one exact argument text and takes precedence over a result set for the method as a
// whole.
void MediaEngineScript::setResultFor(const std::string& method, const std::string& arguments,
                                     int result) {
    std::lock_guard<std::mutex> lock(mutex_);
    resultsForArguments_[{method, arguments}] = result;
}

// Looks for the most specific answer first: method with arguments, then method alone, then the
// fallback. With setResult("m", 1) and setResultFor("m", "a", 2), arguments "a" give 2 and "b"
// give 1.
int MediaEngineScript::resultOf(const std::string& method, const std::string& arguments,
                                int fallback) const {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = resultsForArguments_.find({method, arguments});
        if (found != resultsForArguments_.end())
            return found->second;
    }
    // Called outside the block above because this overload locks mutex_ again.
    return resultOf(method, fallback);
}

int MediaEngineScript::resultOf(const std::string& method, int fallback) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = results_.find(method);
    return found == results_.end() ? fallback : found->second;
}

// Keeps one hook per method; a later one replaces the earlier.
void MediaEngineScript::onCall(const std::string& method, std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hooks_[method] = std::move(hook);
}

void MediaEngineScript::onFileStarted(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    fileStartedHook_ = std::move(hook);
}

void MediaEngineScript::runFileStartedHook() {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied so that the hook runs unlocked; it may then call the script, or even replace
        // itself, without deadlock.
        hook = fileStartedHook_;
    }
    if (hook)
        hook();
}

void MediaEngineScript::runHook(const std::string& method) {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = hooks_.find(method);
        if (found == hooks_.end())
            return;
        // The copy keeps the function alive if another thread replaces or clears the hook while it
        // runs.
        hook = found->second;
    }
    hook();
}

void MediaEngineScript::setDefaultSourceId(const std::string& sourceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    defaultSourceId_ = sourceId;
}

std::string MediaEngineScript::defaultSourceId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return defaultSourceId_;
}

void MediaEngineScript::setLocalStreamId(const std::string& streamId) {
    std::lock_guard<std::mutex> lock(mutex_);
    localStreamId_ = streamId;
}

std::string MediaEngineScript::localStreamId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return localStreamId_;
}

void MediaEngineScript::setLocalAudioStreamId(const std::string& streamId) {
    std::lock_guard<std::mutex> lock(mutex_);
    localAudioStreamId_ = streamId;
}

std::string MediaEngineScript::localAudioStreamId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return localAudioStreamId_;
}

void MediaEngineScript::setChannelOfStream(const std::string& streamId,
                                           const std::string& channelId) {
    std::lock_guard<std::mutex> lock(mutex_);
    streamChannels_[streamId] = channelId;
}

// A stream without an assigned channel gives an empty text.
std::string MediaEngineScript::channelOfStream(const std::string& streamId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = streamChannels_.find(streamId);
    return found == streamChannels_.end() ? std::string() : found->second;
}

void MediaEngineScript::setCurrentDevice(const std::string& query, const std::string& key,
                                         const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    currentDevices_[query] = {key, name};
}

// Succeeds even for a query nobody configured, which then yields two empty texts. Both buffers
// must hold kDeviceTextSize bytes, since that is the limit passed to the copy.
int MediaEngineScript::answerDeviceQuery(const char* query, char* key, char* name) {
    journal_.record(query);
    std::pair<std::string, std::string> device;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = currentDevices_.find(query);
        if (found != currentDevices_.end())
            device = found->second;
    }
    copyBoundedText(key, kDeviceTextSize, device.first);
    copyBoundedText(name, kDeviceTextSize, device.second);
    return 0;
}

void MediaEngineScript::setConnectionOutcome(const std::string& connectionId,
                                             ConnectionOutcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    connectionOutcomes_[connectionId] = outcome;
}

MediaEngineScript::ConnectionOutcome MediaEngineScript::connectionOutcome(
    const std::string& connectionId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // An outcome set for this id wins; otherwise the one stored under the empty id serves as the
    // default for all connections, and without either the connection connects.
    auto found = connectionOutcomes_.find(connectionId);
    if (found == connectionOutcomes_.end())
        found = connectionOutcomes_.find(std::string());
    return found == connectionOutcomes_.end() ? ConnectionOutcome::kConnects : found->second;
}

void MediaEngineScript::setAutomaticMedia(bool enabled) {
    std::lock_guard<std::mutex> lock(mutex_);
    automaticMedia_ = enabled;
}

bool MediaEngineScript::automaticMedia() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return automaticMedia_;
}

void MediaEngineScript::setHostAddress(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    hostAddress_ = address;
}

std::string MediaEngineScript::hostAddress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return hostAddress_;
}

// False when there is no live engine; otherwise the engine decides.
bool MediaEngineScript::failConnection(const std::string& connectionId) {
    StandInMediaEngine* engine = liveStandIn();
    return engine && engine->failConnection(connectionId);
}

bool MediaEngineScript::failConnection(IMediaEngine* memberEngine,
                                       const std::string& connectionId) {
    StandInMediaEngine* engine = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Compares addresses only, so a null or unknown pointer is never dereferenced and simply
        // leads to false.
        for (const std::unique_ptr<StandInMediaEngine>& member : memberEngines_)
            if (member.get() == memberEngine)
                engine = member.get();
    }
    // The engine is called without the lock, so the caller must not destroy this member at the
    // same time.
    return engine && engine->failConnection(connectionId);
}

IMediaEngine* MediaEngineScript::createMemberEngine() {
    // Built before locking, so the constructor, which receives this script, can call its locking
    // methods.
    auto engine = std::make_unique<StandInMediaEngine>(*this, "", "", true);
    std::lock_guard<std::mutex> lock(mutex_);
    memberEngines_.push_back(std::move(engine));
    // The list keeps ownership; the caller gets a plain pointer, valid until it is passed to
    // destroyMemberEngine.
    return memberEngines_.back().get();
}

// Takes the engine off the list first, so a second call for the same pointer, or one with null,
// finds nothing and returns.
void MediaEngineScript::destroyMemberEngine(IMediaEngine* memberEngine) {
    std::unique_ptr<StandInMediaEngine> engine;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto member = memberEngines_.begin(); member != memberEngines_.end(); ++member) {
            if (member->get() == memberEngine) {
                // Ownership moves to the local pointer, so the erase removes an empty entry and
                // the engine lives on until this method returns.
                engine = std::move(*member);
                memberEngines_.erase(member);
                break;
            }
        }
    }
    if (!engine)
        return;
    // No observer call may start or still run once the engine is gone.
    engine->stopEmitting();
    engine->setObserver(nullptr);
    // Must run without mutex_, which tasks on the media thread may need, and before the local
    // pointer frees the engine at the end of the scope.
    drainEvents();
}

// Asks the live engine only; connections of member engines are not considered.
bool MediaEngineScript::isConnectionOpen(const std::string& connectionId) const {
    StandInMediaEngine* engine = liveStandIn();
    return engine && engine->connections().isOpen(connectionId);
}

void MediaEngineScript::setLocalAudioLevel(int level) {
    std::lock_guard<std::mutex> lock(mutex_);
    localAudioLevel_ = level;
}

int MediaEngineScript::localAudioLevel() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return localAudioLevel_;
}

void MediaEngineScript::setSpeakerVolumes(const std::string& channelId,
                                          std::vector<std::pair<std::string, int>> speakers) {
    std::lock_guard<std::mutex> lock(mutex_);
    speakerVolumes_[channelId] = std::move(speakers);
}

// Returns a copy, empty for a channel without scripted speakers, so a later change does not affect
// a caller still reading the list.
std::vector<std::pair<std::string, int>> MediaEngineScript::speakerVolumes(
    const std::string& channelId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = speakerVolumes_.find(channelId);
    return found == speakerVolumes_.end() ? std::vector<std::pair<std::string, int>>()
                                          : found->second;
}

void MediaEngineScript::setSpeakerIdsUnterminated(bool unterminated) {
    std::lock_guard<std::mutex> lock(mutex_);
    speakerIdsUnterminated_ = unterminated;
}

bool MediaEngineScript::speakerIdsUnterminated() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return speakerIdsUnterminated_;
}

void MediaEngineScript::setWindows(std::vector<std::pair<WindowId, std::string>> windows) {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_ = std::move(windows);
}

std::vector<std::pair<WindowId, std::string>> MediaEngineScript::windows() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return windows_;
}

// Changes size and rate only; the source id and the white picture stay until reset restores the
// whole stream.
void MediaEngineScript::setDisplay(int width, int height, int framesPerSecond) {
    std::lock_guard<std::mutex> lock(mutex_);
    display_.width = width;
    display_.height = height;
    display_.framesPerSecond = framesPerSecond;
}

FrameStreamSpec MediaEngineScript::displayStream() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return display_;
}

void MediaEngineScript::setProbeSamples(const std::string& connectionId,
                                        std::vector<ProbeSample> samples) {
    std::lock_guard<std::mutex> lock(mutex_);
    probeSamples_[connectionId] = std::move(samples);
}

// Steps through the samples scripted for a connection and then repeats the last one: a queue of A,
// B gives A, B, B and so on.
ProbeSample MediaEngineScript::takeProbeSample(const std::string& connectionId) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = probeSamples_.find(connectionId);
    // A connection without samples of its own draws from the queue under the empty id. That queue
    // is shared, so each such connection advances it for the others.
    if (found == probeSamples_.end() || found->second.empty())
        found = probeSamples_.find(std::string());
    if (found == probeSamples_.end() || found->second.empty())
        return ProbeSample{1, 1000000, 20};
    std::vector<ProbeSample>& queue = found->second;
    const ProbeSample next = queue.front();
    // The last sample is never removed, so a queue that once held samples does not run empty and
    // fall through to the defaults.
    if (queue.size() > 1)
        queue.erase(queue.begin());
    return next;
}

void MediaEngineScript::setMediaFileDuration(const std::string& path, int64_t durationMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    mediaFileDurations_[path] = durationMs;
}

// A path without a set duration counts as 3000 ms long.
int64_t MediaEngineScript::mediaFileDuration(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = mediaFileDurations_.find(path);
    return found == mediaFileDurations_.end() ? kDefaultMediaFileDurationMs : found->second;
}

void MediaEngineScript::setPlayerTick(int tickMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Keeps the tick at 1 ms or more, so 0 or -5 becomes 1.
    playerTickMs_ = std::max(1, tickMs);
}

int MediaEngineScript::playerTickMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return playerTickMs_;
}

// Returns 0 when no engine is live, so nothing was started.
int MediaEngineScript::startFrames(const FrameStreamSpec& spec) {
    StandInMediaEngine* engine = liveStandIn();
    return engine ? engine->emitters().startFrames(spec) : 0;
}

int MediaEngineScript::startStatistics(const StatisticsReport& report) {
    StandInMediaEngine* engine = liveStandIn();
    return engine ? engine->emitters().startStatistics(report) : 0;
}

// False without a live engine. The handle belongs to the emitters of the engine that was live at
// the start, so it means nothing to a later engine.
bool MediaEngineScript::stopStream(int handle) {
    StandInMediaEngine* engine = liveStandIn();
    return engine && engine->emitters().stop(handle);
}

int MediaEngineScript::runningStreams() const {
    StandInMediaEngine* engine = liveStandIn();
    return engine ? engine->emitters().running() : 0;
}

// The event reaches whichever observer is registered when the task runs, not when it was posted.
// Clearing the observer in between therefore drops the event silently, which destroyMediaEngine
// relies on.
void MediaEngineScript::emit(std::function<void(IMediaEngineObserver*)> event) {
    post([this, event = std::move(event)] {
        // The lock is released once observer() returns, so the callback may call the script. It
        // also means the observer must outlive the callback; drain after clearing it and before
        // freeing it.
        if (IMediaEngineObserver* target = observer())
            event(target);
    });
}

void MediaEngineScript::post(std::function<void()> task) {
    mediaThread().PostTask(std::move(task));
}

// Waits for an empty task on the media thread, by which time tasks posted earlier have run. Tasks
// posted later are not covered, so stop their source first.
void MediaEngineScript::drainEvents() {
    mediaThread().Invoke([] {});
}

IMediaEngine* MediaEngineScript::liveEngine() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return liveEngine_;
}

// The lock covers only the read of the pointer. Callers use the engine afterwards without it, so
// those calls must not overlap destroyMediaEngine.
StandInMediaEngine* MediaEngineScript::liveStandIn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return liveEngine_;
}

void MediaEngineScript::setLiveEngine(StandInMediaEngine* engine) {
    std::lock_guard<std::mutex> lock(mutex_);
    liveEngine_ = engine;
    // Observers are dropped together with the engine, so the next engine starts without them;
    // setting a non-null engine leaves them alone.
    if (!engine) {
        observer_ = nullptr;
        frameObserver_ = nullptr;
    }
}

IMediaEngineObserver* MediaEngineScript::observer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return observer_;
}

void MediaEngineScript::setObserver(IMediaEngineObserver* observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = observer;
}

IMediaFrameObserver* MediaEngineScript::frameObserver() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frameObserver_;
}

void MediaEngineScript::setFrameObserver(IMediaFrameObserver* observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    frameObserver_ = observer;
}

LogMgr* MediaEngineScript::logObject() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return logObject_;
}

// Stores the pointer without taking ownership. It outlasts both reset and the engine, so the log
// manager must stay valid until another value is set.
void MediaEngineScript::setLogObject(LogMgr* logMgr) {
    std::lock_guard<std::mutex> lock(mutex_);
    logObject_ = logMgr;
}

// Faders created and not yet deleted. Since reset does not touch the count, it stays correct for
// faders that live across a reset.
int MediaEngineScript::liveFaders() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return liveFaders_;
}

void MediaEngineScript::faderCreated() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++liveFaders_;
}

void MediaEngineScript::faderDeleted() {
    std::lock_guard<std::mutex> lock(mutex_);
    --liveFaders_;
}

} // namespace orvo
