/*
 * Implements the engine object behind the SDK's calls: it runs its own engine thread, owns the
 * media engine, transport and channel registry, and hands much of the work to helper members.
 * Methods ending in _i assert that they run on the engine thread; their public partners post or
 * wait for them. A successful initialize opens the engine by setting initialized_, which channel
 * creation and joins test. Release clears that flag under the channel lock, drops the handlers,
 * then goes on in stages: the channels leave, the media engine is retired, and the engine is
 * destroyed on the decompress thread. Events and frames from the media engine and answers from the
 * transfer client travel the other way, through this object to the helpers. The place of the
 * default channel is claimed before its channel is made, so two joins at once cannot both take it.
 */
#include "room/OrvoEngineImpl.h"

#include "common/FileUtils.h"
#include "common/SharedTimerThread.h"
#include "logger/LogSettings.h"
#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "platform/avcore/IMediaEngine.h"
#include "platform/avcore/MediaEngineExports.h"
#include "platform/os/SystemInfo.h"
#include "platform/thread/TaskCompletion.h"
#include "platform/warpkit/IAntiKeystoningMgr.h"
#include "platform/warpkit/KeystoningExports.h"
#include "room/AppIdMask.h"
#include "room/ChannelContext.h"
#include "room/ChannelIdRule.h"
#include "room/EngineErrors.h"
#include "room/OrvoChannelImpl.h"
#include "room/EngineSingleton.h"
#include "room/PrivateTempFolder.h"
#include "room/channel/ApplicationCallHold.h"
#include "transport/LogUploader.h"
#include "transport/UdpClientMgr.h"

#include <cassert>
#include <optional>

