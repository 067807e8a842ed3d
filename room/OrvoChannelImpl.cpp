/*
 * Runs the life of one channel: the join, the signalling session, the leave and the way back after
 * a lost line; the rest is handed to helper members. Calls and transport events may come on other
 * threads, so they post a body, usually named with _i or async, to the engine thread, which owns
 * the session and the room's tables. Events carry a generation number, and a body whose number is
 * out of date does nothing. A join checks the room, connects the session and sends "joinRoom"; a
 * leave sends "leaveRoom", pauses and finishes in a tail, and afterLeave puts work behind that
 * tail.
 */
#include "room/OrvoChannelImpl.h"

#include "common/RapidJsonReader.h"
#include "common/StringUtils.h"
#include "common/TextOrEmpty.h"
#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "common/BuiltInEndpoints.h"
#include "platform/avcore/IAudioDeviceManager.h"
#include "platform/avcore/IMediaEngine.h"
#include "platform/avcore/IVideoDeviceManager.h"
#include "platform/avcore/MediaEngineExports.h"
#include "platform/os/SystemInfo.h"
#include "room/channel/ApplicationCallHold.h"
#include "room/channel/join/ChannelApiRequests.h"
#include "room/channel/join/JoinAckReader.h"
#include "room/ChannelErrors.h"
#include "room/ChannelIdRule.h"
#include "room/ChannelStates.h"
#include "room/reports/ConnectReport.h"
#include "room/ConnectionId.h"
#include "room/reports/DeviceReport.h"
#include "room/IChannelOwner.h"
#include "room/channel/join/JoinFailure.h"
#include "room/channel/join/JoinRoomBody.h"
#include "room/channel/join/RoomCheckAnswer.h"
#include "room/channel/messages/MessageArgs.h"
#include "room/SystemChannelTime.h"

#include <cassert>
#include <set>