namespace orvo {

namespace {

// Both constants go to the UDP client in initialize, together with the host that setup_ supplies.
// The timeout is counted in seconds.
constexpr uint16_t kUdpApiPort = 3000;
constexpr uint32_t kUdpRequestTimeoutSeconds = 15;

} // namespace

// Makes what lives as long as the engine itself: its thread, the keystoning manager, the UDP
// client and the keeper of the timer thread. The log uploader, transfer client and media engine
// depend on the application's settings and wait for initialize. The decompressor is given the
// handler slot, not a handler, since none is registered yet.
OrvoEngineImpl::OrvoEngineImpl()
    : decompressor_(eventHandler_),
      asyncInvoker_(std::make_shared<AsyncInvoker>()),
      settings_(*this) {
    ORVO_LOG(kLogDebug, "OrvoEngineImpl::OrvoEngineImpl(): %p", static_cast<void*>(this));
    makeDirectories("log");  // the log manager writes there by default; may exist already
    versionBanner_ = std::string("Version: ") + kSdkVersion + " Date: " + kSdkDate +
                     " Platform: " + os::osName();
    // The engine is its own thread: post, invoke and IsCurrent in the methods below all refer to
    // the one started here. It is named before it starts.
    SetName("OrvoEngineImplThread", this);
    Start();
    keystoningMgr_ = CreateAntiKeystoningMgr();
    // Created without a host, which it gets from initialize. Until then setTransportTickForTest
    // may still swap it for another client.
    udpClientMgr_ = UdpClientMgr::create();
    // Every join starts channel timers and every leave stops them all: without a keeper the
    // timer thread would be made anew for each join.
    timerThreadKept_ = SharedTimerThread::instance()->keep();
}

// Takes the engine apart in order of dependence: first whatever could still start work, then the
// transport, the invoker, the timer keeper and the keystoning manager, and logging last, because
// the earlier steps may still write log lines. The media engine and the transfer client are not
// handled here; endRelease_i has given them up before it asks for the destruction.
OrvoEngineImpl::~OrvoEngineImpl() {
    ORVO_LOG(kLogDebug, "OrvoEngineImpl::~OrvoEngineImpl(): %p", static_cast<void*>(this));
    // No work may start on either thread from here on: later posts and invokes are dropped,
    // also those that the transport's threads make until it is finished below.
    decompressor_.stop();
    // release_i stops this too, so an engine that went through a release stops it a second time
    // here.
    volumeIndication_.stop();
    // Ends the engine thread. A body handed to invoke after this does not run, which is the case
    // invokeOnEngine and joinChannel turn into kOrvoFailed.
    Stop();
    // fini comes first because it finishes the transport's threads; the engine's reference is
    // given up only after that.
    if (udpClientMgr_) {
        udpClientMgr_->fini();
        udpClientMgr_->Release();
        udpClientMgr_ = nullptr;
    }
    // Gives up the engine's own share. Channels were handed the invoker as well, through
    // channelContext.
    asyncInvoker_.reset();
    if (timerThreadKept_)
        SharedTimerThread::instance()->letGo();
    DeleteAntiKeystoningMgr(keystoningMgr_);
    keystoningMgr_ = nullptr;
    // An engine made from inside this one's onDecompressResult may live on: the log manager
    // they share goes with the last of them.
    const bool lastEngine = lastEngineGoes();
    // Only the engine that takes the log manager with it writes this line. The direct printLog
    // call is made under gLogMutex, as in OnLogMessage.
    if (lastEngine) {
        std::lock_guard<std::mutex> lock(gLogMutex);
        getLogMgr()->printLog(kSdkLogDebug, "[invoke] start destructing log manager", __FILE__,
                              __func__, __LINE__);
    }
    // The uploader belongs to this engine alone, so it goes even when the shared log manager
    // stays. The order matters: it is taken out of the manager first, so no further record reaches
    // it, then flushed, and only then deleted. Deleted earlier, it would leave the manager with a
    // dangling sink. It is null when no initialize got as far as making it.
    if (logUploader_) {
        getLogMgr()->removeSink(logUploader_);
        logUploader_->flush();
        delete logUploader_;
        logUploader_ = nullptr;
    }
    // Another engine still logs through the shared manager, so neither the manager nor the media
    // library's pointer to it may be touched.
    if (!lastEngine)
        return;
    // The media library keeps the pointer it was handed; it must not log into a freed manager.
    setMediaSdkLogObject(nullptr);
    releaseLogMgr();
}

// Replaces the time source that time() returns and channels_ works with. It has to happen before
// initialize; the check is an assert, so a build with NDEBUG does not make it.
void OrvoEngineImpl::setChannelTimeForTest(IChannelTime* time) {
    assert(!initialized_);
    channels_.setTime(time);
}

// The transfer settings are only stored here and take effect when initialize creates the transfer
// client; without them the client is created with its defaults. The speech URL goes to voiceClips_
// at once.
void OrvoEngineImpl::setTransferForTest(HttpTransferClient::Settings settings,
                                        std::string speechUrl) {
    assert(!initialized_);
    transferSettings_ = std::make_unique<HttpTransferClient::Settings>(std::move(settings));
    voiceClips_.setSpeechUrl(std::move(speechUrl));
}

// Runs body on the engine thread and returns its answer. The lambda can hold references to locals
// because invoke does not return before the body has run or has been dropped. For example, a body
// that returns 0 fills result and 0 is returned, while a dropped body leaves result empty and the
// caller gets kOrvoFailed.
int OrvoEngineImpl::invokeOnEngine(std::function<int()> body) {
    // A body that a stopped engine thread dropped must not read as a success (Invoke's 0).
    std::optional<int> result;
    invoke([&result, &body] { result = body(); });
    return result ? *result : static_cast<int>(kOrvoFailed);
}

// Returns without waiting. The caller gets no sign when the body is dropped because the thread has
// been stopped.
void OrvoEngineImpl::postToEngine(std::function<void()> body) {
    post(std::move(body));
}

IChannelTime& OrvoEngineImpl::time() {
    return channels_.time();
}

// The tick source is an option of the client's creation, so the client made by the constructor is
// finished and released and a new one takes its place. This must come before initialize, which
// sets up the client that is current then, and before channels are handed a pointer to it.
void OrvoEngineImpl::setTransportTickForTest(ITickSource* tick) {
    assert(!initialized_);
    if (udpClientMgr_) {
        udpClientMgr_->fini();
        udpClientMgr_->Release();
    }
    UdpClientMgr::Options options;
    options.tick = tick;
    udpClientMgr_ = UdpClientMgr::create(options);
}

// Starts everything that depends on the application's settings: handler, setup, log uploader,
// transport, transfer client and media engine, in that order. The flag initialized_ is set last,
// so an attempt that fails on the way leaves the engine closed and may be repeated; what it had
// already made, such as the uploader and the transfer client, is kept and used again. Once an
// initialize has succeeded, a further call returns 0 without looking at its context.
int OrvoEngineImpl::initialize(const InitContext* context) {
    // What this would start, the release under way ends: nothing is stored or started.
    if (releaseStarted_) {
        ORVO_LOG_LINE(kSdkLogError)
            << "[invoke] OrvoEngineImpl::initialize refused: the engine is being released";
        return kOrvoErrNotInitialized;
    }
    if (initialized_)
        return 0;
    // A null context counts as having no external devices. It gets past the next check and is then
    // refused for want of a handler, with kOrvoErrInvalidArgument.
    const int deviceMode = context ? context->externalDeviceMode : kExternalDeviceNone;
    // An unsupported mode is refused before anything is stored, so a handler registered earlier
    // stays in place.
    if (deviceMode != kExternalDeviceNone && deviceMode != kExternalDeviceAudio) {
        // Reaches the handler registered now, not one a next initialize stores before the
        // posted report runs.
        logError(kOrvoErrInvalidArgument, "");
        if (IOrvoEngineEventHandler* registered = eventHandler_.get())
            post([this, registered] {
                // The captured pointer is compared before it is used. If the slot has been emptied
                // or refilled since the post, the old handler may already be freed; it is then
                // left alone and the report is lost.
                eventHandler_.call([registered](IOrvoEngineEventHandler* handler) {
                    if (handler == registered)
                        handler->onError(kOrvoErrInvalidArgument, "");
                });
            });
        ORVO_LOG_LINE(kSdkLogError)
            << "[invoke] OrvoEngineImpl::initialize unsupported external devices(" << deviceMode
            << "), only 0 & 12 are supported now";
        return kOrvoFailed;
    }
    // The slot is written before the null check below, so a call without a handler also clears one
    // that was registered earlier.
    IOrvoEngineEventHandler* handler = context ? context->handler : nullptr;
    eventHandler_.set(handler);
    if (!handler) {
        // Reaches no handler: posted, it would reach the one a next initialize stores.
        logError(kOrvoErrInvalidArgument, "");
        return kOrvoErrInvalidArgument;
    }
    // The handler check above has also ruled out a null context, which is why context is read
    // without a test from here on.
    setup_.setAppId(context->appId);

    // The structure returned here has to stay in scope until the media engine is created, because
    // videoLayer refers into it. audioLayer is a copy, since external audio may overwrite it
    // below.
    const EngineSetup::MediaLayers layers = setup_.applyParameters(context->parameters);
    std::string audioLayer = layers.audio;
    const std::string& videoLayer = layers.video;

    if (!logUploader_) {
        // A second initialize (after 22) keeps the first uploader: one sink, one record each.
        logUploader_ = new LogUploader(setup_.logUrlBase() + "cpp", os::createGuid(),
                                       setup_.appId());
        // The manager is handed a plain pointer and the engine stays the owner: the destructor
        // removes the sink before deleting it.
        getLogMgr()->addSink(logUploader_);
    }
    // In contrast to the uploader and the transfer client, which are made once, the transport is
    // set up anew on each attempt that gets this far.
    if (udpClientMgr_)
        udpClientMgr_->init(setup_.udpHost(), kUdpApiPort, kUdpRequestTimeoutSeconds);
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::initialize 1";
    // A client left from an earlier failed attempt is kept. The engine observes it and passes its
    // answers to voiceClips_ in onHttpResult and onProgress; endRelease_i cuts that link again.
    if (!transferClient_) {
        ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::initialize 2";
        transferClient_ = transferSettings_ ? HttpTransferClient::create(*transferSettings_)
                                            : HttpTransferClient::create();
        transferClient_->setObserver(this);
    }
    // External audio forces the audio layer to "1", whatever the parameters asked for. If they
    // named layer "2", for example, the warning is logged and the media engine is still created
    // with "1". The video layer is left as the parameters gave it.
    if (deviceMode == kExternalDeviceAudio) {
        if (!audioLayer.empty())
            ORVO_LOG_LINE(kSdkLogWarning)
                << "[invoke] OrvoEngineImpl::initialize user specified audio layer is ignored "
                   "when external audio devices is enabled.";
        audioLayer = "1";
    }

    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::initialize 3";
    IMediaEngine* media = createMediaEngine(audioLayer.c_str(), videoLayer.c_str());
    // The handler, uploader and transfer client stay in place after this failure, so the posted
    // error can still reach the handler. The code is returned to the caller as well.
    if (!media) {
        onError(kOrvoErrMediaEngineCreation, "");
        return kOrvoErrMediaEngineCreation;
    }
    // From here the media engine is found through the hold, and release_i retires it from there,
    // also when no channel was ever made.
    mediaEngine_.set(media);
    ORVO_LOG(kLogDebug, "footprint...");
    // Both observers are attached, and the app id is set, before prepare and start, so that events
    // and frames raised during those calls already have somewhere to go.
    media->setObserver(this);
    media->setFrameObserver(this);
    media->setAppId(setup_.appId().c_str());
    media->prepare();
    ORVO_LOG(kLogDebug, "footprint...");
    media->start();
    ORVO_LOG(kLogDebug, "footprint...");

    // Without a system temp directory tempFolder stays empty and is passed on as it is. Initialize
    // does not fail for that, nor for a missing module directory; in the latter case setPaths is
    // not called.
    std::string systemTemp;
    std::string tempFolder;
    if (getTempDirectory(systemTemp) == 0)
        tempFolder = preparePrivateTempFolder(systemTemp);
    const std::string bundleId = settings_.bundleId();
    std::string modules;
    if (getModuleDirectory(modules) == 0)
        media->setPaths(modules.c_str(), tempFolder.c_str(), bundleId.c_str());
    if (keystoningMgr_) {
        keystoningMgr_->setModuleDirectory(modules.c_str());
        keystoningMgr_->setTempDirectory(tempFolder.c_str());
    }

    // Set last, once everything a channel is given exists. From here makeChannel, both joins and
    // enableMultiStream let calls through.
    initialized_ = true;
    if (!setup_.appId().empty())
        ORVO_LOG(kLogInfo, "initilize with appID: %s", maskAppId(setup_.appId()).c_str());
    return kOrvoOk;
}

// Also an engine whose initialize failed is released: its threads, its log uploader and its
// transport go with it (only the media-engine steps have nothing to do).
void OrvoEngineImpl::release(bool sync) {
    // The release ends only once every channel's leave has run its tail, so a waiting caller
    // waits for that end, not for the body that starts it.
    // From inside onDecompressResult the release cannot be waited for: it ends on that thread.
    const bool waits = sync && !IsCurrent() && !decompressor_.isCurrent();
    // Copied first: once the first release has ended, the engine may be gone at any moment.
    TaskCompletion<int> end = releaseEnd_;
    // The exchange picks exactly one caller to run the release, however many arrive together. With
    // two threads calling release(true), the first reads false and goes on, while the second reads
    // true, waits on its copy of the same completion and returns when the first one's release has
    // ended.
    if (releaseStarted_.exchange(true)) {
        // The engine lives until that release has ended; a second body would end it under it.
        ORVO_LOG_LINE(kSdkLogWarning)
            << "[invoke] OrvoEngineImpl::release sync=" << (sync ? 1 : 0) << " already releasing";
        if (waits)
            end.wait();
        return;
    }
    // Announced before anything is taken apart, together with the thread on which the release is
    // going to end.
    engineReleaseStarted(this, decompressor_.thread());
    {
        // Calls made from now on are refused as after the release (a fader made now would
        // outlive the step below that deletes the faders); no channel is made meanwhile.
        CritScope lock(channels_.lock());
        // makeChannel tests this flag again under the same lock. A channel is therefore either
        // registered before this line, and destroyed by release_i, or it is refused.
        initialized_ = false;
    }
    dropHandlers();
    ORVO_LOG(kLogDebug, "footprint...");
    // Done on the caller's thread and not in release_i, so the application's frame observers are
    // dropped by the time release returns, even when it does not wait.
    frameObservers_.clearAllObservers();
    ORVO_LOG(kLogDebug, "footprint...");
    audio_.deleteFaders();
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::release sync=" << (sync ? 1 : 0);
    // The completion is not finished by this body but at the far end of the chain: release_i, the
    // channels' leaves, the retiring of the media engine, endRelease_i and at last the decompress
    // thread. The done callback carries the finisher through all of these steps and outlives this
    // call.
    post([this, done = end.finisher()] { release_i(true, [done] { done.finish(0); }); });
    // A result being reported on "decompress_thread" may wait for the release body (an engine
    // made there waits for this one to leave the singleton): waited for once the body is posted.
    waitForDecompressResult();
    // Here end is a local copy, so the wait reads nothing from an engine that is being destroyed
    // meanwhile.
    if (waits)
        end.wait();
}

// The application may free its handlers once release has returned, also when it does not wait
// for the release's end: reports still queued find none, and a channel's report running on the
// engine thread has ended before this returns.
void OrvoEngineImpl::dropHandlers() {
    eventHandler_.replace(nullptr);
    // The channels have handlers set on them separately, so emptying the engine's slot alone would
    // leave those in place.
    channels_.dropHandlers();
}

// Starts the part of the release that takes time and returns before it is over. The rest runs in
// nested callbacks, each of which keeps done alive for the next. Nothing after the
// destroyAllChannels call may assume that the channels are gone.
void OrvoEngineImpl::release_i(bool bDelete, std::function<void()> done) {
    assert(IsCurrent());
    ORVO_LOG(kLogInfo, "bDelete: %d, this: %p", bDelete ? 1 : 0, static_cast<void*>(this));
    volumeIndication_.stop();
    // The channels' leaves pause side by side; the engine goes once all of them are idle.
    channels_.destroyAllChannels([this, done = std::move(done)] {
        // A call from an application thread may still be inside the media engine: it is
        // destroyed, and the release goes on, once the last such call has left it.
        mediaEngine_.retire([this, done](IMediaEngine* media) {
            // The last call to leave the media engine may be one on an application thread. Posting
            // brings the release back to the engine thread, which endRelease_i asserts.
            post([this, done, media] { endRelease_i(media, done); });
        });
    });
}

// The last steps on the engine thread, taken when the channels are idle and no application call is
// left inside the media engine. The media argument is null when initialize never created one; the
// steps after it still run. The deletion itself cannot be done here, because the destructor stops
// this very thread, so it is handed to the decompress thread.
void OrvoEngineImpl::endRelease_i(IMediaEngine* media, const std::function<void()>& done) {
    assert(IsCurrent());
    if (media) {
        media->stop();
        destroyMediaEngine();
    }
    if (transferClient_) {
        // A channel may still hold the client; its answers must not reach a freed engine.
        transferClient_->setObserver(nullptr);
        transferClient_->Release();
        transferClient_ = nullptr;
    }
    // The application may free its handler once release has returned; reports still
    // queued on either thread until the deletion stops them must not reach it. A result
    // being reported on "decompress_thread" may wait for the engine thread, so the
    // release ends there, once that report is over.
    eventHandler_.replace(nullptr);
    // This must come before the deletion is queued. An engine being made inside onDecompressResult
    // may be waiting for this one to leave the singleton, and afterPending runs its callback only
    // once that report is over. The other way round, the two would wait for each other.
    engineLeavesSingleton(this);
    decompressor_.afterPending([this, done] {
        destroyRtcEngine(this, false);
        // Runs after the engine has been destroyed, so it must not lead back to any member. It
        // finishes the completion on which the callers of a waiting release are blocked.
        done();
    });
}

// The handler is kept in two places, the engine's slot and the channels that exist, and both are
// changed before this returns, because invoke blocks. A result still being reported to the old
// handler is waited for as well, unless the caller is on the engine or the decompress thread.
bool OrvoEngineImpl::registerEventHandler(IOrvoEngineEventHandler* handler) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::registerEventHandler";
    // From inside onDecompressResult the slot is set on that thread: the engine thread would
    // wait for that very call to end, which waits for the engine thread.
    const bool fromDecompressResult = decompressor_.isCurrent();
    if (fromDecompressResult)
        eventHandler_.set(handler);
    // The channels that exist report to the new handler, not to one the application may free.
    invoke([this, handler, fromDecompressResult] {
        if (!fromDecompressResult)
            eventHandler_.replace(handler);
        channels_.setEngineHandlers(handler);
    });
    waitForDecompressResult();
    return true;
}