namespace orvo {
namespace {

// The observer entries ask this before they build a std::string from the name, which a null
// pointer would not survive.
bool isSessionEvent(const char* name) {
    return name && *name;
}

} // namespace

OrvoChannelImpl* OrvoChannelImpl::create(const char* channelId) {
    return new OrvoChannelImpl(textOrEmpty(channelId));
}

// The system clock stands in until applyContext_i brings the context's own, so time_ can be used
// from the start. The thread, the invoker and the media hold stay unset until initChannel.
OrvoChannelImpl::OrvoChannelImpl(const std::string& channelId)
    : time_(SystemChannelTime::instance()), channelId_(channelId) {}

// A timer still running would call onTimer on a channel whose members are being destroyed.
OrvoChannelImpl::~OrvoChannelImpl() {
    releaseTimers();
}

bool OrvoChannelImpl::onEngineThread() const {
    // Without an engine thread no body runs at all (runOrPost drops it), so none may take
    // itself for being on it.
    Thread* thread = workerThread_.load();
    return thread && thread->IsCurrent();
}

// Asks the hold anew at each call instead of keeping the engine's pointer. The result is null
// before a context has come and whenever the hold has no engine, so callers have to test it.
IMediaEngine* OrvoChannelImpl::mediaEngine() const {
    const MediaEngineHold* hold = mediaHold_.load();
    return hold ? hold->current() : nullptr;
}

std::string OrvoChannelImpl::logIds() const {
    // Operations that run on the caller's thread log too, while a join may set the user id.
    return " cid:" + channelId_ + " uid:" + localUserIdCopy();
}

// ---------------------------------------------------------------- set-up by the engine

void OrvoChannelImpl::initChannel(const ChannelContext& context) {
    // The thread is set once. When the engine hands the context to an existing channel again, the
    // thread stays and the other values are renewed only by the posted body, in order with what is
    // already queued.
    if (!workerThread_.load()) {
        workerThread_.store(context.workerThread);
        // Nothing is queued for a new channel yet: what its calling-thread operations read
        // (setClientRole's profile, the media engine) must not wait for the post.
        channelProfile_.store(context.channelProfile);
        mediaHold_.store(context.mediaHold);
    }
    // The invoker is a plain shared_ptr that postBehind reads with atomic_load, possibly while
    // this runs, so it is written through the matching atomic function.
    if (!std::atomic_load(&invoker_))
        std::atomic_store(&invoker_, context.asyncInvoker);
    // The thread and the invoker have to be in place before this line, or the body would be
    // dropped. The context is captured by value because the caller's object may be gone when the
    // body runs.
    runOrPost([this, context] { applyContext_i(context); });
}

// Can run more than once for a channel, also while it is joined, so each assignment must be
// harmless to repeat. The two values that a running room depends on, the report line and the
// profile, are guarded below.
void OrvoChannelImpl::applyContext_i(const ChannelContext& context) {
    assert(onEngineThread());
    appId_ = context.appId;
    mediaHold_.store(context.mediaHold);
    remoteMedia_.applyContext_i(context);
    transferClient_ = context.transferClient;
    notifier_.setEngineHandler(context.eventHandler ? context.eventHandler->get() : nullptr);
    apiTransport_ = context.apiTransport;
    signalling_.setTransport(context.signalTransport);
    apiHost_ = context.apiHost;
    // Only a channel without a line starts with the API host. A context applied again during a
    // room therefore keeps the line that the reports already name; the tail of a leave puts the
    // API host back.
    if (reports_.line().empty())
        reports_.setLine(apiHost_);
    notifier_.setDefaultChannel(context.isDefaultChannel);
    versionBanner_ = context.versionBanner;
    // A context without a clock gets the system's. timers_ takes a reference to the same object in
    // the next line, so the pointer has to be settled first and the clock has to outlive the
    // channel's use of it.
    time_ = context.time ? context.time : SystemChannelTime::instance();
    timers_.setTime(*time_);
    bundleId_ = context.bundleId;
    roles_.setEngineClientRole(context.clientRole);
    clientInfo_ = context.clientInfo;
    // Takes transferClient_, appId_ and clientInfo_ as they stand now, so their assignments have
    // to come earlier in this body.
    reports_.configure(context.reportLogUrlBase, context.reportApiHost, transferClient_, appId_,
                       clientInfo_);
    // A joined channel keeps the profile it joined with. Being handed the context again
    // (createChannel of its id) succeeds, so it reports nothing; the engine's setChannelProfile
    // is where a refused change is reported.
    if (joinStep_.load() != JoinStep::kJoined)
        channelProfile_.store(context.channelProfile);
}

// Null is accepted: release_i then skips the removal from the owner's map. The pointer is atomic,
// so it may be changed while the engine thread reads it.
void OrvoChannelImpl::setChannelOwner(IChannelOwner* owner) {
    owner_.store(owner);
}

// Does more than silence the engine's callbacks. handleJoinChannelResult_ii looks for an engine
// handler before it reports success, so from here on the channel's own handler hears no
// onJoinChannelSuccess either.
void OrvoChannelImpl::clearEngineHandler() {
    setEngineHandler(nullptr);
}

void OrvoChannelImpl::setEngineHandler(IOrvoEngineEventHandler* handler) {
    notifier_.setEngineHandler(handler);
}

void OrvoChannelImpl::dropHandlers() {
    notifier_.dropHandlers();
}

void OrvoChannelImpl::waitForHandlerCalls() {
    notifier_.waitForHandlerCalls();
}

bool OrvoChannelImpl::enableMultiStream(bool enabled) {
    const ApplicationCallHold call(*this);
    multiStreamEnabled_.store(enabled);
    // The return value is the setting itself, not a success code: enableMultiStream(false) returns
    // false.
    return enabled;
}

int OrvoChannelImpl::registerEventHandler(IOrvoChannelEventHandler* handler) {
    const ApplicationCallHold call(*this);
    // Calling thread: the user id belongs to the engine thread, so only the channel id is logged.
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::registerEventHandler cid:"
                               << channelId_;
    // A null handler takes the present one away; release() uses the same call for that.
    notifier_.setChannelHandler(handler);
    return kOrvoOk;
}

int OrvoChannelImpl::release() {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::release cid:" << channelId_;
    // Set at once on the calling thread, while released_ changes only when a body on the engine
    // thread gets to it.
    releaseRequested_.store(true);
    // The application may free the handler once this returns, while callbacks of this channel
    // still wait on the engine thread.
    notifier_.setChannelHandler(nullptr);
    runOrPost([this] { release_i(); });
    return kOrvoOk;
}

// Quits first and queues the removal after that. quit_i has put its own closing work behind the
// leave already, so the owner forgets the channel once it is out of the room and its timers and
// requests have ended.
int OrvoChannelImpl::release_i() {
    assert(onEngineThread());
    quit_i();
    afterLeave([this] {
        if (IChannelOwner* owner = owner_.load())
            owner->removeChannel(channelId_, this);
        // Stays last in this task: it may give up the last reference but the one the running task
        // keeps, and no member should be needed after it.
        dropOwnerReference();
    });
    return kOrvoOk;
}

// Both release_i and destroy come here, on different threads perhaps. exchange lets only the first
// of them through; a second Release would take a reference that belongs to someone else.
void OrvoChannelImpl::dropOwnerReference() {
    if (!ownerReferenceDropped_.exchange(true))
        Release();
}

void OrvoChannelImpl::quit_i() {
    assert(onEngineThread());
    // A channel still in the room leaves it quietly first, so that no timer, request or
    // session outlives the owner's reference; an idle one only stops.
    if (!released_.load() && roomUnderWay())
        leaveChannel_i(false, true);
    // Sets released_ even though a quitting leave has done so already, because an idle channel
    // never went through leaveChannel_i. From then on state changes and API results are dropped,
    // which is why this waits until the leave has ended.
    afterLeave([this] {
        released_.store(true);
        effects_.stopPreloadedPlayback_i();
        releaseTimers();
        cancelApiRequests();
    });
}

// With dropReference the channel quits without telling the application. Without it the leave is
// reported and does not quit, so released_ stays false and the object can still be used.
void OrvoChannelImpl::destroy(bool dropReference) {
    if (dropReference)
        runOrPost([this] { quit_i(); });
    else
        runOrPost([this] { leaveChannel_i(true, false); });
    // Comes after the post on purpose. The posted body keeps a reference of its own, so the
    // channel lives until it has run; dropped before the post, this might have been the last one.
    if (dropReference)
        dropOwnerReference();
}

// ---------------------------------------------------------------- state and errors

int OrvoChannelImpl::getConnectionState() {
    const ApplicationCallHold call(*this);
    // Answers from the stored value without going to the engine thread, so a change that is posted
    // but not yet run is not seen.
    CritScope lock(&stateLock_);
    return connectionState_;
}

void OrvoChannelImpl::setConnectionState(int state, int reason) {
    runOrPost([this, state, reason] { setConnectionState_i(state, reason); });
}

void OrvoChannelImpl::setConnectionState_i(int state, int reason) {
    assert(onEngineThread());
    // A quitting leave sets released_ before its tail runs, so the "disconnected" posted by that
    // tail ends here and the application hears no state change. The tail stores the value itself
    // for that reason.
    if (released_.load())
        return;
    {
        // The lock covers the store alone. The handlers below run without it, so a handler that
        // calls getConnectionState finds it free.
        CritScope lock(&stateLock_);
        connectionState_ = state;
    }
    notifier_.notify(
        [&](IOrvoEngineEventHandler* h) { h->onChannelConnectionState(state, reason); },
        [&](IOrvoChannelEventHandler* h) { h->onChannelConnectionState(this, state, reason); });
}

// The result says that the report was handed over, not that anything went well. Callers which have
// to fail therefore return their own code after calling this. The message is taken by value and
// moved into the body, so temporaries may be passed.
int OrvoChannelImpl::onError(int code, std::string message) {
    runOrPost([this, code, message = std::move(message)] { onError_i(code, message); });
    return kOrvoOk;
}

void OrvoChannelImpl::onError_i(int code, const std::string& message) {
    assert(onEngineThread());
    ORVO_LOG_LINE(kSdkLogError) << "[invoke] OrvoChannelImpl::onError  errcode:" << code
                                << " error: " << message << "cid:" << channelId_
                                << " uid:" << userId_;
    notifier_.notify(
        [&](IOrvoEngineEventHandler* h) { h->onError(code, message.c_str()); },
        [&](IOrvoChannelEventHandler* h) { h->onError(this, code, message.c_str()); });
}

// ---------------------------------------------------------------- join

int OrvoChannelImpl::joinChannel(const char* token, const char* info, const char* uid,
                                 const JoinChannelOptions* options) {
    const ApplicationCallHold call(*this);
    // Null options stand for a default JoinChannelOptions, and the body always gets a value from
    // here, so this join sets the subscribe and publish flags anew. joinChannelEx passes none and
    // leaves them as they were.
    const JoinChannelOptions flags = options ? *options : JoinChannelOptions{};
    ORVO_LOG(kLogDebug, "auto sub: %d,%d, auo pub: %d,%d", flags.autoSubscribeAudio,
             flags.autoSubscribeVideo, flags.autoPublishAudio, flags.autoPublishVideo);
    // A null or empty text becomes an empty JSON object, so the join never carries an empty info.
    std::string infoText = info && *info ? info : "{}";
    // The arguments are copied into the body, since the caller may free its texts as soon as this
    // returns. The kOrvoOk below means only that the join was queued; a refusal by joinChannel_i
    // reaches the application through onError.
    runOrPost([this, token = textOrEmpty(token), infoText = std::move(infoText),
               uid = textOrEmpty(uid), flags] {
        joinChannel_i(token, channelId_, infoText, uid, false, false, false, flags);
    });
    return kOrvoOk;
}

// Unlike joinChannel, this waits for the body and returns its code, so a caller learns of a
// refusal directly. kOrvoOk still means no more than that the room check has begun.
int OrvoChannelImpl::joinChannelEx(const char* token, const char* info, const char* uid,
                                   bool cdnLivePusher, bool localRecorder,
                                   bool cloudMediaSource) {
    const ApplicationCallHold call(*this);
    std::string infoText = info && *info ? info : "{}";
    auto body = [this, token = textOrEmpty(token), infoText = std::move(infoText),
                 uid = textOrEmpty(uid), cdnLivePusher, localRecorder, cloudMediaSource] {
        return joinChannel_i(token, channelId_, infoText, uid, cdnLivePusher, localRecorder,
                             cloudMediaSource, std::nullopt);
    };
    // A join is the one call that waits for the tail: it starts the channel's next room.
    if (pausedInLeaveHere()) {
        // During the leave's pause the body is only queued, because waiting here for work that
        // stands behind the tail could keep the tail from running. The caller gets kOrvoOk, and a
        // later refusal is heard through onError alone.
        runOrPost(std::move(body));
        return kOrvoOk;
    }
    return runAndWait(std::move(body));
}

// Tests everything before it changes anything: the first rule that fails is reported, its code
// returned, and the channel left as it was. After the tests it resets what an earlier room left
// behind, stores the new values and starts the room check. The remaining steps follow from the
// answers, not from this call.
int OrvoChannelImpl::joinChannel_i(std::string token, std::string channelId, std::string info,
                                   std::string uid, bool cdnLivePusher, bool localRecorder,
                                   bool cloudMediaSource,
                                   std::optional<JoinChannelOptions> options) {
    assert(onEngineThread());
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::joinChannel cid=" << channelId
                               << " uid: " << uid;
    // Stands first, so an evicted channel gives this reason whatever else is wrong with the
    // arguments.
    if (evicted_.load()) {
        onError(kOrvoErrJoinRefused, kEvictedChannelMessage);
        return kOrvoErrJoinRefused;
    }
    // Also while a line loss has it between lines, with the join step back at 0: a second
    // join would run beside the one that is getting the channel back into its room.
    if (roomUnderWay()) {
        onError(kOrvoErrAlreadyJoined, kAlreadyJoinedMessage);
        return kOrvoErrAlreadyJoined;
    }
    // The network-test channel is exempt from the rule for ids.
    if (!isTestChannel() && !isValidChannelId(channelId)) {
        onError(kOrvoErrInvalidArgument, kInvalidChannelIdMessage);
        return kOrvoErrInvalidArgument;
    }
    // The API host takes query values unencoded.
    if (!isSafeQueryValue(uid) || !isSafeQueryValue(token)) {
        onError(kOrvoErrInvalidArgument, kUnsafeQueryValueMessage);
        return kOrvoErrInvalidArgument;
    }
    // These two come from the engine's context, not from the call, but they end up in the same
    // query and have to meet the same rule.
    if (!isSafeQueryValue(appId_) || !isSafeQueryValue(bundleId_)) {
        onError(kOrvoErrInvalidArgument, kUnsafeAppOrBundleIdMessage);
        return kOrvoErrInvalidArgument;
    }
    // A connection id joins the user id and its parts with ':', so such an id could name
    // another user's stream.
    if (uid.find(':') != std::string::npos) {
        onError(kOrvoErrInvalidArgument, kUserIdWithColonMessage);
        return kOrvoErrInvalidArgument;
    }
    // size() counts bytes, not characters: in UTF-8 a letter such as "é" uses two of the allowed
    // bytes.
    if (uid.size() > kMaxUserIdOrTokenBytes || token.size() > kMaxUserIdOrTokenBytes) {
        onError(kOrvoErrInvalidArgument, kUserIdOrTokenTooLongMessage);
        return kOrvoErrInvalidArgument;
    }
    // Written here, on the engine thread and only for a join that starts, so a refused join
    // cannot touch a running one and a join after a quitting leave can leave again.
    released_.store(false);
    membershipEndedByServer_.store(false);
    // The sense turns round here: autoSubscribeAudio true means mute false. Without options the
    // four settings keep the values of an earlier join or call.
    if (options) {
        remoteMedia_.setMuteAllRemoteAudio(!options->autoSubscribeAudio);
        remoteMedia_.setMuteAllRemoteVideo(!options->autoSubscribeVideo);
        autoPublishAudio_.store(options->autoPublishAudio);
        autoPublishVideo_.store(options->autoPublishVideo);
    }
    // A new join does not inherit an earlier outage, nor a renewal whose answer was dropped
    // while the channel was out of the room.
    tokens_.renewalEnded();
    lines_.endOutage();
    lines_.setRejoining(false);
    tokens_.setToken(std::move(token));
    // channelId() reads the id on application threads; a normal join passes the same id.
    if (channelId != channelId_)
        channelId_ = std::move(channelId);
    join_.setClientTypes(cdnLivePusher, localRecorder, cloudMediaSource);
    // Such a client takes in no remote media. It stands behind the options so that it wins over
    // them should both be given.
    if (cloudMediaSource) {
        remoteMedia_.setMuteAllRemoteAudio(true);
        remoteMedia_.setMuteAllRemoteVideo(true);
    }
    // Notifications posted while the last leave ran must not reach this join.
    clearRoomTables(true);
    lines_.forgetGivenUpRoom();
    // The clock starts before the room check, so the elapsed time given to onJoinChannelSuccess
    // covers the whole way in, not just the signalling.
    join_.restartJoinClock(time_->nowMs());
    // Has to leave idle before the request goes out: roomUnderWay reads the step, and a second
    // join that arrives during the check is refused because of it.
    setJoinChannelStep(JoinStep::kCheckingRoom);
    // From here on userId_ is valid. The log line and the room check below need it, and uid itself
    // stays empty when the application gave none.
    makeIdIfEmpty(uid);
    join_.setJoinInfo(std::move(info));
    statistics_.joinStarted();
    ORVO_LOG_LINE(kSdkLogInfo) << versionBanner_ << logIds();
    join_.step1CheckRoom(channelId_, appId_);
    return kOrvoOk;
}

void OrvoChannelImpl::setJoinChannelStep(JoinStep step) {
    assert(onEngineThread());
    ORVO_LOG_LINE(kSdkLogDebug) << "OrvoChannelImpl::setJoinChannelStep: "
                                << static_cast<int>(joinStep_.load()) << "->"
                                << static_cast<int>(step);
    // The gate is open only while the step says joined.
    if (step == JoinStep::kJoined) {
        // Opening follows the store and closing goes ahead of it. In the other order a thread
        // could find the gate open while the step does not say joined, and send a message outside
        // the room.
        joinStep_.store(step);
        sendGate_.open();
    } else {
        sendGate_.close();
        joinStep_.store(step);
    }
}

// Keeps the id twice. userId_ is for the engine thread, which reads it without a lock; userIdCopy_
// is for every other thread and goes through userIdCopyLock_. Both are written here together, so
// they cannot drift apart.
void OrvoChannelImpl::makeIdIfEmpty(const std::string& uid) {
    assert(onEngineThread());
    userId_ = uid.empty() ? os::createGuid() : uid;
    CritScope lock(&userIdCopyLock_);
    userIdCopy_ = userId_;
}

std::string OrvoChannelImpl::localUserIdCopy() const {
    CritScope lock(&userIdCopyLock_);
    return userIdCopy_;
}

// Any one of the five signs is enough. After a line loss the step is idle and the session closed,
// yet rejoining() or the running reconnection timer still gives true, so a join by the application
// is refused and a release still sends the channel through a leave.
bool OrvoChannelImpl::roomUnderWay() const {
    assert(onEngineThread());
    // The join step is idle between a reconnection's leave and its rejoin.
    return joinStep_.load() != JoinStep::kIdle || sessionOpen_ || lines_.rejoining() ||
           timers_.running(TimerTag::kReconnect) || join_.roomCheckPending();
}

std::string OrvoChannelImpl::getChannelType() const {
    return channelTypeText(channelProfile_.load());
}

// Hands over this channel as the receiver of the answer, which comes back through OnApiResult;
// cancelRequests uses the same pointer to find the requests. False means that there is no
// transport or that it did not take the request, and then no answer should be waited for.
bool OrvoChannelImpl::sendApiRequest(const HttpApiRequest& request, bool retryOnFailure) {
    assert(onEngineThread());
    return apiTransport_ && apiTransport_->sendRequest(this, request, retryOnFailure);
}

// ---------------------------------------------------------------- leave

int OrvoChannelImpl::leaveChannel() {
    const ApplicationCallHold call(*this);
    // Through the table, so the network-test channel's leave runs for it.
    runOrPost([this] { leaveChannel_i(true, true); });
    // Returned before the channel is out of the room. The end of the leave is told by
    // onLeaveChannel, and only when the application was in the room.
    return kOrvoOk;
}

// The flags make four kinds of leave. (true, true) is the application's own, (false, true) the
// quiet one of quit_i, (true, false) that of destroy without dropReference, and (false, false) a
// reconnection, which keeps the rejoin flag, the API requests and the publications for the way
// back. The method returns when the pause begins; the session closes later, in the tail.
void OrvoChannelImpl::leaveChannel_i(bool notify, bool quit) {
    assert(onEngineThread());
    // A channel that has quit is out of its room already, so a second leave sends nothing and
    // reports nothing.
    if (released_.load())
        return;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::leaveChannel notify:" << notify
                               << " quit:" << quit << logIds();
    // Before "leaveRoom": a message an application's thread sends either was handed over ahead
    // of it or is refused from now on, though the join step stays joined until the tail.
    sendGate_.close();
    // Stopped before the pause, during which the engine thread runs on: a retry or reconnection
    // tick would otherwise act on a room that is being left.
    releaseTimers();
    // With quit this is true from now on, through the whole pause, so API results and
    // acknowledgements that arrive meanwhile are dropped. Without it the channel goes on
    // listening, as a reconnection needs.
    released_.store(quit);
    // Read before the rejoin flag goes: a leave while joining again still ends the room.
    const bool inRoom =
        notify && lines_.takeApplicationInRoom(joinStep_.load() == JoinStep::kJoined);
    if (notify || quit)
        lines_.setRejoining(false);
    // A reconnection stays on the way into the room: a renewal asked for before the loss is
    // still answered.
    if (notify || quit)
        cancelApiRequests();
    // The ids are copied out here because the tables are empty when the tail wants them. It needs
    // them to take each remote user out of the media engine.
    const std::vector<std::string> leftUsers = clearRoomTables(notify || quit);
    // The media engine goes on capturing through a reconnection: the rejoin decides.
    if (notify || quit)
        screen_.onLeave();
    // After an eviction the server has already taken the user out of the room, and the
    // eviction reported the leave itself.
    const bool endedByServer = membershipEndedByServer_.exchange(false);
    if (!endedByServer)
        sendSignalMessageNoArgs(channelId_, "leaveRoom", false, "");
    // The server hears "leaveRoom" before the session closes; the engine thread serves other
    // channels meanwhile.
    startLeavePause([this, notify, inRoom, leftUsers, endedByServer] {
        // The first step of the tail. It also raises the session's generation, so events of this
        // session that are still queued find themselves out of date.
        closeSignalSession();
        // No line is in use any more, so reports name the API host until another line is set.
        reports_.setLine(apiHost_);
        if (notify) {
            ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::onLeaveChannel" << logIds();
            // Reaches the handlers only for a leave that does not quit; after a quitting one
            // setConnectionState_i finds released_ set and returns.
            setConnectionState(kConnectionStateDisconnected, kReasonLeave);
            // An application that never got into the room, or that heard of its leave through the
            // eviction, gets no onLeaveChannel.
            if (inRoom && !endedByServer)
                notifier_.notify(
                    [&](IOrvoEngineEventHandler* h) { h->onLeaveChannel(&runningStats()); },
                    [&](IOrvoChannelEventHandler* h) {
                        h->onLeaveChannel(this, &runningStats());
                    });
        }
        // Set behind the callbacks, so a channel still counts as under way while its handlers hear
        // of the leave.
        setJoinChannelStep(JoinStep::kIdle);
        {
            // A quitting or quiet leave (a refused join, a reconnection) reports no state, yet
            // its session is closed: getConnectionState must not go on answering connected.
            // Stored after the join step, so whoever reads disconnected finds the channel idle.
            CritScope lock(&stateLock_);
            connectionState_ = kConnectionStateDisconnected;
        }
        // The media engine drops the room only after the server was told and the session
        // closed.
        if (IMediaEngine* media = mediaEngine()) {
            ORVO_LOG(kLogDebug, "footprint...");
            // Two walks over the same list: first each user is removed, then each one's video is
            // set to a null view. Both come before leaveChannel, which ends the channel the users
            // belong to.
            for (const std::string& uid : leftUsers)
                media->removeRemoteUser(uid.c_str());
            ORVO_LOG(kLogDebug, "footprint...");
            for (const std::string& uid : leftUsers)
                media->setupRemoteVideoWithUserID(uid.c_str(), nullptr, 0);
            ORVO_LOG(kLogDebug, "footprint...");
            media->leaveChannel(channelId_.c_str());
        }
        // The marks around the last step; the tracked publishes already went with the tables.
        ORVO_LOG(kLogDebug, "footprint...");
        ORVO_LOG(kLogDebug, "footprint...");
    });
    // A move the lost line never answered has failed: the rejoin goes back to this channel's
    // room. Answered behind the tail, as an unreadable answer is; a leave of the application's
    // own forgets it.
    const std::set<std::string> movesInFlight = otherRooms_.takeMovesInFlight();
    // Only a reconnection treats the open moves as failed. The set was taken out of otherRooms_
    // before this test, so a tag is handled once even if a late answer to it should still arrive.
    if (!notify && !quit)
        for (const std::string& tag : movesInFlight)
            join_.handleUnreadableOtherRoomAnswer(tag);
    else
        otherRooms_.forgetRoom();
}

// ---------------------------------------------------------------- the leave's pause

void OrvoChannelImpl::postDelayed(int ms, std::function<void()> task) {
    assert(onEngineThread());
    time_->postDelayed(workerThread_.load(), ms, std::move(task));
}

// The second function does nothing when called. It is there for its capture: as long as leave_
// keeps it, the reference in it holds the channel alive, and the tail can use its plain this
// pointer even if the application lets go during the pause.
void OrvoChannelImpl::startLeavePause(std::function<void()> tail) {
    assert(onEngineThread());
    leave_.startLeavePause(std::move(tail), [hold = RefPtr<OrvoChannelImpl>(this)] {});
}

// Empties what belongs to one room and returns the ids of the remote users that were in it. With
// forgetPublications, for a join or a final leave, the local publications go too; without it, for
// a reconnection, they and the departures are kept for the rejoin. The join calls it once more
// because bodies queued during the last leave may have filled the tables again.
std::vector<std::string> OrvoChannelImpl::clearRoomTables(bool forgetPublications) {
    assert(onEngineThread());
    if (forgetPublications) {
        departures_.forgetKept();
        pushRemovals_.forget();
    } else {
        departures_.keepForRejoin();
    }
    // Before the retry table empties: the kept publications take their targets from it.
    publisher_.clear(forgetPublications);
    retry_.clear();
    streams_.clear();
    subscriptions_.clear();
    // The flag is turned round: this clear is told whether to keep, the publisher's whether to
    // forget.
    libraryFiles_.clear(!forgetPublications);
    statistics_.forgetLastUpload();
    // Does two things at once: it empties the table and hands back the ids that were in it.
    return remoteUsers_.clear();
}

void OrvoChannelImpl::cancelApiRequests() {
    assert(onEngineThread());
    if (apiTransport_)
        apiTransport_->cancelRequests(this);
    // cancelRequests cannot reach a result that is already posted to the engine thread. Such a
    // body carries the old number, say 4, finds 5 here and returns without touching the channel.
    apiGeneration_.fetch_add(1);
    // A dropped renewal gets no answer: it no longer holds back the token-expiry report.
    tokens_.renewalEnded();
    // Without this roomUnderWay would go on counting a check whose answer will never come, and the
    // next join would be refused.
    join_.roomCheckEnded();
}

// Can be called when no session is open or no transport is set: the transport is skipped, and the
// number and the flag are brought up to date all the same.
void OrvoChannelImpl::closeSignalSession() {
    assert(onEngineThread());
    if (ISignalTransport* transport = signalling_.transport())
        transport->closeSession(channelId_);
    // Marks the events of the closed session as old. Those queued before this line compare unequal
    // when they run, so an acknowledgement from the last room cannot pass for one of the next.
    sessionGeneration_.fetch_add(1);
    sessionOpen_ = false;
}

// ---------------------------------------------------------------- observer entries

void OrvoChannelImpl::OnApiResult(const HttpApiRequest& request, const HttpApiResponse& response,
                                  uint32_t attempts) {
    if (released_.load())
        return;
    // Read when the answer arrives, not inside the body. Only so does the body notice that the
    // requests were cancelled between the post and its turn.
    const uint64_t generation = apiGeneration_.load();
    runOrPost([this, request, response, attempts, generation] {
        asyncOnApiResult(request, response, attempts, generation);
    });
}

void OrvoChannelImpl::OnConnected(const char* name) {
    if (!isSessionEvent(name))
        return;
    // The number is taken before the post, as in the other session entries, and the name is copied
    // because the pointer need not outlive this call.
    const uint64_t generation = sessionGeneration_.load();
    runOrPost([this, name = std::string(name), generation] { asyncOnConnected(name, generation); });
}

// The message that was sent comes back with its answer, and all of it is copied into the body. The
// event, tag and value in it are how handleAck knows what was asked, since the channel keeps no
// list of open messages here.
void OrvoChannelImpl::OnRecvAck(const char* name, const SignalMessage& sent,
                                const SignalMessage& ack) {
    if (!isSessionEvent(name) || released_.load())
        return;
    const uint64_t generation = sessionGeneration_.load();
    runOrPost([this, name = std::string(name), sent, ack, generation] {
        asyncOnRecvAck(name, sent, ack, generation);
    });
}

// Goes through runOrPostUnlessPausing where the other entries use runOrPost, because a notice
// speaks of the room that a pausing channel is already leaving.
void OrvoChannelImpl::OnRecvNotify(const char* name, const SignalMessage& message) {
    if (!isSessionEvent(name))
        return;
    const uint64_t generation = sessionGeneration_.load();
    runOrPostUnlessPausing([this, name = std::string(name), message, generation] {
        asyncOnRecvNotify(name, message, generation);
    });
}

// An error and a goodbye take different ways: this one gives the line up through lines_, while
// OnBye leads to a closed session with no attempt to reconnect.
void OrvoChannelImpl::OnError(const char* name, int32_t code) {
    if (!isSessionEvent(name))
        return;
    const uint64_t generation = sessionGeneration_.load();
    runOrPost([this, name = std::string(name), code, generation] {
        asyncOnError(name, code, generation);
    });
}

void OrvoChannelImpl::OnBye(const char* name) {
    if (!isSessionEvent(name))
        return;
    const uint64_t generation = sessionGeneration_.load();
    runOrPost([this, name = std::string(name), generation] { asyncOnBye(name, generation); });
}

// ---------------------------------------------------------------- observer bodies

void OrvoChannelImpl::asyncOnApiResult(const HttpApiRequest& request,
                                       const HttpApiResponse& response, uint32_t attempts,
                                       uint64_t generation) {
    // Drops answers to cancelled requests first, then sorts by path. Just two requests are of
    // interest, the room check and the token renewal; the result of any other, good or bad, ends
    // here unreported.
    assert(onEngineThread());
    if (generation != apiGeneration_.load())
        return;
    // Both sides are made lower case, so a path that differs only in its letters' case is still
    // recognised.
    const std::string path = toLower(request.path);
    const bool isGetConfig = path == toLower(kGetConfigPath);
    if (!isGetConfig && path != toLower(kRenewTokenPath))
        return;
    if (released_.load())
        return;
    // The status is a text and compared as one; everything but exactly "200", another success code
    // included, takes the error way below.
    if (response.status == "200") {
        JsonValue answer;
        parseJsonWithRapidJson(response.body, answer);
        if (isGetConfig)
            join_.handleCheckRoomResult(answer);
        else
            tokens_.handleRenewTokenResult(answer, tokenOfRenewTokenQuery(request.query));
        return;
    }
    // A lost renewal is no longer pending: the countdown may report the expiry again.
    if (!isGetConfig)
        tokens_.renewalEnded();
    ORVO_LOG_LINE(kSdkLogError) << "[callback] http error. requestname=" << request.path
                                << ",host: " << request.host << ", code: " << response.status
                                << ", tips: " << response.reason << logIds();
    // A request that is sent again calls this for each failed attempt. The application hears of
    // the first one alone: three failures give three log lines and one onError.
    if (attempts == 1)
        onError(kOrvoErrGeneric, kHttpRequestFailedMessage);
}

void OrvoChannelImpl::asyncOnConnected(const std::string& /*name*/, uint64_t generation) {
    assert(onEngineThread());
    if (generation != sessionGeneration_.load())
        return;
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::asyncOnConnected connection established"
                               << logIds();
    // The state is reported ahead of "joinRoom", so the application sees connected before it can
    // hear of the join.
    setConnectionState(kConnectionStateConnected, kReasonSignalConnected);
    // False when connectSignalSession has sent "joinRoom" already without waiting for the
    // connection; sending it here as well would join twice.
    if (joinWaitsForConnection_)
        join_.step3JoinChannel();
}

void OrvoChannelImpl::asyncOnRecvAck(const std::string& name, const SignalMessage& sent,
                                     const SignalMessage& ack, uint64_t generation) {
    assert(onEngineThread());
    // Four reasons to ignore an answer: its session was closed, it names another channel, the
    // channel has quit, or the server has put the user out of the room.
    if (generation != sessionGeneration_.load() || name != channelId_ || released_.load() ||
        membershipEndedByServer_.load())
        return;
    const std::string& event = sent.event;
    JsonValue json;
    // A publication or subscription reads a null answer as the failure it is, so its retry
    // follows; dropped, a first publication would wait for good.
    if (!parseJsonWithRapidJson(ack.args, json) && event != "publish" && event != "subscribe") {
        // Read as empty it would pass for success: a join the server never granted.
        ORVO_LOG_LINE(kSdkLogWarning) << "OrvoChannelImpl::asyncOnRecvAck dropped an unreadable "
                                      << "answer to " << event << logIds();
        // Acts for the two events a join or a move waits on and does nothing for others, such as
        // an unpublish.
        answerNeverComes(sent, "asyncOnRecvAck");
        return;
    }
    // A publication or subscription with an unreadable answer gets here with a value that was
    // never filled, which its handler takes for a failure.
    handleAck(sent, std::move(json));
}

// Chooses the helper by the event that was sent, not by anything in the answer. The tag is the
// text that travelled with the message and names the stream, room or address it was about. Events
// without a branch, such as "leaveRoom", need no answer and are ignored.
void OrvoChannelImpl::handleAck(const SignalMessage& sent, JsonValue json) {
    assert(onEngineThread());
    const std::string& event = sent.event;
    const std::string& tag = sent.userText;
    // The move is struck off before its result is handled. A leave begun by the result would
    // otherwise still find it among the open moves and fail it a second time.
    if (event == kJoinOtherRoomEvent)
        otherRooms_.moveAnswered(tag);
    if (event == "joinRoom" || event == "joinOtherRoom")
        join_.handleJoinChannelResult(event, std::move(json), tag);
    else if (event == "publish") {
        publisher_.handlePublishResult(event, json, tag, sent.userValue);
        // Comes after the publisher has dealt with the result, whichever way it went.
        targets_.publishAcknowledged(tag);
    } else if (event == "subscribe")
        handleSubscribeResult(event, json, tag);
    else if (event == "unpublish")
        join_.checkAckResult(event, json.asArray());
    else if (event == "removePublishStreamUrl")
        cdnNotifications_.removalAnswered(tag, json.asArray(), sent.userValue);
}

// For messages whose answer is lost for good. A lost "joinRoom" costs the whole line, so the
// reconnection takes over; a lost move fails alone, and only if moveAnswered still knew its tag,
// so it is not failed twice. Any other event is left without an answer.
void OrvoChannelImpl::answerNeverComes(const SignalMessage& sent, const std::string& cause) {
    assert(onEngineThread());
    // Dropped alone it would leave the join waiting for good: the line has failed.
    if (sent.event == kJoinRoomEvent)
        lines_.abandonSignalLine(cause);
    // Dropped alone it would leave the move into or out of another room unanswered.
    else if (sent.event == kJoinOtherRoomEvent && otherRooms_.moveAnswered(sent.userText))
        join_.handleUnreadableOtherRoomAnswer(sent.userText);
}

// The thread is tested first and for a reason: sessionOpen_ is a plain member of the engine
// thread, and the || keeps another thread from reading it. A refusal met on another thread
// therefore changes nothing here.
void OrvoChannelImpl::onMessageRefused(const SignalMessage& sent) {
    // Without a session of the line nothing waits on one: the rejoin that follows sends what
    // it needs again.
    if (!onEngineThread() || !sessionOpen_)
        return;
    // Taken now, so that a session closed before the posted body runs turns this refusal into an
    // old one.
    const uint64_t generation = sessionGeneration_.load();
    // "joinRoom" goes out from inside the line's connection, a publication from a walk over
    // the sources: either must be over before the answer that never comes is handled.
    postBehind([this, sent, generation] { asyncOnMessageRefused(sent, generation); });
}

void OrvoChannelImpl::asyncOnMessageRefused(const SignalMessage& sent, uint64_t generation) {
    assert(onEngineThread());
    // The same tests as for an acknowledgement except for the name, which a refusal does not
    // carry.
    if (generation != sessionGeneration_.load() || released_.load() ||
        membershipEndedByServer_.load())
        return;
    ORVO_LOG_LINE(kSdkLogWarning) << "OrvoChannelImpl::asyncOnMessageRefused the session took no "
                                  << sent.event << logIds();
    // A publication or subscription reads it as a failed answer, as it reads an unreadable one.
    if (sent.event == "publish" || sent.event == "subscribe")
        handleAck(sent, JsonValue());
    else
        answerNeverComes(sent, "sendMessage");
}

// Posts even when it is called on the engine thread, which runOrPost would not do; that is what
// lets the caller finish first. The body holds a reference to the channel, and runOrQueue puts it
// behind the tail if the channel is pausing by then. Without a thread or an invoker the body is
// dropped.
void OrvoChannelImpl::postBehind(std::function<void()> body) {
    Thread* thread = workerThread_.load();
    // The local shared_ptr keeps the invoker alive until the post is done, even if the member is
    // replaced meanwhile.
    std::shared_ptr<AsyncInvoker> invoker = std::atomic_load(&invoker_);
    if (!thread || !invoker)
        return;
    invoker->AsyncInvoke(thread, [self = RefPtr<OrvoChannelImpl>(this),
                                  body = std::move(body)]() mutable {
        self->leave_.runOrQueue(std::move(body));
    });
}

void OrvoChannelImpl::asyncOnRecvNotify(const std::string& name, const SignalMessage& message,
                                        uint64_t generation) {
    assert(onEngineThread());
    // Evicted, the default channel waits for the engine's leave: what the server sent behind
    // the eviction is for no room of the application's.
    if (generation != sessionGeneration_.load() || name != channelId_ ||
        membershipEndedByServer_.load())
        return;
    JsonValue args;
    parseJsonWithRapidJson(message.args, args);
    JsonArray array = args.asArray();
    // A notice without arguments has nothing to act on, and front() below needs at least one
    // element.
    if (array.empty())
        return;
    // This event can name several users, so it gets the whole array; the others take the first
    // element. From ["a","b"] a "participantLeft" sees both and any other event sees "a".
    if (message.event == "participantLeft")
        onSocketNotify_i(message.event, JsonValue(std::move(array)));
    else
        onSocketNotify_i(message.event, array.front());
}

void OrvoChannelImpl::asyncOnError(const std::string& /*name*/, int32_t code,
                                   uint64_t generation) {
    assert(onEngineThread());
    if (generation != sessionGeneration_.load())
        return;
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::asyncOnError,errorCode=" << code << logIds();
    // Starts the same way out as a "joinRoom" that gets no answer; the text only names the cause.
    lines_.abandonSignalLine("asyncOnError");
}

void OrvoChannelImpl::asyncOnBye(const std::string& name, uint64_t generation) {
    assert(onEngineThread());
    if (generation != sessionGeneration_.load())
        return;
    ORVO_LOG_LINE(kSdkLogInfo) << "OrvoChannelImpl::asyncOnBye, cid:" << name << " uid:"
                               << userId_;
    // The session is over on the server's word: forget it without reconnecting.
    closeSignalSession();
    setConnectionState(kConnectionStateDisconnected, kReasonSignalLost);
}

void OrvoChannelImpl::onSocketNotify_i(const std::string& event, const JsonValue& body) {
    assert(onEngineThread());
    // Asked before all others: while the channel is moving back from another room the notice may
    // be kept by otherRooms_, and it must not be handled here as well.
    if (otherRooms_.holdDuringMoveBack(event, body))
        return;
    // The names are compared exactly, letter case included. A name that is not in the chain is
    // passed over in silence, so a new kind of notice does no harm.
    if (event == "sendChatMessage")
        notifications_.handleChatMsg(body);
    else if (event == "participantJoined")
        remoteUsers_.handleUserIn(body);
    else if (event == "participantLeft")
        remoteUsers_.handleUserOut(body);
    else if (event == "participantEvicted")
        notifications_.handleLocalUserEvicted(body);
    else if (event == "pubMsg")
        notifications_.handlePubMsg(body.asObject(), false);
    else if (event == "delMsg")
        notifications_.handleDelMsg(body.asObject());
    else if (event == "onAddStream")
        remoteStreams_.handleAddStreamEvent(body);
    else if (event == "onRemoveStream")
        remoteStreams_.handleRemoveStreamEvent(body);
    else if (event == "signaling_message_mediaserver")
        handleNegociationCMD(body);
    else if (event == "publish_failed")
        publisher_.handlePublishFailMsg(body);
    else if (event == "subscribe_failed")
        subscriptions_.handleSubscribeFailMsg(body);
    else if (event == "forceReconnect")
        handleForceReconnect();
    else if (event == "setProperty")
        handleSetProperty(body);
    else if (event == "onUpdateAttributeStream")
        remoteStreams_.handleUpdateStreamMsg(body);
    else if (event == "msgList")
        notifications_.handleMsgList(body, false);
    else if (event == "onSDK_C2S")
        notifications_.handleSDK_C2SMsg(body);
    else if (event == "onAddPublishStreamUrl")
        cdnNotifications_.handleAddLivingUrlEvent(body);
    else if (event == "onRemovePublishStreamUrl")
        cdnNotifications_.handleRemoveLivingUrlEvent(body);
    else if (event == "onSetLiveTranscoding")
        cdnNotifications_.handleSetLiveTranscoding(body);
}

void OrvoChannelImpl::handleSetProperty(const JsonValue& body) {
    assert(onEngineThread());
    const JsonObject object = body.asObject();
    // A missing key gives an empty text, so the handlers never see a null pointer.
    auto text = [&object](const char* key) {
        auto it = object.find(key);
        return it == object.end() ? std::string() : it->second.asString();
    };
    const std::string id = text("id");
    const std::string fromId = text("fromID");
    auto properties = object.find("properties");
    // Handed on as JSON text. When the member is missing the text is empty, not "{}", so a handler
    // should not parse it untested. The strings are named locals because both callbacks use their
    // c_str().
    const std::string propertiesText =
        properties == object.end() ? std::string() : jsonText(properties->second);
    notifier_.notify(
        [&](IOrvoEngineEventHandler* h) {
            h->onSetProperty(id.c_str(), fromId.c_str(), propertiesText.c_str());
        },
        [&](IOrvoChannelEventHandler* h) {
            h->onSetProperty(this, id.c_str(), fromId.c_str(), propertiesText.c_str());
        });
}

void OrvoChannelImpl::handleForceReconnect() {
    assert(onEngineThread());
    ORVO_LOG_LINE(kSdkLogWarning)
        << "[callback] service notice forceReconnect , call reconnected room! cid:" << channelId_
        << " uid:" << userId_;
    // Set only for a channel that was in its room; one still on its way in starts over as a first
    // join. It has to precede the leave, since the flag keeps roomUnderWay true while the join
    // step is idle.
    if (joinStep_.load() == JoinStep::kJoined)
        lines_.setRejoining(true);
    // Neither reported nor quitting, so the application hears of no leave and the publications are
    // kept.
    leaveChannel_i(false, false);
    // The check waits for the tail. Begun earlier, its new session could be closed by that tail,
    // which also puts the join step back to idle.
    afterLeave([this] { join_.step1CheckRoom(channelId_, appId_); });
}

// ---------------------------------------------------------------- getconfig and renewToken

int OrvoChannelImpl::parseSerialInfo(const JsonObject& answer) {
    // The leading :: picks the free function; inside this member the bare name would find the
    // member itself. What was read stays in sessionInfo_.
    return ::orvo::parseSerialInfo(answer, sessionInfo_);
}

// ---------------------------------------------------------------- lines and reconnection

bool OrvoChannelImpl::connectSignalSession(const std::string& host, uint16_t port,
                                           bool joinAtOnce) {
    assert(onEngineThread());
    ISignalTransport* transport = signalling_.transport();
    // Stored before "joinRoom" goes out, because onMessageRefused looks at it: with the flag still
    // false a refused join would be ignored and the channel would wait for good.
    sessionOpen_ = transport && transport->connectSession(this, channelId_, host, port);
    // An OnConnected that comes from another thread is posted, so it runs after this line and
    // finds the flag set.
    joinWaitsForConnection_ = !joinAtOnce;
    if (sessionOpen_ && joinAtOnce)
        join_.step3JoinChannel();
    return sessionOpen_;
}

void OrvoChannelImpl::tickConnectionRetry() {
    assert(onEngineThread());
    // A tick may have been posted just before the timer stopped. Tested again here, it does not
    // count down for a room that has been left.
    if (timers_.running(TimerTag::kRetry))
        retry_.onTick();
}

// ---------------------------------------------------------------- timers

void OrvoChannelImpl::releaseTimers() {
    // Has no thread assertion: besides the engine thread's bodies the destructor calls it, on
    // whichever thread lets go last.
    timers_.stopAll();
}

void OrvoChannelImpl::onTimer(TimerTag tag) {
    // This runs on the timer thread that other channels share, so the work is posted and not done
    // here. The token's tick is the one handed over directly; tokens_ sees to it.
    switch (tag) {
    case TimerTag::kReconnect:
        runOrPost([this] { lines_.onReconnectTimer(); });
        return;
    case TimerTag::kRetry:
        // A tick with no connection trying or backing off would find nothing to count down.
        if (retry_.needsTicks())
            runOrPost([this] { tickConnectionRetry(); });
        return;
    case TimerTag::kToken:
        tokens_.onCountdownTick();
        return;
    case TimerTag::kProbe:  // the probe's timer calls its own callback
        return;
    }
}

// ---------------------------------------------------------------- joinRoom and its answer

void OrvoChannelImpl::handleJoinFailure(int result) {
    assert(onEngineThread());
    join_.handleJoinFailure(result);
}

void OrvoChannelImpl::handleJoinChannelResult_ii() {
    assert(onEngineThread());
    // Taken once, so both handlers are given the same duration however long the first of them
    // takes.
    const auto elapsed = join_.elapsedMs();
    bool called = false;
    // The join-success callbacks are raised only while the channel holds the engine's handler.
    if (notifier_.engineHandler()) {
        ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::onJoinChannelSuccess"
                                   << logIds();
        notifier_.notify(
            [&](IOrvoEngineEventHandler* h) {
                h->onJoinChannelSuccess(channelId_.c_str(), userId_.c_str(), elapsed);
                // The handler may have left the channel from within onJoinChannelSuccess. Then the
                // timestamp would be news of a room the application is out of.
                if (stillJoined())
                    h->onServerTimestamp(static_cast<uint32_t>(join_.serverTimestamp()));
                called = true;
            },
            [&](IOrvoChannelEventHandler* h) {
                h->onJoinChannelSuccess(this, userId_.c_str(), elapsed);
                called = true;
            });
    }
    // Asked again for the same reason now that both handlers have run: nothing may be published
    // into a room that one of them has left.
    if (!stillJoined())
        return;
    // The engine's role is taken over only if a handler was told of the join. Outside live
    // broadcasting setClientRole refuses it, which does no harm here.
    if (called)
        setClientRole(roles_.engineClientRole());
    // With both off nothing is published. With one on, the other is muted and not left as it was:
    // audio true and video false enable the microphone, mute the camera and then publish.
    const bool audio = autoPublishAudio_.load();
    const bool video = autoPublishVideo_.load();
    if (!audio && !video)
        return;
    if (IMediaEngine* media = mediaEngine()) {
        if (audio)
            media->enableLocalAudio(true);
        else
            media->muteLocalAudioStream(true);
        if (video)
            media->enableLocalVideo(true, "", 0);
        else
            media->muteLocalVideoStream(true, "", "");
    }
    // Two empty texts, as publish() with a null source would pass them: no source and no target is
    // named.
    publish_i("", "");
}

// ---------------------------------------------------------------- stream state and retry

void OrvoChannelImpl::innerStreamState(const std::string& connectionId, int state, int reason) {
    // The result of the body is lost on this way; code that needs it must be on the engine thread
    // and call innerStreamState_i.
    runOrPost([this, connectionId, state, reason] {
        innerStreamState_i(connectionId, state, reason);
    });
}

// The id is taken by value, so a caller may pass one that lives in a table entry which this call
// removes.
bool OrvoChannelImpl::innerStreamState_i(std::string connectionId, int state, int reason) {
    assert(onEngineThread());
    return retry_.innerStreamState_i(connectionId, state, reason);
}

// ---------------------------------------------------------------- streams

int OrvoChannelImpl::publish(const char* sourceId) {
    const ApplicationCallHold call(*this);
    ORVO_LOG(kLogDebug, "[invoke] publish device: %s", textOrEmpty(sourceId).c_str());
    return publishWithToID(sourceId, nullptr);
}

// Tests what it can on the calling thread and then waits for the engine thread, so the caller gets
// the publisher's own result. The target is judged before anything else: an unfit one must not
// even change the role.
int OrvoChannelImpl::publishWithToID(const char* sourceId, const char* toId) {
    const std::string source = textOrEmpty(sourceId);
    const std::string target = textOrEmpty(toId);
    // A target the body could not carry would publish to everyone.
    if (!PublishTargets::isTargetText(target))
        return kOrvoErrInvalidArgument;
    // Publishing in a live broadcast takes a host. The role's body is queued ahead of the
    // publication below, so it is dealt with first.
    if (channelProfile_.load() == kChannelProfileLiveBroadcasting)
        setClientRole(kClientRoleHost);
    // The step still says joined while a leave pauses, so the pause has to be asked for
    // separately.
    if (joinStep_.load() != JoinStep::kJoined || pausedInLeaveHere()) {
        onError(kOrvoErrNotJoined, "");
        return kOrvoFailed;
    }
    // Waits, so a camera in use elsewhere reaches the caller as 5 instead of a quiet 0.
    return runAndWait([this, source, target] {
        // A leave that began before the body ran has taken the channel out of the room.
        if (joinStep_.load() != JoinStep::kJoined) {
            onError(kOrvoErrNotJoined, "");
            // The casts give each return of the lambda the type int; its result type is deduced,
            // and differing types would not compile.
            return static_cast<int>(kOrvoFailed);
        }
        if (!mediaEngine())
            return static_cast<int>(kOrvoFailed);
        return publish_i(source, target);
    });
}

int OrvoChannelImpl::setPublishToID(const char* sourceId, const char* toId) {
    return runAndWait([this, source = textOrEmpty(sourceId), target = textOrEmpty(toId)] {
        return targets_.setPublishToID_i(source, target);
    });
}

// On the engine thread the caller gets the publisher's result. From any other thread it gets
// kOrvoOk, which says only that the work was queued.
int OrvoChannelImpl::publish_i(const std::string& sourceId, const std::string& toId) {
    if (onEngineThread())
        return publisher_.publish_internal(sourceId, toId);
    runOrPost([this, sourceId, toId] { publisher_.publish_internal(sourceId, toId); });
    return kOrvoOk;
}

// For the time after a rejoin: the sources come first, then what was kept of the publications that
// clearRoomTables spared.
void OrvoChannelImpl::publishAgainAfterRejoin() {
    assert(onEngineThread());
    publisher_.publishSourcesAgain();
    publishKeptSourcesAgain();
}

void OrvoChannelImpl::publishKeptSourcesAgain() {
    assert(onEngineThread());
    // A screen capture and a movie go on in the media engine through the line loss, or have
    // ended meanwhile (the media engine reported a movie's end itself); a library file is the
    // server's to play again.
    const bool screenCaptured = screen_.captureWentOn_i();
    // The function is asked for each kept publication and says whether to send it again. A screen
    // depends on the capture still running, a file on its movie still being published, and all
    // other types go again without a question.
    publisher_.publishKeptAgain([&](const LocalPublisher::KeptPublication& kept) {
        if (kept.type == "screen")
            return screenCaptured;
        if (kept.type == "file")
            return movies_.stillPublished_i(kept.sourceId);
        return true;
    });
}

int OrvoChannelImpl::unpublish(const char* sourceId) {
    const ApplicationCallHold call(*this);
    if (joinStep_.load() != JoinStep::kJoined || pausedInLeaveHere()) {
        onError(kOrvoErrNotJoined, "");
        return kOrvoFailed;
    }
    if (!useMediaEngine())
        return kOrvoFailed;
    // Unlike a publication this does not wait, so the kOrvoOk below tells nothing about the
    // outcome, and a failure met in the body is reported through onError.
    runOrPost([this, source = textOrEmpty(sourceId)] {
        // Posted during a leave's pause, the body runs after the tail, out of the room.
        if (joinStep_.load() != JoinStep::kJoined) {
            onError(kOrvoErrNotJoined, "");
            return;
        }
        publisher_.unPublish_i(source);
    });
    return kOrvoOk;
}

int OrvoChannelImpl::setPublishStreamInfo(const char* info, const char* sourceId) {
    const ApplicationCallHold call(*this);
    publisher_.setPublishStreamInfo(info, sourceId);
    return kOrvoOk;
}

int OrvoChannelImpl::subscribe(const char* connectionId) {
    const ApplicationCallHold call(*this);
    const std::string connection = textOrEmpty(connectionId);
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::subscribe streamID" << connection;
    // The stream map belongs to the engine thread.
    return runAndWait([this, connection] { return subscriptions_.sendSubscribeCMD(connection); });
}

int OrvoChannelImpl::unsubscribe(const char* connectionId) {
    const ApplicationCallHold call(*this);
    const std::string connection = textOrEmpty(connectionId);
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::unsubscribe streamID" << connection;
    // Waits for the body but drops its result: kOrvoOk is returned even for a stream the channel
    // does not know.
    runAndWait([this, connection] { return subscriptions_.unsubscribe_i(connection); });
    return kOrvoOk;
}

void OrvoChannelImpl::handleSubscribeResult(const std::string& event, const JsonValue& json,
                                            const std::string& tag) {
    assert(onEngineThread());
    subscriptions_.handleSubscribeResult(event, json, tag);
}

// The type counts as well as the user. With the local id, "video" gives true and "media" gives
// false, so the user's own media stream is treated like one from somebody else.
bool OrvoChannelImpl::isLocalUserStream(const std::string& uid, const std::string& type) {
    return uid == userId_ && type != "media";
}

// The two ids are the same text here, for either direction.
std::string OrvoChannelImpl::mapStreamToConnectionId(const std::string& connectionId,
                                                     int /*direction*/) {
    return connectionId;
}

// ---------------------------------------------------------------- token and client role

int OrvoChannelImpl::renewToken(const char* token) {
    const ApplicationCallHold call(*this);
    // Only null is refused at this point; an empty token is passed on to tokens_.
    if (!token) {
        onError(kOrvoErrInvalidArgument, "");
        return kOrvoFailed;
    }
    // The call ends before the server has seen the token. Its answer comes back through
    // asyncOnApiResult, which reads the token from the request's query and so knows which renewal
    // was answered.
    runOrPost([this, token = std::string(token)] { tokens_.renewToken_i(token); });
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::renewToken";
    return kOrvoOk;
}

// Outside live broadcasting the refusal is just the return value, with no onError. The code in
// this class that calls it for its own ends relies on that. The role is applied later, on the
// engine thread.
int OrvoChannelImpl::setClientRole(int role) {
    const ApplicationCallHold call(*this);
    if (channelProfile_.load() != kChannelProfileLiveBroadcasting)
        return kOrvoFailed;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoChannelImpl::setClientRole role" << role;
    runOrPost([this, role] { roles_.setClientRole_i(role); });
    return kOrvoOk;
}

// ---------------------------------------------------------------- reports

int OrvoChannelImpl::eventReport(const char* json) {
    // A null text is no JSON: the body reports it like any other unreadable text.
    std::optional<std::string> text;
    if (json)
        text = json;
    runOrPost([this, text = std::move(text)] { reports_.eventReport_i(text); });
    return kOrvoOk;
}

// ---------------------------------------------------------------- room messages

int OrvoChannelImpl::setProperty(const char* id, const char* toID, const char* propertiesJson) {
    // The hold spans the helper's whole work, as a named local ends only with the method. The
    // pointers go on unchanged, null included, so it is the helper that deals with missing texts;
    // the same is true of the message calls below.
    const ApplicationCallHold call(*this);
    return messages_.setProperty(id, toID, propertiesJson);
}
int OrvoChannelImpl::sendChatMsg(const char* toID, const char* msg, const char* extraDataJson) {
    const ApplicationCallHold call(*this);
    return messages_.sendChatMsg(toID, msg, extraDataJson);
}
int OrvoChannelImpl::pubMsg(const char* name, const char* id, const char* toID,
                            const char* dataJson, const char* associatedUserID,
                            const char* associatedMsgID, bool save, const char* extraDataJson) {
    const ApplicationCallHold call(*this);
    return messages_.pubMsg(name, id, toID, dataJson, associatedUserID, associatedMsgID, save,
                            extraDataJson);
}
int OrvoChannelImpl::delMsg(const char* name, const char* id, const char* toID) {
    const ApplicationCallHold call(*this);
    return messages_.delMsg(name, id, toID);
}
int OrvoChannelImpl::delMsg2(const char* name, const char* id, const char* toID,
                             const char* dataJson) {
    const ApplicationCallHold call(*this);
    return messages_.delMsg2(name, id, toID, dataJson);
}
int OrvoChannelImpl::sendCustomMessage(const char* name, const char* dataJson) {
    const ApplicationCallHold call(*this);
    return messages_.sendCustomMessage(name, dataJson);
}
int OrvoChannelImpl::evictUser(const char* id, int reason) {
    const ApplicationCallHold call(*this);
    return messages_.evictUser(id, reason);
}
int OrvoChannelImpl::setSignalServerTranslateLanguage(const char* id, const char* language) {
    const ApplicationCallHold call(*this);
    return messages_.setSignalServerTranslateLanguage(id, language);
}
int OrvoChannelImpl::requestChatTranslation(const char* msg, const char* language) {
    const ApplicationCallHold call(*this);
    return messages_.requestChatTranslation(msg, language);
}
// The four recording calls go to recording_ as they are and return its result.
int OrvoChannelImpl::startServerRecord(int recordType, int convert, int layout) {
    return recording_.startServerRecord(recordType, convert, layout);
}
int OrvoChannelImpl::stopServerRecord() { return recording_.stopServerRecord(); }
int OrvoChannelImpl::pauseServerRecord() { return recording_.pauseServerRecord(); }
int OrvoChannelImpl::resumeServerRecord() { return recording_.resumeServerRecord(); }

// ---------------------------------------------------------------- CDN push and media relay

int OrvoChannelImpl::addPublishStreamUrl(const char* url) {
    const ApplicationCallHold call(*this);
    return cdnPush_.addPublishStreamUrl(url);
}
// The server's answer to this one comes back as an acknowledgement, which handleAck passes on
// together with the tag; adding an address is answered by the notice "onAddPublishStreamUrl"
// instead.
int OrvoChannelImpl::removePublishStreamUrl(const char* url) {
    const ApplicationCallHold call(*this);
    return cdnPush_.removePublishStreamUrl(url);
}
// The outcome arrives later as the notice "onSetLiveTranscoding"; the value returned here comes
// from cdnPush_ alone.
int OrvoChannelImpl::setLiveTranscoding(const LiveTranscoding* settings) {
    const ApplicationCallHold call(*this);
    return cdnPush_.setLiveTranscoding(settings);
}
int OrvoChannelImpl::setLiveTranscodingJson(const char* json) {
    const ApplicationCallHold call(*this);
    return cdnPush_.setLiveTranscodingJson(json);
}
int OrvoChannelImpl::startChannelMediaRelay(const ChannelMediaRelayConfiguration* config) {
    const ApplicationCallHold call(*this);
    return relay_.startChannelMediaRelay(config);
}
int OrvoChannelImpl::updateChannelMediaRelay(const ChannelMediaRelayConfiguration* config) {
    const ApplicationCallHold call(*this);
    return relay_.updateChannelMediaRelay(config);
}
int OrvoChannelImpl::startChannelMediaRelayJson(const char* json) {
    const ApplicationCallHold call(*this);
    return relay_.startChannelMediaRelayJson(json);
}
int OrvoChannelImpl::updateChannelMediaRelayJson(const char* json) {
    const ApplicationCallHold call(*this);
    return relay_.updateChannelMediaRelayJson(json);
}
int OrvoChannelImpl::stopChannelMediaRelay() {
    const ApplicationCallHold call(*this);
    return relay_.stopChannelMediaRelay();
}

// ---------------------------------------------------------------- other rooms

int OrvoChannelImpl::joinOtherChannel(const char* channelId, const char* options) {
    // Waits for the body, not for the server. The move stays open until handleAck sees the answer
    // with its tag; if the line is lost before that, leaveChannel_i counts the move as failed.
    return runAndWait([this, channelId = textOrEmpty(channelId), options = textOrEmpty(options)] {
        return otherRooms_.joinOtherChannel_i(channelId, options);
    });
}
int OrvoChannelImpl::leaveOtherChannel(const char* options) {
    // Going back is tracked as a move too, and notices that arrive meanwhile may be held by
    // holdDuringMoveBack.
    return runAndWait([this, options = textOrEmpty(options)] {
        return otherRooms_.leaveOtherChannel_i(options);
    });
}
int OrvoChannelImpl::sendSassMsg2Server(const char* text, const char* json) {
    return runAndWait([this, text = textOrEmpty(text), json = textOrEmpty(json)] {
        return otherRooms_.sendSassMsg2Server_i(text, json);
    });
}

// ---------------------------------------------------------------- local streams and statistics

int OrvoChannelImpl::muteLocalAudioStream(bool mute) {
    return localStreams_.muteLocalAudioStream(mute);
}
int OrvoChannelImpl::muteLocalVideoStream(bool mute, const char* sourceId) {
    return localStreams_.muteLocalVideoStream(mute, sourceId);
}
int OrvoChannelImpl::setVideoEncoderConfiguration(const VideoEncoderConfiguration* config,
                                                  const char* sourceId) {
    return localStreams_.setVideoEncoderConfiguration(config, sourceId);
}
// Called directly on the media thread, without a post: the frame is changed in place, and a posted
// body would find it played already or gone.
void OrvoChannelImpl::processAudioFrame(const char* uid, AudioFrame* frame) {
    volumes_.processAudioFrame(uid, frame);
}
void OrvoChannelImpl::onLocalVideoStats(const char* sourceText, const char* mediaTypeName,
                                        const char* connectionId, const LocalVideoStats& stats,
                                        int interval, int value) {
    statistics_.onLocalVideoStats(sourceText, mediaTypeName, connectionId, stats, interval, value);
}
void OrvoChannelImpl::onRemoteVideoStats(const char* uid, const char* mediaTypeName,
                                         const char* streamText, const RemoteVideoStats& stats,
                                         int interval) {
    statistics_.onRemoteVideoStats(uid, mediaTypeName, streamText, stats, interval);
}
void OrvoChannelImpl::onLocalAudioStats(const LocalAudioStats& stats, int value) {
    statistics_.onLocalAudioStats(stats, value);
}
void OrvoChannelImpl::onRemoteAudioStats(const RemoteAudioStats& stats) {
    statistics_.onRemoteAudioStats(stats);
}
void OrvoChannelImpl::onNetworkQuality(const std::string& id, const std::string& connectionId,
                                       int quality1, int quality2, bool deliver) {
    statistics_.onNetworkQuality(id, connectionId, quality1, quality2, deliver);
}
// The connection id is not used, so handlers learn the quality for the user's id alone.
void OrvoChannelImpl::notifyNetworkQuality(const std::string& id, const std::string&,
                                           int quality1, int quality2) {
    statistics_.notifyNetworkQuality(id, quality1, quality2);
}
void OrvoChannelImpl::onRtcStats() { statistics_.onRtcStats(); }

// ---------------------------------------------------------------- media negotiation

void OrvoChannelImpl::onOfferGenerated(const std::string& sdp, const std::string& connectionId,
                                       int direction) {
    negotiation_.onOfferGenerated(sdp, connectionId, direction);
}
void OrvoChannelImpl::onIceCandidate(const std::string& candidate, const std::string& sdpMid,
                                     int sdpMLineIndex, const std::string& connectionId,
                                     int direction) {
    negotiation_.onIceCandidate(candidate, sdpMid, sdpMLineIndex, connectionId, direction);
}
void OrvoChannelImpl::OnRenegotiationNeeded(const std::string& connectionId) {
    negotiation_.OnRenegotiationNeeded(connectionId);
}
// The two status entries go to connectionStatus_, the offers and candidates above to negotiation_.
void OrvoChannelImpl::onIceStatusChanged(const std::string& connectionId, int state) {
    connectionStatus_.onIceStatusChanged(connectionId, state);
}
void OrvoChannelImpl::onConnectionStatusChanged(const std::string& connectionId, int status) {
    connectionStatus_.onConnectionStatusChanged(connectionId, status);
}

// ---------------------------------------------------------------- remote muting and stream types

int32_t OrvoChannelImpl::remoteVideoStreamTypeFor(const std::string& uid) const {
    return remoteMedia_.remoteVideoStreamTypeFor(uid);
}
int OrvoChannelImpl::sendVideoLayerSwitch(const std::string& streamId, int streamType) {
    return remoteMedia_.sendVideoLayerSwitch(streamId, streamType);
}
int OrvoChannelImpl::setRemoteRenderMode(const char* target, int renderMode, int mirrorMode) {
    const ApplicationCallHold call(*this);
    return remoteMedia_.setRemoteRenderMode(target, renderMode, mirrorMode);
}
// A later joinChannel sets the wish to hear everyone anew from its options, through remoteMedia_
// as well.
int OrvoChannelImpl::muteAllRemoteAudioStreams(bool mute) {
    const ApplicationCallHold call(*this);
    return remoteMedia_.muteAllRemoteAudioStreams(mute);
}
int OrvoChannelImpl::muteRemoteAudioStream(const char* uid, bool mute) {
    const ApplicationCallHold call(*this);
    return remoteMedia_.muteRemoteAudioStream(uid, mute);
}
int OrvoChannelImpl::muteAllRemoteVideoStreams(bool mute) {
    const ApplicationCallHold call(*this);
    return remoteMedia_.muteAllRemoteVideoStreams(mute);
}
int OrvoChannelImpl::muteRemoteVideoStream(const char* uid, bool mute) {
    const ApplicationCallHold call(*this);
    return remoteMedia_.muteRemoteVideoStream(uid, mute);
}
int OrvoChannelImpl::muteRemoteVideoByStream(const char* connectionId, bool mute) {
    const ApplicationCallHold call(*this);
    return remoteMedia_.muteRemoteVideoByStream(connectionId, mute);
}
int OrvoChannelImpl::setRemoteVideoStreamType(const char* uid, int streamType) {
    const ApplicationCallHold call(*this);
    return remoteMedia_.setRemoteVideoStreamType(uid, streamType);
}
int OrvoChannelImpl::setRemoteDefaultVideoStreamType(int streamType) {
    const ApplicationCallHold call(*this);
    return remoteMedia_.setRemoteDefaultVideoStreamType(streamType);
}

// ---------------------------------------------------------------- devices and first frames

void OrvoChannelImpl::onLocalVideoStateChanged(int state, int error,
                                               const std::string& deviceId) {
    deviceEvents_.onLocalVideoStateChanged(state, error, deviceId);
}
void OrvoChannelImpl::onLocalAudioStateChanged(int state, int error) {
    deviceEvents_.onLocalAudioStateChanged(state, error);
}
// May run on the media thread that reported the frame, not on the engine thread, so nothing owned
// by the engine thread should be touched at this level.
void OrvoChannelImpl::onFirstRemoteVideoFrame(const std::string& uid, const std::string&,
                                              const std::string& mediaTypeName,
                                              const std::string& streamId, int width,
                                              int height) {
    deviceEvents_.onFirstRemoteVideoFrame(uid, mediaTypeName, streamId, width, height);
}
void OrvoChannelImpl::onRemoteVideoStateChanged(const std::string& uid, const std::string& type,
                                                const std::string& connectionId, int state,
                                                int reason) {
    deviceEvents_.onRemoteVideoStateChanged(uid, type, connectionId, state, reason);
}
void OrvoChannelImpl::onRemoteVideoSizeChange(const std::string& uid,
                                              const std::string& mediaTypeName,
                                              const std::string& connectionId, int width,
                                              int height) {
    deviceEvents_.onRemoteVideoSizeChange(uid, mediaTypeName, connectionId, width, height);
}
void OrvoChannelImpl::onRemoteAudioStateChanged(const std::string& connectionId,
                                                const std::string& uid, int state, int reason,
                                                int) {
    deviceEvents_.onRemoteAudioStateChanged(connectionId, uid, state, reason);
}
void OrvoChannelImpl::onFirstRemoteAudioFrame(const std::string& uid) {
    deviceEvents_.onFirstRemoteAudioFrame(uid);
}

// ---------------------------------------------------------------- movies and shared windows

void OrvoChannelImpl::onMovieStateChanged(const std::string& movie, const std::string& text,
                                          int state, int reason) {
    playbackEvents_.onMovieStateChanged(movie, text, state, reason);
}
void OrvoChannelImpl::onMoviePublish(const std::string& connectionId, const std::string& movieKey,
                                     bool publish, const std::string& streamInfo) {
    playbackEvents_.onMoviePublish(connectionId, movieKey, publish, streamInfo);
}
// A movie that ends while the line is lost still gets here, which is how publishKeptSourcesAgain
// can leave it out after the rejoin.
void OrvoChannelImpl::onMovieFinish(const std::string& movieKey) {
    playbackEvents_.onMovieFinish(movieKey);
}
void OrvoChannelImpl::onMovieProgress(const std::string& movie, int value1, int value2,
                                      int value3, int value4) {
    playbackEvents_.onMovieProgress(movie, value1, value2, value3, value4);
}
void OrvoChannelImpl::OnSharedWindowClosed(WindowId windowId) {
    playbackEvents_.OnSharedWindowClosed(windowId);
}
// The shared pointer is moved on, so this method keeps no hold on the buffer while the callback
// runs.
void OrvoChannelImpl::onStreamMessage(const std::string& text, const std::string&, int,
                                      StreamMessageBytes bytes) {
    playbackEvents_.onStreamMessage(text, std::move(bytes));
}
// The movie calls hand their arguments to movies_ unchanged and return its result, each under a
// hold of its own.
int OrvoChannelImpl::startPlayMovie(const char* mediafile, bool localOnly, bool loop,
                                    bool movieFlag, const char* extraInfo) {
    const ApplicationCallHold call(*this);
    return movies_.startPlayMovie(mediafile, localOnly, loop, movieFlag, extraInfo);
}
int OrvoChannelImpl::stopPlayMovie(const char* mediafile) {
    const ApplicationCallHold call(*this);
    return movies_.stopPlayMovie(mediafile);
}
int OrvoChannelImpl::pausePlayMovie(const char* mediafile) {
    const ApplicationCallHold call(*this);
    return movies_.pausePlayMovie(mediafile);
}
int OrvoChannelImpl::getMovieInfo(const char* mediafile, int value1, int value2) {
    const ApplicationCallHold call(*this);
    return movies_.getMovieInfo(mediafile, value1, value2);
}
int OrvoChannelImpl::resumePlayMovie(const char* mediafile) {
    const ApplicationCallHold call(*this);
    return movies_.resumePlayMovie(mediafile);
}
int64_t OrvoChannelImpl::getMovieDuration(const char* mediafile) {
    const ApplicationCallHold call(*this);
    return movies_.getMovieDuration(mediafile);
}
int64_t OrvoChannelImpl::getMovieCurrentPosition(const char* mediafile) {
    const ApplicationCallHold call(*this);
    return movies_.getMovieCurrentPosition(mediafile);
}
int OrvoChannelImpl::setMoviePosition(const char* mediafile, int64_t position) {
    const ApplicationCallHold call(*this);
    return movies_.setMoviePosition(mediafile, position);
}
int OrvoChannelImpl::setupLocalMovie(const char* mediafile, view_t view) {
    const ApplicationCallHold call(*this);
    return movies_.setupLocalMovie(mediafile, view);
}
int OrvoChannelImpl::adjustMoviePlayoutVolume(const char* mediafile, int volume) {
    const ApplicationCallHold call(*this);
    return movies_.adjustMoviePlayoutVolume(mediafile, volume);
}
// A capture started here outlives a reconnection: leaveChannel_i tells screen_ of a leave only
// when it is reported or final.
int OrvoChannelImpl::startScreenCaptureByDisplayId(uint32_t displayId,
                                                   const ScreenCaptureParameters* parameters) {
    const ApplicationCallHold call(*this);
    return screen_.startScreenCaptureByDisplayId(displayId, parameters);
}
int OrvoChannelImpl::startScreenCaptureByWindowId(WindowId windowId,
                                                  const ScreenCaptureParameters* parameters) {
    const ApplicationCallHold call(*this);
    return screen_.startScreenCaptureByWindowId(windowId, parameters);
}
void OrvoChannelImpl::addExtWindowID(WindowId windowId) {
    const ApplicationCallHold call(*this);
    screen_.addExtWindowID(windowId);
}
void OrvoChannelImpl::removeExtWindowID(WindowId windowId) {
    const ApplicationCallHold call(*this);
    screen_.removeExtWindowID(windowId);
}
// Needed to end a capture for good while the channel stays in its room; a final leave tells
// screen_ by itself.
int OrvoChannelImpl::stopScreenCapture() {
    const ApplicationCallHold call(*this);
    return screen_.stopScreenCapture();
}
int OrvoChannelImpl::startSpeakerCaptureWhileSharing() {
    const ApplicationCallHold call(*this);
    return screen_.startSpeakerCaptureWhileSharing();
}
int OrvoChannelImpl::stopSpeakerCaptureWhileSharing() {
    const ApplicationCallHold call(*this);
    return screen_.stopSpeakerCaptureWhileSharing();
}

// ---------------------------------------------------------------- effects and AV files

void OrvoChannelImpl::onAudioEffectFinish(int soundId) {
    // Posted, because the end of an effect may be reported on another thread than the one that
    // owns the channel's state.
    runOrPost([this, soundId] { effects_.onAudioEffectFinish_i(soundId); });
}

void OrvoChannelImpl::reportSpeakersVolume() {
    runOrPost([this] { speakers_.reportSpeakersVolume_i(); });
}

int OrvoChannelImpl::setAVFileFromLibraryToID(const char* url, const char* toID,
                                              const char* uid) {
    // The texts are copied although the caller waits: the copy is also what turns a null pointer
    // into an empty text.
    return runAndWait([this, url = textOrEmpty(url), toID = textOrEmpty(toID),
                       uid = textOrEmpty(uid)] {
        return libraryFiles_.setAVFileFromLibraryToID_i(url, toID, uid);
    });
}

int OrvoChannelImpl::adjustUserPlaybackSignalVolume(const char* uid, int volume) {
    const ApplicationCallHold call(*this);
    // The volume is set on the engine thread, while processAudioFrame goes to the same volumes_ on
    // a media thread.
    return runAndWait([this, user = textOrEmpty(uid), volume] {
        return volumes_.adjustUserPlaybackSignalVolume_i(user, volume);
    });
}
int OrvoChannelImpl::playEffect(int soundId, const char* filePath, int loopCount, double pitch,
                                double pan, int gain, bool publish, int value1, int value2,
                                int value3, int value4) {
    const ApplicationCallHold call(*this);
    return effects_.playEffect(soundId, filePath, loopCount, pitch, pan, gain, publish, value1,
                               value2, value3, value4);
}
int OrvoChannelImpl::stopEffect(int soundId) {
    const ApplicationCallHold call(*this);
    return effects_.stopEffect(soundId);
}
int OrvoChannelImpl::stopAllEffects() {
    const ApplicationCallHold call(*this);
    return effects_.stopAllEffects();
}
// When the channel quits, quit_i stops what plays of the preloaded effects.
int OrvoChannelImpl::preloadEffect(int soundId, const char* filePath) {
    const ApplicationCallHold call(*this);
    return effects_.preloadEffect(soundId, filePath);
}
int OrvoChannelImpl::unloadEffect(int soundId) {
    const ApplicationCallHold call(*this);
    return effects_.unloadEffect(soundId);
}
int OrvoChannelImpl::pauseEffect(int soundId) {
    const ApplicationCallHold call(*this);
    return effects_.pauseEffect(soundId);
}
int OrvoChannelImpl::pauseAllEffects() {
    const ApplicationCallHold call(*this);
    return effects_.pauseAllEffects();
}
int OrvoChannelImpl::resumeEffect(int soundId) {
    const ApplicationCallHold call(*this);
    return effects_.resumeEffect(soundId);
}
int OrvoChannelImpl::resumeAllEffects() {
    const ApplicationCallHold call(*this);
    return effects_.resumeAllEffects();
}
int OrvoChannelImpl::getEffectsVolume() {
    const ApplicationCallHold call(*this);
    return effects_.getEffectsVolume();
}
int OrvoChannelImpl::setEffectsVolume(int volume) {
    const ApplicationCallHold call(*this);
    return effects_.setEffectsVolume(volume);
}
int OrvoChannelImpl::setVolumeOfEffect(int soundId, int volume) {
    const ApplicationCallHold call(*this);
    return effects_.setVolumeOfEffect(soundId, volume);
}
int OrvoChannelImpl::playAVFileFromLibrary(const char* url, const char* streamInfo) {
    const ApplicationCallHold call(*this);
    // The result is that of the request. The files are tracked for the room, and clearRoomTables
    // asks libraryFiles_ to keep them for a reconnection only.
    return runAndWait([this, url = textOrEmpty(url), info = textOrEmpty(streamInfo)] {
        return libraryFiles_.playAVFileFromLibrary_i(url, info);
    });
}
int OrvoChannelImpl::unplayAVFileFromLibrary(const char* url) {
    const ApplicationCallHold call(*this);
    // Waits as well, and here the body's own result is returned.
    return runAndWait(
        [this, url = textOrEmpty(url)] { return libraryFiles_.unplayAVFileFromLibrary_i(url); });
}
int OrvoChannelImpl::seekAVFileFromLibrary(const char* url, uint64_t position) {
    const ApplicationCallHold call(*this);
    // The body gives no result, so kOrvoOk stands for "done" and not for "found": a url that is
    // not playing gives the same answer.
    return runAndWait([this, url = textOrEmpty(url), position] {
        libraryFiles_.seekAVFileFromLibrary_i(url, position);
        return kOrvoOk;
    });
}
int OrvoChannelImpl::pauseAVFileFromLibrary(const char* url, bool pause) {
    const ApplicationCallHold call(*this);
    // As with seeking, kOrvoOk says only that the body has run. The same call pauses and resumes,
    // depending on the flag.
    return runAndWait([this, url = textOrEmpty(url), pause] {
        libraryFiles_.pauseAVFileFromLibrary_i(url, pause);
        return kOrvoOk;
    });
}

} // namespace orvo