// A result still being reported to the replaced handler on "decompress_thread" may itself wait
// for the engine thread: waited for on the caller's thread, never on the engine thread.
void OrvoEngineImpl::waitForDecompressResult() {
    // Either of these two threads would be waiting for itself: the decompress thread is the one
    // running the report, and the report may in turn be waiting for the engine thread.
    if (!IsCurrent() && !decompressor_.isCurrent())
        eventHandler_.waitIdle();
}

// The counterpart of registering, with null in both places. On the decompress thread the order
// differs: the channels are cleared first and the slot only after the invoke has returned.
bool OrvoEngineImpl::unregisterEventHandler() {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::unregisterEventHandler";
    const bool fromDecompressResult = decompressor_.isCurrent();  // as in registerEventHandler
    invoke([this, fromDecompressResult] {
        if (!fromDecompressResult)
            eventHandler_.replace(nullptr);
        channels_.setEngineHandlers(nullptr);
    });
    if (fromDecompressResult)
        eventHandler_.set(nullptr);
    waitForDecompressResult();
    return true;
}

int OrvoEngineImpl::reservedOperation() {
    return kOrvoOk;
}

// Answers the same for any value, before initialize too, and raises no onError. The next two
// methods do likewise.
int OrvoEngineImpl::notSupportedA(int /*value*/) {
    return kOrvoErrNotSupported;
}

int OrvoEngineImpl::notSupportedB(int /*value*/) {
    return kOrvoErrNotSupported;
}

int OrvoEngineImpl::notSupportedC(int /*value*/) {
    return kOrvoErrNotSupported;
}

// Logs on the calling thread but reports on the engine thread. Because the report is posted, this
// may be called with the channel lock held, as makeChannel does: the application's handler does
// not run inside that call, under the lock. The message is copied into the posted body.
void OrvoEngineImpl::onError(int code, const std::string& message) {
    logError(code, message);
    post([this, code, message] { onError_i(code, message); });
}

// Kept apart from onError so that initialize can log an error that must not be posted to whatever
// handler is registered by then.
void OrvoEngineImpl::logError(int code, const std::string& message) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::onError: err=" << code
                               << " error=" << message;
}

// The error goes to the handler found in the slot when this runs, which may be a different one
// from the handler registered when the error arose. With an empty slot it goes nowhere.
void OrvoEngineImpl::onError_i(int code, const std::string& message) {
    assert(IsCurrent());
    eventHandler_.call([&](IOrvoEngineEventHandler* handler) {
        handler->onError(code, message.c_str());
    });
}

// Both texts are copied before posting, because the caller's pointers need not last until the
// engine thread gets to the body. Null becomes an empty text. The channel is looked up later, on
// the engine thread, so one removed in the meantime is simply not found.
void OrvoEngineImpl::onError(const char* channelId, int code, const char* message) {
    std::string channel = channelId ? channelId : "";
    std::string text = message ? message : "";
    post([this, channel = std::move(channel), code, text = std::move(text)] {
        onError_i(channel, code, text);
    });
}

// The id is read now and not in the posted body. If the default channel is left and another is
// joined before the body runs, the error still goes to the channel it arose in, or to none.
void OrvoEngineImpl::onDefaultChannelError(int code, const char* message) {
    std::string channel = channels_.defaultChannelId();
    std::string text = message ? message : "";
    post([this, channel = std::move(channel), code, text = std::move(text)] {
        onError_i(channel, code, text);
    });
}

// Reports through the channel and not through the engine's slot. The reference that the lookup
// returns is adopted, so it is given back at the end of this method and the channel stays alive
// while it reports.
void OrvoEngineImpl::onError_i(const std::string& channelId, int code,
                               const std::string& message) {
    assert(IsCurrent());
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::onError: err=" << code
                               << " error=" << message;
    // A report for a channel that is gone (or never was) reaches nobody.
    RefPtr<OrvoChannelImpl> channel = RefPtr<OrvoChannelImpl>::adopt(channels_.getChannelById(channelId));
    if (channel)
        channel->onError(code, message);
}

// ---- Channels. ----

IOrvoChannel* OrvoEngineImpl::createChannel(const char* channelId) {
    // The second argument marks the channel as held by the application. leaveChannel_i then makes
    // it leave but does not release it.
    return makeChannel(channelId, true);
}

// The common path of createChannel and both joins. Each refusal in here posts an error and returns
// null. The first checks run without the lock, to turn away the plain cases early; the checks that
// decide against a release running at the same time come after the lock is taken.
IOrvoChannel* OrvoEngineImpl::makeChannel(const char* channelId, bool forApplication) {
    if (!initialized_) {
        onError(kOrvoErrNotInitialized, kNotInitializedForChannelMessage);
        return nullptr;
    }
    if (isNetworkTesting()) {
        onError(kOrvoErrAlreadyExists, kNetworkTestingMessage);
        return nullptr;
    }
    const std::string id = channelId ? channelId : "";
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::createChannel channelId=" << id;
    if (!isValidChannelId(id)) {
        ORVO_LOG_LINE(kSdkLogError) << "[invoke] OrvoEngineImpl::createChannel channelId:" << id
                                    << " message:" << kChannelIdTooLongMessage;
        onError(kOrvoErrInvalidArgument, kChannelIdTooLongMessage);
        return nullptr;
    }
    // Held to the end of the method, so the second flag check, the creation and the mark for the
    // application are one step as far as a release is concerned.
    CritScope lock(channels_.lock());
    // Again under the lock the release clears it with: a channel made once the channels
    // are destroyed would keep the media engine and transfer client after they are gone.
    if (!initialized_) {
        onError(kOrvoErrNotInitialized, kNotInitializedForChannelMessage);
        return nullptr;
    }
    ChannelContext context = channelContext();
    // channelContext leaves this field unset, so it is filled in here.
    context.bundleId = settings_.bundleId();
    // The release cannot take the media engine meanwhile: it clears the initialised flag
    // under this lock first.
    IMediaEngine* media = mediaEngine_.current();
    // A missing media engine counts as having multi-stream off. The current setting is passed
    // along because enableMultiStream tells only the default channel that exists when it is
    // called; channels made later learn it here.
    OrvoChannelImpl* channel =
        channels_.createChannelLocked(id, context, this, media && media->isMultiStreamEnabled());
    // Marked before the lock is given up, so no thread that takes the lock can find the channel
    // unmarked and release it under the application.
    if (forApplication)
        channels_.holdForApplication(channel);
    return channel;
}

// Gathers what a channel needs from the engine. The app id, host, profile, role and client info
// are taken as they stand at this moment. The media hold, the handler slot and the worker thread
// are pointers into the engine, so what they lead to changes with the engine and is gone once the
// engine is; release therefore lets the channels finish first.
ChannelContext OrvoEngineImpl::channelContext() {
    ChannelContext context;
    context.appId = setup_.appId();
    context.mediaHold = &mediaEngine_;
    context.transferClient = transferClient_;
    context.workerThread = this;
    context.asyncInvoker = asyncInvoker_;
    context.eventHandler = &eventHandler_;
    // One UDP client serves a channel both for API requests and for signalling.
    context.apiTransport = udpClientMgr_;
    context.signalTransport = udpClientMgr_;
    context.apiHost = setup_.apiHost();
    context.versionBanner = versionBanner_;
    context.channelProfile = settings_.channelProfile();
    context.clientRole = settings_.clientRole();
    context.clientInfo = settings_.clientInfo();
    return context;
}

// Goes to the channels alone. The setup_ values that channelContext reads are not changed here.
void OrvoEngineImpl::setChannelReportEndpoints(const std::string& logUrlBase,
                                               const std::string& apiHost) {
    channels_.setReportEndpoints(logUrlBase, apiHost);
}

bool OrvoEngineImpl::isNetworkTesting() {
    return networkTests_.isNetworkTesting();
}

// Copies the arguments, runs joinChannel_i on the engine thread and waits for its answer. A null
// or empty channel id fails at once, with no onError. Null options mean the defaults.
int OrvoEngineImpl::joinChannel(const char* token, const char* channelId, const char* info,
                                const char* uid, const JoinChannelOptions* options) {
    const std::string id = channelId ? channelId : "";
    if (id.empty())
        return kOrvoFailed;
    const JoinChannelOptions flags = options ? *options : JoinChannelOptions{};
    // The strings are owned copies because the join may run long after this frame's pointers have
    // gone. Missing info is replaced by an empty JSON object: both null and "" become "{}", while
    // a text such as {"a":1} is kept. A null token or uid becomes an empty string.
    auto body = [this, token = std::string(token ? token : ""), id,
                 info = std::string(info && *info ? info : "{}"),
                 uid = std::string(uid ? uid : ""), flags](std::function<void(int)> answer) {
        joinChannel_i(token, id, info, uid, flags, std::move(answer));
    };
    // Not a blocking Invoke: behind a default channel's leave the join runs after its tail.
    if (IsCurrent()) {
        // On the engine thread waiting would block the very leave that the join may have to wait
        // for. If the join has to queue behind that leave, kOrvoOk is returned for now and the
        // real answer comes too late for this caller. The result is shared because that late
        // answer still writes to it after this method has returned.
        auto result = std::make_shared<int>(kOrvoOk);
        body([result](int answer) { *result = answer; });
        return *result;
    }
    // A body that a stopped engine thread dropped must not read as a success.
    TaskCompletion<std::optional<int>> completion;
    // The finisher travels with the answer callback, also through a pause in joinChannel_i, so the
    // caller stays blocked until the join has been decided and not just until the posted body has
    // returned.
    post([body, done = completion.finisher()] { body([done](int answer) { done.finish(answer); }); });
    return completion.wait().value_or(kOrvoFailed);
}

// Each path either calls answer once or hands it to a later run of this method; a path that did
// neither would leave the caller of joinChannel waiting. The order is: engine open, place free,
// place claimed, channel made, channel joined.
void OrvoEngineImpl::joinChannel_i(const std::string& token, const std::string& channelId,
                                   const std::string& info, const std::string& uid,
                                   const JoinChannelOptions& options,
                                   std::function<void(int)> answer) {
    assert(IsCurrent());
    if (!initialized_) {
        onError(kOrvoErrNotInitialized, kNotInitializedForJoinMessage);
        answer(kOrvoErrNotInitialized);
        return;
    }
    if (RefPtr<OrvoChannelImpl> existing = channels_.defaultChannel()) {
        // A default channel in its leave's pause is gone once its tail ran: wait for that.
        if (existing->leavePausing()) {
            // The retry starts from the top, so a release or another join that came in during the
            // pause is noticed by the checks above. The arguments are captured by value because
            // the references given to this run do not last that long.
            existing->whenIdle([this, token, channelId, info, uid, options, answer] {
                joinChannel_i(token, channelId, info, uid, options, answer);
            });
            return;
        }
        answer(kOrvoErrAlreadyExists);
        return;
    }
    // A join or network test started meanwhile from another thread may have taken the place.
    if (!channels_.claimDefaultChannelId(channelId)) {
        answer(kOrvoErrAlreadyExists);
        return;
    }
    // The claim taken above reserves the id while the channel is being made. It is ended on the
    // next line whether or not a channel came of it; left standing, it would keep later joins out.
    IOrvoChannel* channel = makeChannel(channelId.c_str(), false);
    channels_.endDefaultClaim();
    if (!channel) {
        // makeChannel has already posted the reason to onError, and the return value of the join
        // does not carry it. joinChannelEx answers in the same way.
        answer(kOrvoOk);
        return;
    }
    if (IMediaEngine* media = mediaEngine_.current())
        media->start();
    channel->joinChannel(token.c_str(), info.c_str(), uid.c_str(), &options);
    answer(kOrvoOk);
}

// Runs on the caller's thread, in contrast to joinChannel, and does not wait for an earlier
// default channel to finish leaving: when the place cannot be claimed, it answers
// kOrvoErrAlreadyExists at once. The token, info and uid are passed on as given, with no defaults
// put in for null.
int OrvoEngineImpl::joinChannelEx(const char* token, const char* channelId, const char* info,
                                  const char* uid, bool cdnLivePusher, bool localRecorder,
                                  bool cloudMediaSource) {
    if (!initialized_) {
        onError(kOrvoErrNotInitialized, kNotInitializedForJoinMessage);
        return kOrvoErrNotInitialized;
    }
    const std::string id = channelId ? channelId : "";
    // Also a join or network test another thread is making the default channel for refuses it.
    if (!channels_.claimDefaultChannelId(id))
        return kOrvoErrAlreadyExists;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::joinChannelEx channelId" << id
                               << " uid=" << (uid ? uid : "");
    IOrvoChannel* channel = makeChannel(id.c_str(), false);
    channels_.endDefaultClaim();
    if (channel)
        static_cast<OrvoChannelImpl*>(channel)->joinChannelEx(token, info, uid, cdnLivePusher,
                                                              localRecorder, cloudMediaSource);
    return kOrvoOk;
}

// The result says only that the leave has been queued. If the engine turns out not to be
// initialized, that is reported later through onError.
int OrvoEngineImpl::leaveChannel() {
    post([this] { leaveChannel_i(); });
    return kOrvoOk;
}

// Leaves the default channel and, unless the application holds it, gives up the engine's
// reference. With no default channel nothing happens, so a repeated leave does no harm. The id is
// cleared only when the channel is idle, which is why joinChannel_i can still find a channel in
// its pause and queue behind it.
void OrvoEngineImpl::leaveChannel_i() {
    assert(IsCurrent());
    if (!initialized_) {
        // A leave that a release overtook is no mistake of the caller: the release leaves.
        if (!releaseStarted_.load())
            onError(kOrvoErrNotInitialized, "");
        return;
    }
    // The lookup's reference is held until the release has run: a handler that leaves again
    // from its leave callback has released the channel by the time the leave returns.
    const RefPtr<OrvoChannelImpl> channel = channels_.defaultChannel();
    if (!channel)
        return;
    channel->leaveChannel();
    // A channel the application was handed by createChannel is ended by the application's
    // release: ended here, it would be freed under the application's pointer.
    if (!channels_.heldByApplication(channel.get()))
        channel->release();
    // The default channel is gone only once its leave's tail and its release ran.
    channel->whenIdle([this] { channels_.clearDefaultChannelId(); });
}

// The hold counts this call as one inside the media engine, and the release does not destroy the
// media engine until the last such call has left. Without a default channel the state is simply
// disconnected, and no error is raised.
int OrvoEngineImpl::getConnectionState() {
    const ApplicationCallHold call(mediaEngine_, channels_);
    OrvoChannelImpl* channel = call.channel();
    return channel ? channel->getConnectionState() : kConnectionStateDisconnected;
}

void OrvoEngineImpl::enableMultiStream(bool enabled) {
    if (!initialized_) {
        onError(kOrvoErrNotInitialized, "");
        return;
    }
    // The setting goes to two places: the media engine, where makeChannel reads it for channels
    // made later, and the default channel that exists now. Either may be absent and is then
    // skipped. The hold spans both steps.
    const ApplicationCallHold call(mediaEngine_, channels_);
    if (const MediaEngineHold::Use media{mediaEngine_})
        media->enableMultiStream(enabled);
    if (OrvoChannelImpl* channel = call.channel())
        channel->enableMultiStream(enabled);
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::enableMultiStream enabled="
                               << (enabled ? 1 : 0);
}

void OrvoEngineImpl::removeChannel(const std::string& channelId, const IOrvoChannel* channel) {
    channels_.eraseChannel(channelId, channel);
}

void OrvoEngineImpl::setEvictedChannelAside(const std::string& channelId,
                                            const IOrvoChannel* channel) {
    channels_.setAside(channelId, channel);
}

// Goes through leaveChannel and is therefore posted: the channel is not ended inside the call that
// asks for it.
void OrvoEngineImpl::leaveDefaultChannel() {
    leaveChannel();
}

void OrvoEngineImpl::applyDeviceRelatedConfig(const std::string& /*channelId*/,
                                              const std::string& /*type*/,
                                              const std::string& /*value*/) {
    // No entry, "jniaudio" or any other, changes anything on this platform.
}

// The list is taken by value because names holds pointers into its strings, which have to last
// until the media engine's call returns. Two configs give two pointers and a count of 2; an empty
// list is passed as null with a count of 0. Without a media engine the configs are dropped, not
// kept for later.
void OrvoEngineImpl::applyDevConfigs(std::vector<std::string> configs) {
    IMediaEngine* media = mediaEngine_.current();
    if (!media)
        return;
    std::vector<const char*> names;
    for (const std::string& config : configs)
        names.push_back(config.c_str());
    media->applyDevConfigs(names.empty() ? nullptr : names.data(), static_cast<int>(names.size()));
}

// ---- Engine-wide settings. ----

int OrvoEngineImpl::setChannelProfile(int profile) {
    // channelContext reads the profile and the role from settings_ again for each channel it
    // prepares.
    return settings_.setChannelProfile(profile);
}

int OrvoEngineImpl::setClientRole(int role) {
    return settings_.setClientRole(role);
}

int OrvoEngineImpl::getValidWindowList(WindowInfo** list, int* count, int flag) {
    return settings_.getValidWindowList(list, count, flag);
}

int OrvoEngineImpl::destroyValidWindowList(WindowInfo* list) {
    return settings_.destroyValidWindowList(list);
}

// The bundle id in settings_ is read at two moments: once by initialize, for the media engine's
// paths, and again by makeChannel for each new channel.
void OrvoEngineImpl::setDeviceInfo(const char* sdkType, const char* sdkVersion,
                                   const char* osVersion, const char* deviceManufacturer,
                                   const char* deviceModel, const char* cpuModel,
                                   const char* cpuArchitecture, const char* text8,
                                   const char* text9, const char* bundleId) {
    settings_.setDeviceInfo(sdkType, sdkVersion, osVersion, deviceManufacturer, deviceModel,
                            cpuModel, cpuArchitecture, text8, text9, bundleId);
}

// ---- Zip extraction, network changes and the thread platform's log lines. ----

void OrvoEngineImpl::decompress(const char* zipPath, const char* destDir) {
    // The release of the engine also ends on the decompress thread, after the reports pending
    // there. A handler that stays long in onDecompressResult therefore holds up a waiting release
    // for as long.
    decompressor_.decompress(zipPath, destDir);
}

// Posted: the channel's user id belongs to the engine thread.
void OrvoEngineImpl::onNetworkAlive(bool alive) {
    post([this, alive] { onNetworkAlive_i(alive); });
}

// Does no more than write a log line, and only when there is a default channel. The channel itself
// is not told of the change.
void OrvoEngineImpl::onNetworkAlive_i(bool alive) {
    assert(IsCurrent());
    const RefPtr<OrvoChannelImpl> channel = channels_.defaultChannel();
    if (channel)
        ORVO_LOG_LINE(kSdkLogInfo) << "[callback] network changed, " << (alive ? 1 : 0)
                                   << " cid:" << channel->channelId()
                                   << " uid:" << channel->userIdRef();
}

// The last character of a message is taken to be its line break and cut off: "abc\n" is logged as
// "[engine] abc". An empty message is left out of this, since pop_back would then eat into the
// prefix. A message without a line break would lose its last letter.
void OrvoEngineImpl::OnLogMessage(const std::string& message) {
    std::string line = "[engine] " + message;
    if (!message.empty())
        line.pop_back();  // the platform's line break
    std::lock_guard<std::mutex> lock(gLogMutex);
    getLogMgr()->printLog(kSdkLogDebug, line.c_str(), __FILE__, "OnLogMessage", __LINE__);
}

// ---- MediaEngineEvents. ----

void OrvoEngineImpl::onFirstLocalVideoFrame(int width, int height, const char* sourceId,
                                            bool flag) {
    // The callbacks that follow come from the media engine, whose observer this object has been
    // since initialize. They run on the thread that raised them and are passed on as they are,
    // with no copy and no change of thread. A helper that wants to use a text or buffer after the
    // call has to copy it first.
    mediaEvents_.onFirstLocalVideoFrame(width, height, sourceId, flag);
}
void OrvoEngineImpl::onFirstRemoteVideoFrame(const char* channelId, const char* uid,
                                             const char* text3, const char* mediaTypeName,
                                             const char* streamId, int width, int height) {
    mediaEvents_.onFirstRemoteVideoFrame(channelId, uid, text3, mediaTypeName, streamId, width,
                                         height);
}
void OrvoEngineImpl::onLocalVideoStateChanged(int state, int error, const char* deviceId) {
    mediaEvents_.onLocalVideoStateChanged(state, error, deviceId);
}
void OrvoEngineImpl::onRemoteVideoStateChanged(const char* channelId, const char* uid,
                                               const char* type, const char* connectionId,
                                               int state, int reason) {
    mediaEvents_.onRemoteVideoStateChanged(channelId, uid, type, connectionId, state, reason);
}
void OrvoEngineImpl::onAudioDeviceVolumeChanged(int deviceType, int volume, bool muted) {
    mediaEvents_.onAudioDeviceVolumeChanged(deviceType, volume, muted);
}
void OrvoEngineImpl::onLocalVideoSizeChange(const char* sourceId, int width, int height) {
    mediaEvents_.onLocalVideoSizeChange(sourceId, width, height);
}
void OrvoEngineImpl::onRemoteVideoSizeChange(const char* channelId, const char* uid,
                                             const char* mediaTypeName, const char* connectionId,
                                             int width, int height) {
    mediaEvents_.onRemoteVideoSizeChange(channelId, uid, mediaTypeName, connectionId, width,
                                         height);
}
void OrvoEngineImpl::onFirstLocalAudioFrame() { mediaEvents_.onFirstLocalAudioFrame(); }
void OrvoEngineImpl::onFirstRemoteAudioFrame(const char* channelId, const char* uid) {
    mediaEvents_.onFirstRemoteAudioFrame(channelId, uid);
}
void OrvoEngineImpl::onStreamMessage(const char* channelId, const char* text2, const char* text3,
                                     int value, const char* data, int length) {
    mediaEvents_.onStreamMessage(channelId, text2, text3, value, data, length);
}
void OrvoEngineImpl::onLocalAudioStateChanged(int state, int error) {
    mediaEvents_.onLocalAudioStateChanged(state, error);
}
// The order of the ids differs from the video counterpart: here the connection id comes before the
// uid, while onRemoteVideoStateChanged has the uid first and the connection id after the type. All
// are plain C strings, so the compiler does not notice a swap.
void OrvoEngineImpl::onRemoteAudioStateChanged(const char* channelId, const char* connectionId,
                                               const char* uid, int state, int reason,
                                               int value) {
    mediaEvents_.onRemoteAudioStateChanged(channelId, connectionId, uid, state, reason, value);
}
void OrvoEngineImpl::onNetworkQuality(const char* channelId, const char* id,
                                      const char* connectionId, int quality1, int quality2,
                                      int deliver) {
    mediaEvents_.onNetworkQuality(channelId, id, connectionId, quality1, quality2, deliver);
}
// The device id comes first here, but last in onLocalVideoStateChanged.
void OrvoEngineImpl::onVideoDeviceStateChanged(const char* deviceId, int state) {
    mediaEvents_.onVideoDeviceStateChanged(deviceId, state);
}
void OrvoEngineImpl::onAudioDeviceStateChanged(const char* deviceId, int deviceType,
                                               int state) {
    mediaEvents_.onAudioDeviceStateChanged(deviceId, deviceType, state);
}
void OrvoEngineImpl::onMovieStateChanged(const char* channelId, const char* movie,
                                         const char* text, int state, int reason) {
    mediaEvents_.onMovieStateChanged(channelId, movie, text, state, reason);
}
void OrvoEngineImpl::onMoviePublish(const char* channelId, const char* connectionId,
                                    const char* movieKey, bool publish, const char* streamInfo) {
    mediaEvents_.onMoviePublish(channelId, connectionId, movieKey, publish, streamInfo);
}
void OrvoEngineImpl::onMovieFinish(const char* channelId, const char* movieKey) {
    mediaEvents_.onMovieFinish(channelId, movieKey);
}
void OrvoEngineImpl::onOfferGenerated(const char* channelId, const char* connectionId,
                                      int direction, const char* sdp) {
    mediaEvents_.onOfferGenerated(channelId, connectionId, direction, sdp);
}
void OrvoEngineImpl::onIceCandidate(const char* channelId, const char* connectionId,
                                    int direction, const char* candidate, const char* sdpMid,
                                    int sdpMLineIndex) {
    mediaEvents_.onIceCandidate(channelId, connectionId, direction, candidate, sdpMid,
                                sdpMLineIndex);
}
void OrvoEngineImpl::onIceStatusChanged(const char* channelId, const char* connectionId,
                                        int state) {
    mediaEvents_.onIceStatusChanged(channelId, connectionId, state);
}
void OrvoEngineImpl::onConnectionStatusChanged(const char* channelId, const char* connectionId,
                                               int status) {
    mediaEvents_.onConnectionStatusChanged(channelId, connectionId, status);
}
void OrvoEngineImpl::onMovieProgress(const char* channelId, const char* movie, int value1,
                                     int value2, int value3, int value4) {
    mediaEvents_.onMovieProgress(channelId, movie, value1, value2, value3, value4);
}
void OrvoEngineImpl::onAVFileFromLibraryStatus(const char* channelId, const char* uid,
                                               const char* sourceId, const char* connectionId,
                                               int status) {
    mediaEvents_.onAVFileFromLibraryStatus(channelId, uid, sourceId, connectionId, status);
}
void OrvoEngineImpl::onAudioEffectFinish(const char* channelId, int soundId) {
    mediaEvents_.onAudioEffectFinish(channelId, soundId);
}
void OrvoEngineImpl::OnRenegotiationNeeded(const char* channelId, const char* connectionId) {
    mediaEvents_.onRenegotiationNeeded(channelId, connectionId);
}
void OrvoEngineImpl::OnSharedWindowClosed(const char* channelId, WindowId windowId) {
    mediaEvents_.onSharedWindowClosed(channelId, windowId);
}
void OrvoEngineImpl::onMicRecordingFile(const char* text1, const char* text2, int value1,
                                        int value2) {
    mediaEvents_.onMicRecordingFile(text1, text2, value1, value2);
}
// A request and not a report: it takes the same path as the application's own publish, on the
// calling thread, and the result goes back to whoever asked. The same holds for the next method
// and unPublish.
int OrvoEngineImpl::onPublishRequest(const char* sourceId) {
    return publish(sourceId);
}
int OrvoEngineImpl::onUnpublishRequest(const char* sourceId) {
    return unPublish(sourceId);
}

// ---- LocalVideoControls. ----

int OrvoEngineImpl::getDeviceManager(int type, void** manager) {
    // None of the methods from here to the end tests initialized_ or changes the thread itself.
    // Whatever checks and waiting a call needs are up to the helper it goes to.
    return localVideo_.getDeviceManager(type, manager);
}
int OrvoEngineImpl::enableVideo() { return localVideo_.enableVideo(); }
int OrvoEngineImpl::disableVideo() { return localVideo_.disableVideo(); }
int OrvoEngineImpl::enableLocalVideo(bool enabled, const char* sourceId) {
    return localVideo_.enableLocalVideo(enabled, sourceId);
}
int OrvoEngineImpl::muteLocalVideoStream(bool mute, const char* sourceId) {
    return localVideo_.muteLocalVideoStream(mute, sourceId);
}
int OrvoEngineImpl::setCameraFlipMode(bool horizontalFlip, bool verticalFlip, const char* sourceId) {
    return localVideo_.setCameraFlipMode(horizontalFlip, verticalFlip, sourceId);
}
int OrvoEngineImpl::correctCameraKeystoning(float fromX, float fromY, float toX, float toY, const char* sourceId) {
    return localVideo_.correctCameraKeystoning(fromX, fromY, toX, toY, sourceId);
}
int OrvoEngineImpl::resetCameraKeystoning(const char* sourceId) {
    return localVideo_.resetCameraKeystoning(sourceId);
}
int OrvoEngineImpl::setBeautyEffectOptions(bool enabled, const BeautyOptions* options, const char* sourceId) {
    return localVideo_.setBeautyEffectOptions(enabled, options, sourceId);
}
int OrvoEngineImpl::setVideoEffectOptions(bool enabled, const VideoEffectOptions* options, const char* sourceId) {
    return localVideo_.setVideoEffectOptions(enabled, options, sourceId);
}
int OrvoEngineImpl::setVideoEncoderConfiguration(const VideoEncoderConfiguration* config, const char* sourceId) {
    return localVideo_.setVideoEncoderConfiguration(config, sourceId);
}

// ---- VideoViews. ----

int OrvoEngineImpl::setupLocalVideo(const VideoCanvas* canvas) {
    return videoViews_.setupLocalVideo(canvas);
}
int OrvoEngineImpl::startPreview(const char* sourceId) {
    return videoViews_.startPreview(sourceId);
}
int OrvoEngineImpl::stopPreview(const char* sourceId) { return videoViews_.stopPreview(sourceId); }
// Chooses the remote video by stream id, while the next method does so by user id. Both are plain
// C strings, so mixing them up still compiles.
int OrvoEngineImpl::setupRemoteVideo(const char* streamId, view_t view) {
    return videoViews_.setupRemoteVideo(streamId, view);
}
int OrvoEngineImpl::setupRemoteVideoWithUserID(const char* userId, view_t view) {
    return videoViews_.setupRemoteVideoWithUserID(userId, view);
}
int OrvoEngineImpl::setLocalRenderMode(int renderMode, int mirrorMode) {
    return videoViews_.setLocalRenderMode(renderMode, mirrorMode);
}
int OrvoEngineImpl::setRemoteRenderMode(const char* target, int renderMode, int mirrorMode) {
    return videoViews_.setRemoteRenderMode(target, renderMode, mirrorMode);
}
int OrvoEngineImpl::enableDualStreamMode(bool enabled) {
    return videoViews_.enableDualStreamMode(enabled);
}
int OrvoEngineImpl::setRemoteVideoStreamType(const char* uid, int streamType) {
    return videoViews_.setRemoteVideoStreamType(uid, streamType);
}
int OrvoEngineImpl::setRemoteDefaultVideoStreamType(int streamType) {
    return videoViews_.setRemoteDefaultVideoStreamType(streamType);
}
int OrvoEngineImpl::setChannelOptionA(int value) { return videoViews_.setChannelOptionA(value); }
int OrvoEngineImpl::setChannelOptionB(int value) { return videoViews_.setChannelOptionB(value); }

// ---- AudioControls. ----

int OrvoEngineImpl::enableAudio() { return audio_.enableAudio(); }
int OrvoEngineImpl::disableAudio() { return audio_.disableAudio(); }
int OrvoEngineImpl::enableLocalAudio(bool enabled) { return audio_.enableLocalAudio(enabled); }
int OrvoEngineImpl::muteLocalAudioStream(bool mute) { return audio_.muteLocalAudioStream(mute); }
bool OrvoEngineImpl::isLocalAudioMuted() { return audio_.isLocalAudioMuted(); }
int OrvoEngineImpl::muteAllRemoteAudioStreams(bool mute) {
    return audio_.muteAllRemoteAudioStreams(mute);
}
int OrvoEngineImpl::muteRemoteAudioStream(const char* uid, bool mute) {
    return audio_.muteRemoteAudioStream(uid, mute);
}
// The mutes for remote video go to audio_, next to those for remote audio, and not to videoViews_.
// A change to how remote video is muted has to be made there.
int OrvoEngineImpl::muteAllRemoteVideoStreams(bool mute) {
    return audio_.muteAllRemoteVideoStreams(mute);
}
int OrvoEngineImpl::muteRemoteVideoStream(const char* uid, bool mute) {
    return audio_.muteRemoteVideoStream(uid, mute);
}
// Names a single stream, where muteRemoteVideoStream above names a user.
int OrvoEngineImpl::muteRemoteVideoByStream(const char* streamId, bool mute) {
    return audio_.muteRemoteVideoByStream(streamId, mute);
}
void OrvoEngineImpl::enablePPAPI(bool enabled) { audio_.enablePPAPI(enabled); }
int OrvoEngineImpl::adjustRecordingSignalVolume(int volume) {
    return audio_.adjustRecordingSignalVolume(volume);
}
int OrvoEngineImpl::adjustPlaybackSignalVolume(int volume) {
    return audio_.adjustPlaybackSignalVolume(volume);
}
int OrvoEngineImpl::adjustUserPlaybackSignalVolume(const char* uid, int volume) {
    return audio_.adjustUserPlaybackSignalVolume(uid, volume);
}
// release has audio_ delete its faders right after initialized_ is cleared, before the channels
// leave.
int OrvoEngineImpl::setPlaybackFaderGain(float gain) { return audio_.setPlaybackFaderGain(gain); }

// ---- DefaultChannelForwarders. ----

int OrvoEngineImpl::startPlayMovie(const char* mediafile, bool localOnly, bool loop, bool movieFlag, const char* extraInfo) {
    // No handle is returned for a movie: the calls below that stop, pause, resume or seek one name
    // it by the mediafile text again.
    return forwarders_.startPlayMovie(mediafile, localOnly, loop, movieFlag, extraInfo);
}
int OrvoEngineImpl::stopPlayMovie(const char* mediafile) {
    return forwarders_.stopPlayMovie(mediafile);
}
int OrvoEngineImpl::pausePlayMovie(const char* mediafile) {
    return forwarders_.pausePlayMovie(mediafile);
}
int OrvoEngineImpl::getMovieInfo(const char* mediafile, int value1, int value2) {
    return forwarders_.getMovieInfo(mediafile, value1, value2);
}
int OrvoEngineImpl::resumePlayMovie(const char* mediafile) {
    return forwarders_.resumePlayMovie(mediafile);
}
int64_t OrvoEngineImpl::getMovieDuration(const char* mediafile) {
    return forwarders_.getMovieDuration(mediafile);
}
int64_t OrvoEngineImpl::getMovieCurrentPosition(const char* mediafile) {
    return forwarders_.getMovieCurrentPosition(mediafile);
}
int OrvoEngineImpl::setMoviePosition(const char* mediafile, int64_t position) {
    return forwarders_.setMoviePosition(mediafile, position);
}
int OrvoEngineImpl::setupLocalMovie(const char* mediafile, view_t view) {
    return forwarders_.setupLocalMovie(mediafile, view);
}
int OrvoEngineImpl::adjustMoviePlayoutVolume(const char* mediafile, int volume) {
    return forwarders_.adjustMoviePlayoutVolume(mediafile, volume);
}
int OrvoEngineImpl::startScreenCaptureByDisplayId(uint32_t displayId, const ScreenCaptureParameters* parameters) {
    return forwarders_.startScreenCaptureByDisplayId(displayId, parameters);
}
int OrvoEngineImpl::startScreenCaptureByWindowId(WindowId windowId, const ScreenCaptureParameters* parameters) {
    return forwarders_.startScreenCaptureByWindowId(windowId, parameters);
}
void OrvoEngineImpl::addExtWindowID(WindowId windowId) { forwarders_.addExtWindowID(windowId); }
void OrvoEngineImpl::removeExtWindowID(WindowId windowId) {
    forwarders_.removeExtWindowID(windowId);
}
// Takes no id, so this single call serves captures started by display and by window alike.
int OrvoEngineImpl::stopScreenCapture() { return forwarders_.stopScreenCapture(); }
int OrvoEngineImpl::renewToken(const char* token) { return forwarders_.renewToken(token); }
// Subscribing goes by connection id, while publish and unPublish take a source id.
int OrvoEngineImpl::subscribe(const char* connectionId) {
    return forwarders_.subscribe(connectionId);
}
int OrvoEngineImpl::unsubscribe(const char* connectionId) {
    return forwarders_.unsubscribe(connectionId);
}
// Has two callers: the application, and the media engine through onPublishRequest. A change here
// affects both.
int OrvoEngineImpl::publish(const char* sourceId) { return forwarders_.publish(sourceId); }
int OrvoEngineImpl::unPublish(const char* sourceId) { return forwarders_.unPublish(sourceId); }
int OrvoEngineImpl::setPublishStreamInfo(const char* info, const char* sourceId) {
    return forwarders_.setPublishStreamInfo(info, sourceId);
}
void OrvoEngineImpl::addClientLog(int level, const char* message, const char* file, int line) {
    forwarders_.addClientLog(level, message, file, line);
}

// ---- RoomServiceForwarders. ----

int OrvoEngineImpl::playAVFileFromLibrary(const char* url, const char* streamInfo) {
    return roomServices_.playAVFileFromLibrary(url, streamInfo);
}
int OrvoEngineImpl::unplayAVFileFromLibrary(const char* url) {
    return roomServices_.unplayAVFileFromLibrary(url);
}
// The position is unsigned here but signed in setMoviePosition. A negative value converted on the
// way in becomes huge: -1 arrives as 18446744073709551615.
void OrvoEngineImpl::seekAVFileFromLibrary(const char* url, uint64_t position) {
    roomServices_.seekAVFileFromLibrary(url, position);
}
// One call covers both directions through its flag, whereas movies have separate methods for
// pausing and resuming.
void OrvoEngineImpl::pauseAVFileFromLibrary(const char* url, bool pause) {
    roomServices_.pauseAVFileFromLibrary(url, pause);
}
int OrvoEngineImpl::startServerRecord(int recordType, int convert, int layout) {
    return roomServices_.startServerRecord(recordType, convert, layout);
}
int OrvoEngineImpl::stopServerRecord() { return roomServices_.stopServerRecord(); }
int OrvoEngineImpl::pauseServerRecord() { return roomServices_.pauseServerRecord(); }
int OrvoEngineImpl::resumeServerRecord() { return roomServices_.resumeServerRecord(); }
int OrvoEngineImpl::joinOtherChannel(const char* channelId, const char* optionsJson) {
    return roomServices_.joinOtherChannel(channelId, optionsJson);
}
int OrvoEngineImpl::leaveOtherChannel(const char* optionsJson) {
    return roomServices_.leaveOtherChannel(optionsJson);
}
int OrvoEngineImpl::setAVFileFromLibraryToID(const char* url, const char* toID, const char* userId) {
    return roomServices_.setAVFileFromLibraryToID(url, toID, userId);
}
int OrvoEngineImpl::setPublishToID(const char* sourceId, const char* toID) {
    return roomServices_.setPublishToID(sourceId, toID);
}
// Both JSON texts have the same type and are not parsed here, so only their order tells them
// apart.
int OrvoEngineImpl::sendSassMsg2Server(const char* firstJson, const char* secondJson) {
    return roomServices_.sendSassMsg2Server(firstJson, secondJson);
}
int OrvoEngineImpl::publishWithToID(const char* sourceId, const char* toID) {
    return roomServices_.publishWithToID(sourceId, toID);
}
int OrvoEngineImpl::addPublishStreamUrl(const char* url) {
    return roomServices_.addPublishStreamUrl(url);
}
int OrvoEngineImpl::removePublishStreamUrl(const char* url) {
    return roomServices_.removePublishStreamUrl(url);
}
// These settings can come as a structure or, through the next method, as JSON text. The two forms
// go to separate methods of the helper, so a new field has to be considered in both. The same goes
// for the media relay below, which has a single stop for both ways of starting.
int OrvoEngineImpl::setLiveTranscoding(const LiveTranscoding* settings) {
    return roomServices_.setLiveTranscoding(settings);
}
int OrvoEngineImpl::setLiveTranscodingJson(const char* json) {
    return roomServices_.setLiveTranscodingJson(json);
}
int OrvoEngineImpl::startChannelMediaRelay(const ChannelMediaRelayConfiguration* config) {
    return roomServices_.startChannelMediaRelay(config);
}
int OrvoEngineImpl::updateChannelMediaRelay(const ChannelMediaRelayConfiguration* config) {
    return roomServices_.updateChannelMediaRelay(config);
}
int OrvoEngineImpl::startChannelMediaRelayJson(const char* json) {
    return roomServices_.startChannelMediaRelayJson(json);
}
int OrvoEngineImpl::updateChannelMediaRelayJson(const char* json) {
    return roomServices_.updateChannelMediaRelayJson(json);
}
int OrvoEngineImpl::stopChannelMediaRelay() { return roomServices_.stopChannelMediaRelay(); }
int OrvoEngineImpl::startSpeakerCaptureWhileSharing() {
    return roomServices_.startSpeakerCaptureWhileSharing();
}
int OrvoEngineImpl::stopSpeakerCaptureWhileSharing() {
    return roomServices_.stopSpeakerCaptureWhileSharing();
}

// ---- ExternalSources. ----

int OrvoEngineImpl::addExternalVideoSource(const char* sourceId) {
    return externalSources_.addExternalVideoSource(sourceId);
}
int OrvoEngineImpl::deleteExternalVideoSource(const char* sourceId) {
    return externalSources_.deleteExternalVideoSource(sourceId);
}
// The frame is passed on by pointer without a copy at this level, so it has to stay valid at least
// until the call returns.
int OrvoEngineImpl::pushFrame(const char* sourceId, VideoFrame* frame, int value1, int value2) {
    return externalSources_.pushFrame(sourceId, frame, value1, value2);
}
int OrvoEngineImpl::setExternalAudioSource(int sampleRate, int channels) {
    return externalSources_.setExternalAudioSource(sampleRate, channels);
}
int OrvoEngineImpl::setExternalAudioSink(int sampleRate, int channels) {
    return externalSources_.setExternalAudioSink(sampleRate, channels);
}
// Both pointers are untyped, so the compiler accepts them in either order and with any content.
// The samples come first and the format second, as in pullAudioFrame.
int OrvoEngineImpl::pushAudioFrame(void* samples, void* format, int value) {
    return externalSources_.pushAudioFrame(samples, format, value);
}
int OrvoEngineImpl::pullAudioFrame(void* samples, void* format) {
    return externalSources_.pullAudioFrame(samples, format);
}
// Three ints in a row: sample rate, channels, samples per call. The playback variant below keeps
// the same order.
int OrvoEngineImpl::setRecordingAudioFrameParameters(int sampleRate, int channels, int samplesPerCall) {
    return externalSources_.setRecordingAudioFrameParameters(sampleRate, channels, samplesPerCall);
}
int OrvoEngineImpl::setPlaybackAudioFrameParameters(int sampleRate, int channels, int samplesPerCall) {
    return externalSources_.setPlaybackAudioFrameParameters(sampleRate, channels, samplesPerCall);
}

// ---- NetworkTests. ----

int OrvoEngineImpl::startEchoTest(int intervalInSeconds) {
    // While a test is running, makeChannel refuses new channels, because it asks isNetworkTesting.
    // A test also competes with joins for the place of the default channel, so it has to be
    // stopped before the application can join.
    return networkTests_.startEchoTest(intervalInSeconds);
}
int OrvoEngineImpl::stopEchoTest() { return networkTests_.stopEchoTest(); }
int OrvoEngineImpl::startLastmileProbeTest(const LastmileProbeConfig* config) {
    return networkTests_.startLastmileProbeTest(config);
}
int OrvoEngineImpl::stopLastmileProbeTest() { return networkTests_.stopLastmileProbeTest(); }

// ---- AudioEffects. ----

int OrvoEngineImpl::getEffectsVolume() { return audioEffects_.getEffectsVolume(); }
int OrvoEngineImpl::setEffectsVolume(int volume) { return audioEffects_.setEffectsVolume(volume); }
int OrvoEngineImpl::setVolumeOfEffect(int soundId, int volume) {
    return audioEffects_.setVolumeOfEffect(soundId, volume);
}
// All eleven arguments are passed by position. The pitch and pan are doubles and the gain is an
// int, so a swapped pan and gain would still compile, and a pan of 0.5 would arrive as a gain of
// 0.
int OrvoEngineImpl::playEffect(int soundId, const char* filePath, int loopCount, double pitch, double pan, int gain, bool publish, int value1, int value2, int value3, int value4) {
    return audioEffects_.playEffect(soundId, filePath, loopCount, pitch, pan, gain, publish, value1, value2, value3, value4);
}
int OrvoEngineImpl::stopEffect(int soundId) { return audioEffects_.stopEffect(soundId); }
int OrvoEngineImpl::stopAllEffects() { return audioEffects_.stopAllEffects(); }
int OrvoEngineImpl::preloadEffect(int soundId, const char* filePath) {
    return audioEffects_.preloadEffect(soundId, filePath);
}
int OrvoEngineImpl::unloadEffect(int soundId) { return audioEffects_.unloadEffect(soundId); }
int OrvoEngineImpl::pauseEffect(int soundId) { return audioEffects_.pauseEffect(soundId); }
int OrvoEngineImpl::pauseAllEffects() { return audioEffects_.pauseAllEffects(); }
int OrvoEngineImpl::resumeEffect(int soundId) { return audioEffects_.resumeEffect(soundId); }
int OrvoEngineImpl::resumeAllEffects() { return audioEffects_.resumeAllEffects(); }
int OrvoEngineImpl::setAudioQuality(int quality) { return audioEffects_.setAudioQuality(quality); }
int OrvoEngineImpl::setLocalVoicePitch(double pitch) {
    return audioEffects_.setLocalVoicePitch(pitch);
}
int OrvoEngineImpl::setLocalVoiceEqualization(int bandFrequency, int gain) {
    return audioEffects_.setLocalVoiceEqualization(bandFrequency, gain);
}
int OrvoEngineImpl::setLocalVoiceReverb(int reverbType, double value) {
    return audioEffects_.setLocalVoiceReverb(reverbType, value);
}
int OrvoEngineImpl::setAudioEffectPreset(int preset) {
    return audioEffects_.setAudioEffectPreset(preset);
}
int OrvoEngineImpl::enableDeepLearningDenoise(bool enabled) {
    return audioEffects_.enableDeepLearningDenoise(enabled);
}
int OrvoEngineImpl::enableSoundPositionIndication(bool enabled) {
    return audioEffects_.enableSoundPositionIndication(enabled);
}
// The gain is a double here, while playEffect and setLocalVoiceEqualization take it as an int.
int OrvoEngineImpl::setRemoteVoicePosition(const char* uid, double pan, double gain) {
    return audioEffects_.setRemoteVoicePosition(uid, pan, gain);
}

// ---- FrameObservers. ----

int OrvoEngineImpl::registerAudioFrameObserver(IAudioFrameObserver* observer) {
    // Observers registered in this group do not have to be unregistered before the engine is
    // released: release clears them all through clearAllObservers.
    return frameObservers_.registerAudioFrameObserver(observer);
}
int OrvoEngineImpl::unRegisterAudioFrameObserver(IAudioFrameObserver* observer) {
    return frameObservers_.unRegisterAudioFrameObserver(observer);
}
int OrvoEngineImpl::unRegisterAllAudioFrameObservers() {
    return frameObservers_.unRegisterAllAudioFrameObservers();
}
int OrvoEngineImpl::registerVideoFrameObserver(IVideoFrameObserver* observer, bool wantRgb) {
    return frameObservers_.registerVideoFrameObserver(observer, wantRgb);
}
int OrvoEngineImpl::unRegisterVideoFrameObserver(IVideoFrameObserver* observer) {
    return frameObservers_.unRegisterVideoFrameObserver(observer);
}
int OrvoEngineImpl::unRegisterAllVideoFrameObservers() {
    return frameObservers_.unRegisterAllVideoFrameObservers();
}
int OrvoEngineImpl::registerPacketObserver(IPacketObserver* observer, bool wantRgb) {
    return frameObservers_.registerPacketObserver(observer, wantRgb);
}
int OrvoEngineImpl::unRegisterPacketObserver(IPacketObserver* observer) {
    return frameObservers_.unRegisterPacketObserver(observer);
}
int OrvoEngineImpl::unRegisterAllPacketObservers() {
    return frameObservers_.unRegisterAllPacketObservers();
}
// This and the frame callbacks below come from the media engine, with which initialize registered
// this object as frame observer. The pointer is handed on within the same call. Moving the work to
// another thread would need a copy of the frame first, since nothing here keeps it alive.
void OrvoEngineImpl::onLocalAudioFrame(AudioFrame* frame) {
    frameObservers_.onLocalAudioFrame(frame);
}
void OrvoEngineImpl::onProcessAudioFrame(const char* channelId, const char* uid, int value, AudioFrame* frame) {
    frameObservers_.onProcessAudioFrame(channelId, uid, value, frame);
}
void OrvoEngineImpl::onLocalVideoFrame(VideoFrame* frame, const char* sourceId, bool flag) {
    frameObservers_.onLocalVideoFrame(frame, sourceId, flag);
}
void OrvoEngineImpl::onRemoteVideoFrame(const char* channelId, const char* uid, const char* extra, const char* streamTypeName, int value, VideoFrame* frame) {
    frameObservers_.onRemoteVideoFrame(channelId, uid, extra, streamTypeName, value, frame);
}
void OrvoEngineImpl::onPlayoutAudioFrame(AudioFrame* frame) {
    frameObservers_.onPlayoutAudioFrame(frame);
}

// ---- MediaStatistics. ----

void OrvoEngineImpl::onLocalVideoStats(const char* channelId, const char* text2, const char* text3, const LocalVideoStats* stats, int value1, int value2, const char* text4) {
    // The stats pointer is passed on as received. Nothing here extends its life, so figures needed
    // after the call have to be copied by then.
    statistics_.onLocalVideoStats(channelId, text2, text3, stats, value1, value2, text4);
}
void OrvoEngineImpl::onRemoteVideoStats(const char* channelId, const char* text2, const char* text3, const char* text4, const RemoteVideoStats* stats, int value) {
    statistics_.onRemoteVideoStats(channelId, text2, text3, text4, stats, value);
}
void OrvoEngineImpl::onLocalAudioStats(const char* channelId, const LocalAudioStats* stats, int value) {
    statistics_.onLocalAudioStats(channelId, stats, value);
}
void OrvoEngineImpl::onRemoteAudioStats(const char* channelId, const RemoteAudioStats* stats) {
    statistics_.onRemoteAudioStats(channelId, stats);
}
// Carries no figures, only the channel's id, in contrast to the other callbacks of this group.
void OrvoEngineImpl::onRtcStats(const char* channelId) { statistics_.onRtcStats(channelId); }

// ---- VoiceClips. ----

int OrvoEngineImpl::startRecordingVoiceClip(const char* filePath, int seconds, int type) {
    return voiceClips_.startRecordingVoiceClip(filePath, seconds, type);
}
int OrvoEngineImpl::stopRecordingVoiceClip(const char* clip) {
    return voiceClips_.stopRecordingVoiceClip(clip);
}
// The return value is a status, not the recognized text. Answers of the transfer client arrive
// separately, through the two callbacks below.
int OrvoEngineImpl::translateWavFileToText(const char* wavPath) {
    return voiceClips_.translateWavFileToText(wavPath);
}
// Called by the transfer client, whose observer this object is from initialize until endRelease_i
// clears it. Channels are given the same client, and nothing is filtered here: telling its own
// requests from others is left to voiceClips_.
void OrvoEngineImpl::onHttpResult(int transferCode, const HttpTransferResult& result) {
    voiceClips_.onHttpResult(transferCode, result);
}
void OrvoEngineImpl::onProgress(uint32_t requestId, double now, double total) {
    voiceClips_.onProgress(requestId, now, total);
}

// ---- RoomMessages. ----

int OrvoEngineImpl::setProperty(const char* id, const char* toID, const char* propertiesJson) {
    return roomMessages_.setProperty(id, toID, propertiesJson);
}
// The addressee comes first here, whereas setProperty, pubMsg and delMsg put other texts before
// it. These are all plain C strings, so a wrong order compiles.
int OrvoEngineImpl::sendChatMsg(const char* toID, const char* msg, const char* extraDataJson) {
    return roomMessages_.sendChatMsg(toID, msg, extraDataJson);
}
// Six C strings in a row come before the save flag, and one more follows it. Only their position
// tells them apart, so a new parameter is best checked against the helper's declaration.
int OrvoEngineImpl::pubMsg(const char* name, const char* id, const char* toID, const char* dataJson, const char* associatedUserID, const char* associatedMsgID, bool save, const char* extraDataJson) {
    return roomMessages_.pubMsg(name, id, toID, dataJson, associatedUserID, associatedMsgID, save, extraDataJson);
}
int OrvoEngineImpl::delMsg(const char* name, const char* id, const char* toID) {
    return roomMessages_.delMsg(name, id, toID);
}
// Takes the same arguments as delMsg plus a data text at the end, and goes to its own method in
// the helper.
int OrvoEngineImpl::delMsg2(const char* name, const char* id, const char* toID, const char* dataJson) {
    return roomMessages_.delMsg2(name, id, toID, dataJson);
}
int OrvoEngineImpl::sendCustomMessage(const char* name, const char* dataJson) {
    return roomMessages_.sendCustomMessage(name, dataJson);
}
int OrvoEngineImpl::evictUser(const char* id, int reason) {
    return roomMessages_.evictUser(id, reason);
}
int OrvoEngineImpl::setSignalServerTranslateLanguage(const char* id, const char* language) {
    return roomMessages_.setSignalServerTranslateLanguage(id, language);
}
int OrvoEngineImpl::setFromTranslateLanguage(const char* msg, const char* language) {
    return roomMessages_.setFromTranslateLanguage(msg, language);
}
int OrvoEngineImpl::eventReport(const char* eventJson) {
    return roomMessages_.eventReport(eventJson);
}
int OrvoEngineImpl::mediaEngineExtension(int value1, int value2) {
    return roomMessages_.mediaEngineExtension(value1, value2);
}

// ---- VolumeIndication. ----

int OrvoEngineImpl::enableAudioVolumeIndication(int interval, int reserved, bool flag) {
    // The application does not have to switch the indication off before a release: release_i stops
    // it before the channels leave, and the destructor stops it again.
    return volumeIndication_.enableAudioVolumeIndication(interval, reserved, flag);
}

} // namespace orvo
