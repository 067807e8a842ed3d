#include "room/OrvoEngineImpl.h"

#include "common/BuiltInEndpoints.h"
#include "common/FileUtils.h"
#include "common/JsonReader.h"
#include "common/JsonValue.h"
#include "common/UnzipToFolder.h"
#include "logger/LogSettings.h"
#include "logger/LogStatement.h"
#include "logger/SdkLog.h"
#include "platform/avcore/IMediaEngine.h"
#include "platform/avcore/MediaEngineExports.h"
#include "platform/os/SystemInfo.h"
#include "platform/warpkit/IAntiKeystoningMgr.h"
#include "platform/warpkit/KeystoningExports.h"
#include "room/AppIdMask.h"
#include "room/ChannelContext.h"
#include "room/ChannelIdRule.h"
#include "room/OrvoChannelImpl.h"
#include "room/EngineSingleton.h"
#include "room/PrivateTempFolder.h"
#include "platform/thread/TaskCompletion.h"
#include "transport/LogUploader.h"
#include "transport/UdpClientMgr.h"

#include <cassert>

namespace orvo {

namespace {

constexpr char kBuildDate[] = "20210715";
constexpr char kBundleId[] = "com.orvokit.sdk";
constexpr uint16_t kUdpApiPort = 3000;
constexpr uint32_t kUdpRequestTimeoutSeconds = 15;
constexpr int kJoinStepJoined = 2;

SdkClientInfo makeClientInfo() {
    SdkClientInfo info;
    info.sdkType = "C++ SDK";
    info.sdkVersion = std::string("cpp ") + kSdkVersion;
    info.osVersion = os::osVersion();
    info.cpuModel = os::processorName();
    info.cpuArchitecture = os::architecture();
    info.cpuCount = os::processorCount();
    return info;
}

} // namespace

OrvoEngineImpl::OrvoEngineImpl()
    : asyncInvoker_(std::make_shared<AsyncInvoker>()),
      decompressInvoker_(std::make_unique<AsyncInvoker>()) {
    ORVO_LOG(kLogDebug, "OrvoEngineImpl::OrvoEngineImpl(): %p", static_cast<void*>(this));
    makeDirectories("log");  // the log manager writes there by default; may exist already
    versionBanner_ = std::string("Version: ") + kSdkVersion + " Date: " + kBuildDate +
                     " Platform: " + os::osName();
    SetName("OrvoEngineImplThread", this);
    Start();
    clientInfo_ = makeClientInfo();
    logUrlBase_ = productionEndpoints().logUrlBase;
    keystoningMgr_ = CreateAntiKeystoningMgr();
    bundleId_ = kBundleId;
    udpClientMgr_ = UdpClientMgr::create();
    udpHost_ = productionEndpoints().udpHost;
    apiHost_ = productionEndpoints().apiHost;
    decompressThread_ = std::make_shared<Thread>();
    decompressThread_->SetName("decompress_thread", nullptr);
    decompressThread_->Start();
}

OrvoEngineImpl::~OrvoEngineImpl() {
    ORVO_LOG(kLogDebug, "OrvoEngineImpl::~OrvoEngineImpl(): %p", static_cast<void*>(this));
    // No work may start on either thread from here on: later posts and invokes are dropped,
    // also those that the transport's threads make until it is finished below.
    decompressThread_->Stop();
    Stop();
    if (udpClientMgr_) {
        udpClientMgr_->fini();
        udpClientMgr_->Release();
        udpClientMgr_ = nullptr;
    }
    asyncInvoker_.reset();
    decompressInvoker_.reset();
    DeleteAntiKeystoningMgr(keystoningMgr_);
    keystoningMgr_ = nullptr;
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        getLogMgr()->printLog(kSdkLogDebug, "[invoke] start destructing log manager", __FILE__,
                              __func__, __LINE__);
    }
    if (logUploader_) {
        getLogMgr()->removeSink(logUploader_);
        logUploader_->flush();
        delete logUploader_;
        logUploader_ = nullptr;
    }
    // The media library keeps the pointer it was handed; it must not log into a freed manager.
    setMediaSdkLogObject(nullptr);
    releaseLogMgr();
}

int OrvoEngineImpl::initialize(const InitContext* context) {
    if (initialized_)
        return 0;
    const int deviceMode = context ? context->externalDeviceMode : kExternalDeviceNone;
    if (deviceMode != kExternalDeviceNone && deviceMode != kExternalDeviceAudio) {
        onError(kOrvoErrInvalidArgument, "");
        ORVO_LOG_LINE(kSdkLogError)
            << "[invoke] OrvoEngineImpl::initialize unsupported external devices(" << deviceMode
            << "), only 0 & 12 are supported now";
        return kOrvoFailed;
    }
    IOrvoEngineEventHandler* handler = context ? context->handler : nullptr;
    eventHandler_.set(handler);
    if (!handler) {
        // Reaches no handler: posted, it would reach the one a next initialize stores.
        logError(kOrvoErrInvalidArgument, "");
        return kOrvoErrInvalidArgument;
    }
    appId_ = context->appId ? context->appId : "";

    std::string audioLayer;
    std::string videoLayer;
    if (context->parameters)
        applyParameters(context->parameters, audioLayer, videoLayer);

    if (!logUploader_) {
        // A second initialize (after 22) keeps the first uploader: one sink, one record each.
        logUploader_ = new LogUploader(logUrlBase_ + "cpp", os::createGuid(), appId_);
        getLogMgr()->addSink(logUploader_);
    }
    if (udpClientMgr_)
        udpClientMgr_->init(udpHost_, kUdpApiPort, kUdpRequestTimeoutSeconds);
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::initialize 1";
    if (!transferClient_) {
        ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::initialize 2";
        transferClient_ = HttpTransferClient::create();
        transferClient_->setObserver(this);
    }
    if (deviceMode == kExternalDeviceAudio) {
        if (!audioLayer.empty())
            ORVO_LOG_LINE(kSdkLogWarning)
                << "[invoke] OrvoEngineImpl::initialize user specified audio layer is ignored "
                   "when external audio devices is enabled.";
        audioLayer = "1";
    }

    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::initialize 3";
    IMediaEngine* media = createMediaEngine(audioLayer.c_str(), videoLayer.c_str());
    if (!media) {
        onError(kOrvoErrMediaEngineCreation, "");
        return kOrvoErrMediaEngineCreation;
    }
    mediaEngine_ = media;
    ORVO_LOG(kLogDebug, "footprint...");
    media->setObserver(this);
    media->setFrameObserver(this);
    media->setAppId(appId_.c_str());
    media->prepare();
    ORVO_LOG(kLogDebug, "footprint...");
    media->start();
    ORVO_LOG(kLogDebug, "footprint...");

    std::string systemTemp;
    std::string tempFolder;
    if (getTempDirectory(systemTemp) == 0)
        tempFolder = preparePrivateTempFolder(systemTemp);
    std::string bundleId;
    {
        CritScope lock(&channelMapLock_);
        bundleId = bundleId_;
    }
    std::string modules;
    if (getModuleDirectory(modules) == 0)
        media->setPaths(modules.c_str(), tempFolder.c_str(), bundleId.c_str());
    if (keystoningMgr_) {
        keystoningMgr_->setModuleDirectory(modules.c_str());
        keystoningMgr_->setTempDirectory(tempFolder.c_str());
    }

    initialized_ = true;
    if (!appId_.empty())
        ORVO_LOG(kLogInfo, "initilize with appID: %s", maskAppId(appId_).c_str());
    return kOrvoOk;
}

void OrvoEngineImpl::applyParameters(const char* parameters, std::string& audioLayer,
                                     std::string& videoLayer) {
    JsonValue parsed;
    if (!parseJson(parameters, parsed))
        return;
    ORVO_LOG_LINE(kSdkLogDebug) << "[invoke] initilize " << parameters;
    const JsonObject members = parsed.asObject();
    const auto member = [&members](const char* key) -> const JsonValue* {
        const auto found = members.find(key);
        return found == members.end() ? nullptr : &found->second;
    };
    if (const JsonValue* server = member("server"))
        selectEndpoints(server->asString());
    // "port" and "secure" are accepted; the UDP API port is always 3000.
    if (const JsonValue* escape = member("escapejson"))
        gEscapeJson = escape->asBool();
    if (const JsonValue* layer = member("alayer"))
        audioLayer = layer->asString();
    if (const JsonValue* layer = member("vlayer"))
        videoLayer = layer->asString();
}

void OrvoEngineImpl::selectEndpoints(const std::string& server) {
    const EndpointSet* set = nullptr;
    if (server.find("demo.") != std::string::npos)
        set = &demoEndpoints();
    else if (server.find("release.") != std::string::npos)
        set = &releaseEndpoints();
    else if (server.find(serviceDomain()) != std::string::npos)
        set = &productionEndpoints();
    if (set) {
        logUrlBase_ = set->logUrlBase;
        udpHost_ = set->udpHost;
        apiHost_ = set->apiHost;
        return;
    }
    logUrlBase_ = productionEndpoints().logUrlBase;
    if (server.empty()) {
        udpHost_ = productionEndpoints().udpHost;
        apiHost_ = productionEndpoints().apiHost;
    } else {
        udpHost_ = server;
        apiHost_ = placeholderApiHost();
    }
}

// Also an engine whose initialize failed is released: its threads, its log uploader and its
// transport go with it (only the media-engine steps have nothing to do).
void OrvoEngineImpl::release(bool sync) {
    engineReleaseStarted(this);
    ORVO_LOG(kLogDebug, "footprint...");
    {
        CritScope lock(&frameObserverLock_);
        packetObservers_.clear();
    }
    ORVO_LOG(kLogDebug, "footprint...");
    {
        CritScope lock(&playbackFaderLock_);
        delete_audio_fader(playbackFader_);
        playbackFader_ = nullptr;
    }
    ORVO_LOG(kLogDebug, "footprint...");
    {
        CritScope lock(&recordingFaderLock_);
        delete_audio_fader(recordingFader_);
        recordingFader_ = nullptr;
    }
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::release sync=" << (sync ? 1 : 0);
    // The release ends only once every channel's leave has run its tail, so a waiting caller
    // waits for that end, not for the body that starts it.
    if (sync && !IsCurrent()) {
        TaskCompletion<int> completion;
        post([this, done = completion.finisher()] { release_i(true, [done] { done.finish(0); }); });
        completion.wait();
    } else {
        post([this] { release_i(true, nullptr); });
    }
}

void OrvoEngineImpl::release_i(bool bDelete, std::function<void()> done) {
    ORVO_LOG(kLogInfo, "bDelete: %d, this: %p", bDelete ? 1 : 0, static_cast<void*>(this));
    {
        CritScope lock(&channelMapLock_);
        initialized_ = false;
    }
    // The channels' leaves pause side by side; the engine goes once all of them are idle.
    destroyAllChannels([this, done = std::move(done)] {
        if (IMediaEngine* media = mediaEngine_.exchange(nullptr)) {
            media->stop();
            destroyMediaEngine();
        }
        if (transferClient_) {
            transferClient_->Release();
            transferClient_ = nullptr;
        }
        // The application may free its handler once release has returned; reports still
        // queued on either thread until the deletion stops them must not reach it.
        eventHandler_.set(nullptr);
        destroyRtcEngine(false);
        if (done)
            done();
    });
}

bool OrvoEngineImpl::registerEventHandler(IOrvoEngineEventHandler* handler) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::registerEventHandler";
    // From inside onDecompressResult the slot is set on that thread: the engine thread would
    // wait for that very call to end, which waits for the engine thread.
    if (decompressThread_->IsCurrent())
        eventHandler_.set(handler);
    else
        invoke([this, handler] { eventHandler_.set(handler); });
    return true;
}

bool OrvoEngineImpl::unregisterEventHandler() {
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::unregisterEventHandler";
    const bool fromDecompressResult = decompressThread_->IsCurrent();  // as in registerEventHandler
    invoke([this, fromDecompressResult] {
        if (!fromDecompressResult)
            eventHandler_.set(nullptr);
        CritScope lock(&channelMapLock_);
        for (auto& entry : channels_)
            entry.second->clearEngineHandler();
    });
    if (fromDecompressResult)
        eventHandler_.set(nullptr);
    return true;
}

int OrvoEngineImpl::reservedOperation() {
    return kOrvoOk;
}

int OrvoEngineImpl::notSupportedA(int /*value*/) {
    return kOrvoErrNotSupported;
}

int OrvoEngineImpl::notSupportedB(int /*value*/) {
    return kOrvoErrNotSupported;
}

int OrvoEngineImpl::notSupportedC(int /*value*/) {
    return kOrvoErrNotSupported;
}

void OrvoEngineImpl::onError(int code, const std::string& message) {
    logError(code, message);
    post([this, code, message] { onError_i(code, message); });
}

void OrvoEngineImpl::logError(int code, const std::string& message) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::onError: err=" << code
                               << " error=" << message;
}

void OrvoEngineImpl::onError_i(int code, const std::string& message) {
    eventHandler_.call([&](IOrvoEngineEventHandler* handler) {
        handler->onError(code, message.c_str());
    });
}

void OrvoEngineImpl::onError(const char* channelId, int code, const char* message) {
    std::string channel = channelId ? channelId : "";
    std::string text = message ? message : "";
    post([this, channel = std::move(channel), code, text = std::move(text)] {
        onError_i(channel, code, text);
    });
}

void OrvoEngineImpl::onDefaultChannelError(int code, const char* message) {
    std::string channel;
    {
        CritScope lock(&channelMapLock_);
        channel = defaultChannelId_;
    }
    std::string text = message ? message : "";
    post([this, channel = std::move(channel), code, text = std::move(text)] {
        onError_i(channel, code, text);
    });
}

void OrvoEngineImpl::onError_i(const std::string& channelId, int code,
                               const std::string& message) {
    ORVO_LOG_LINE(kSdkLogInfo) << "[callback] OrvoChannelImpl::onError: err=" << code
                               << " error=" << message;
    // A report for a channel that is gone (or never was) reaches nobody.
    RefPtr<OrvoChannelImpl> channel = RefPtr<OrvoChannelImpl>::adopt(getChannelById(channelId));
    if (channel)
        channel->onError(code, message);
}

void OrvoEngineImpl::onHttpResult(int /*transferCode*/, const HttpTransferResult& /*result*/) {}

void OrvoEngineImpl::onProgress(uint32_t /*requestId*/, double /*now*/, double /*total*/) {}

// ---- Channels. ----

IOrvoChannel* OrvoEngineImpl::createChannel(const char* channelId) {
    if (!initialized_) {
        onError(kOrvoErrNotInitialized, "Please first invoke initilize function.");
        return nullptr;
    }
    if (isNetworkTesting()) {
        onError(kOrvoErrAlreadyExists, "Network testing is in progress.");
        return nullptr;
    }
    const std::string id = channelId ? channelId : "";
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::createChannel channelId=" << id;
    if (!isValidChannelId(id)) {
        ORVO_LOG_LINE(kSdkLogError) << "[invoke] OrvoEngineImpl::createChannel channelId:" << id
                                    << " message:ChannelId must less than 64 letters or numbers.";
        onError(kOrvoErrInvalidArgument, "ChannelId must less than 64 letters or numbers.");
        return nullptr;
    }
    CritScope lock(&channelMapLock_);
    // Again under the lock the release body clears it with: a channel made once the channels
    // are destroyed would keep the media engine and transfer client after they are gone.
    if (!initialized_) {
        onError(kOrvoErrNotInitialized, "Please first invoke initilize function.");
        return nullptr;
    }
    ChannelContext context;
    context.appId = appId_;
    context.mediaEngine = mediaEngine_.load();
    context.transferClient = transferClient_;
    context.workerThread = this;
    context.asyncInvoker = asyncInvoker_;
    context.eventHandler = &eventHandler_;
    context.apiTransport = udpClientMgr_;
    context.signalTransport = udpClientMgr_;
    context.apiHost = apiHost_;
    context.versionBanner = versionBanner_;
    context.channelProfile = channelProfile_.load();
    context.clientRole = clientRole_.load();
    context.bundleId = bundleId_;
    context.clientInfo = clientInfo_;
    context.isDefaultChannel = id == defaultChannelId_;
    context.reportLogUrlBase = channelReportLogUrlBase_;
    context.reportApiHost = channelReportApiHost_;
    OrvoChannelImpl*& channel = channels_[id];
    if (!channel)
        channel = OrvoChannelImpl::create(id.c_str());
    channel->initChannel(context);
    channel->setChannelOwner(this);
    IMediaEngine* media = mediaEngine_.load();
    channel->enableMultiStream(media && media->isMultiStreamEnabled());
    return channel;
}

OrvoChannelImpl* OrvoEngineImpl::getChannelById(const std::string& channelId) {
    CritScope lock(&channelMapLock_);
    auto found = channels_.find(channelId);
    if (found == channels_.end())
        return nullptr;
    found->second->AddRef();
    return found->second;
}

OrvoChannelImpl* OrvoEngineImpl::getDefaultChannel() {
    std::string id;
    {
        CritScope lock(&channelMapLock_);
        id = defaultChannelId_;
    }
    return getChannelById(id);
}

bool OrvoEngineImpl::isNetworkTesting() {
    const RefPtr<OrvoChannelImpl> channel = RefPtr<OrvoChannelImpl>::adopt(getDefaultChannel());
    return channel && channel->isTestChannel();
}

void OrvoEngineImpl::setChannelReportEndpoints(const std::string& logUrlBase,
                                               const std::string& apiHost) {
    CritScope lock(&channelMapLock_);
    channelReportLogUrlBase_ = logUrlBase;
    channelReportApiHost_ = apiHost;
}

void OrvoEngineImpl::eraseChannel(const std::string& channelId) {
    CritScope lock(&channelMapLock_);
    channels_.erase(channelId);
}

int OrvoEngineImpl::joinChannel(const char* token, const char* channelId, const char* info,
                                const char* uid, const JoinChannelOptions* options) {
    const std::string id = channelId ? channelId : "";
    if (id.empty())
        return kOrvoFailed;
    const JoinChannelOptions flags = options ? *options : JoinChannelOptions{};
    auto body = [this, token = std::string(token ? token : ""), id,
                 info = std::string(info && *info ? info : "{}"),
                 uid = std::string(uid ? uid : ""), flags](std::function<void(int)> answer) {
        joinChannel_i(token, id, info, uid, flags, std::move(answer));
    };
    // Not a blocking Invoke: behind a default channel's leave the join runs after its tail.
    if (IsCurrent()) {
        auto result = std::make_shared<int>(kOrvoOk);
        body([result](int answer) { *result = answer; });
        return *result;
    }
    TaskCompletion<int> completion;
    post([body, done = completion.finisher()] { body([done](int answer) { done.finish(answer); }); });
    return completion.wait();
}

void OrvoEngineImpl::joinChannel_i(const std::string& token, const std::string& channelId,
                                   const std::string& info, const std::string& uid,
                                   const JoinChannelOptions& options,
                                   std::function<void(int)> answer) {
    if (!initialized_) {
        onError(kOrvoErrNotInitialized, "Please first invoke initialize function.");
        answer(kOrvoErrNotInitialized);
        return;
    }
    if (RefPtr<OrvoChannelImpl> existing = RefPtr<OrvoChannelImpl>::adopt(getDefaultChannel())) {
        // A default channel in its leave's pause is gone once its tail ran: wait for that.
        if (existing->leavePausing()) {
            existing->whenIdle([this, token, channelId, info, uid, options, answer] {
                joinChannel_i(token, channelId, info, uid, options, answer);
            });
            return;
        }
        answer(kOrvoErrAlreadyExists);
        return;
    }
    {
        CritScope lock(&channelMapLock_);
        defaultChannelId_ = channelId;
    }
    IOrvoChannel* channel = createChannel(channelId.c_str());
    if (!channel) {
        answer(kOrvoOk);
        return;
    }
    if (IMediaEngine* media = mediaEngine_.load())
        media->start();
    channel->joinChannel(token.c_str(), info.c_str(), uid.c_str(), &options);
    answer(kOrvoOk);
}

int OrvoEngineImpl::joinChannelEx(const char* token, const char* channelId, const char* info,
                                  const char* uid, bool cdnLivePusher, bool localRecorder,
                                  bool cloudMediaSource) {
    if (!initialized_) {
        onError(kOrvoErrNotInitialized, "Please first invoke initialize function.");
        return kOrvoErrNotInitialized;
    }
    if (RefPtr<OrvoChannelImpl> existing = RefPtr<OrvoChannelImpl>::adopt(getDefaultChannel()))
        return kOrvoErrAlreadyExists;
    std::string id;
    {
        CritScope lock(&channelMapLock_);
        defaultChannelId_ = channelId ? channelId : "";
        id = defaultChannelId_;
    }
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::joinChannelEx channelId" << id
                               << " uid=" << (uid ? uid : "");
    IOrvoChannel* channel = createChannel(id.c_str());
    if (channel)
        static_cast<OrvoChannelImpl*>(channel)->joinChannelEx(token, info, uid, cdnLivePusher,
                                                              localRecorder, cloudMediaSource);
    return kOrvoOk;
}

int OrvoEngineImpl::leaveChannel() {
    post([this] { leaveChannel_i(); });
    return kOrvoOk;
}

void OrvoEngineImpl::leaveChannel_i() {
    if (!initialized_) {
        onError(kOrvoErrNotInitialized, "");
        return;
    }
    // The lookup's reference is held until the release has run: a handler that leaves again
    // from its leave callback has released the channel by the time the leave returns.
    const RefPtr<OrvoChannelImpl> channel = RefPtr<OrvoChannelImpl>::adopt(getDefaultChannel());
    if (!channel)
        return;
    channel->leaveChannel();
    channel->release();
    // The default channel is gone only once its leave's tail and its release ran.
    channel->whenIdle([this] {
        CritScope lock(&channelMapLock_);
        defaultChannelId_.clear();
    });
}

int OrvoEngineImpl::getConnectionState() {
    RefPtr<OrvoChannelImpl> channel = RefPtr<OrvoChannelImpl>::adopt(getDefaultChannel());
    return channel ? channel->getConnectionState() : kConnectionStateDisconnected;
}

void OrvoEngineImpl::enableMultiStream(bool enabled) {
    if (!initialized_) {
        onError(kOrvoErrNotInitialized, "");
        return;
    }
    if (IMediaEngine* media = mediaEngine_.load())
        media->enableMultiStream(enabled);
    if (RefPtr<OrvoChannelImpl> channel = RefPtr<OrvoChannelImpl>::adopt(getDefaultChannel()))
        channel->enableMultiStream(enabled);
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::enableMultiStream enabled="
                               << (enabled ? 1 : 0);
}

void OrvoEngineImpl::destroyAllChannels(std::function<void()> allIdle) {
    std::map<std::string, OrvoChannelImpl*> channels;
    {
        CritScope lock(&channelMapLock_);
        channels.swap(channels_);
        defaultChannelId_.clear();
    }
    // One count per channel and one for this body, so allIdle runs once, after the last.
    auto waiting = std::make_shared<size_t>(channels.size() + 1);
    auto oneIdle = [waiting, allIdle = std::move(allIdle)] {
        if (--*waiting == 0)
            allIdle();
    };
    for (auto& entry : channels) {
        const RefPtr<OrvoChannelImpl> channel(entry.second);  // past the map's dropped one
        channel->destroy(true);
        channel->whenIdle(oneIdle);
    }
    oneIdle();
}

void OrvoEngineImpl::removeChannel(const std::string& channelId) {
    eraseChannel(channelId);
}

void OrvoEngineImpl::leaveDefaultChannel() {
    leaveChannel();
}

void OrvoEngineImpl::applyDeviceRelatedConfig(const std::string& /*channelId*/,
                                              const std::string& /*type*/,
                                              const std::string& /*value*/) {
    // No entry, "jniaudio" or any other, changes anything on this platform.
}

void OrvoEngineImpl::applyDevConfigs(std::vector<std::string> configs) {
    IMediaEngine* media = mediaEngine_.load();
    if (!media)
        return;
    std::vector<const char*> names;
    for (const std::string& config : configs)
        names.push_back(config.c_str());
    media->applyDevConfigs(names.empty() ? nullptr : names.data(), static_cast<int>(names.size()));
}

// ---- Engine-wide settings. ----

int OrvoEngineImpl::setChannelProfile(int profile) {
    if (!initialized_) {
        onError(kOrvoErrNotInitialized, "");
        return kOrvoErrNotInitialized;
    }
    const RefPtr<OrvoChannelImpl> channel = RefPtr<OrvoChannelImpl>::adopt(getDefaultChannel());
    if (channel && channel->joinStep() == kJoinStepJoined) {
        onError(kOrvoErrGeneric, "");
        return kOrvoErrGeneric;
    }
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::setChannelProfile profile=" << profile;
    channelProfile_ = profile;
    return kOrvoOk;
}

int OrvoEngineImpl::setClientRole(int role) {
    if (!initialized_) {
        onError(kOrvoErrNotInitialized, "");
        return kOrvoErrNotInitialized;
    }
    clientRole_ = role;
    const RefPtr<OrvoChannelImpl> channel = RefPtr<OrvoChannelImpl>::adopt(getDefaultChannel());
    return channel ? channel->setClientRole(role) : kOrvoOk;
}

int OrvoEngineImpl::getValidWindowList(WindowInfo** list, int* count, int /*flag*/) {
    if (!initialized_) {
        onError(kOrvoErrNotInitialized, "");
        return kOrvoErrNotInitialized;
    }
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::getValidWindowList";
    if (!list)
        return kOrvoErrGeneric;
    *list = nullptr;
    if (count)
        *count = 0;
    return kOrvoOk;
}

int OrvoEngineImpl::destroyValidWindowList(WindowInfo* list) {
    if (!initialized_) {
        onError(kOrvoErrNotInitialized, "");
        return kOrvoErrNotInitialized;
    }
    if (!list)
        return kOrvoErrGeneric;
    ORVO_LOG_LINE(kSdkLogInfo) << "[invoke] OrvoEngineImpl::destroyValidWindowList";
    delete[] list;
    return kOrvoOk;
}

void OrvoEngineImpl::setDeviceInfo(const char* sdkType, const char* sdkVersion,
                                   const char* osVersion, const char* deviceManufacturer,
                                   const char* deviceModel, const char* cpuModel,
                                   const char* cpuArchitecture, const char* /*text8*/,
                                   const char* /*text9*/, const char* bundleId) {
    const auto text = [](const char* value) { return std::string(value ? value : ""); };
    ORVO_LOG(kLogDebug, "deviceManufacturer: %s, devicemodel: %s",
             text(deviceManufacturer).c_str(), text(deviceModel).c_str());
    CritScope lock(&channelMapLock_);
    clientInfo_.sdkType = text(sdkType);
    clientInfo_.sdkVersion = text(sdkType) + " " + text(sdkVersion);
    if (!osVersion || !cpuModel || !cpuArchitecture)
        return;
    clientInfo_.osVersion = osVersion;
    clientInfo_.deviceManufacturer = text(deviceManufacturer);
    clientInfo_.deviceModel = text(deviceModel);
    clientInfo_.cpuModel = cpuModel;
    clientInfo_.cpuArchitecture = cpuArchitecture;
    bundleId_ = text(bundleId);
}

// ---- Zip extraction, network changes and the thread platform's log lines. ----

void OrvoEngineImpl::decompress(const char* zipPath, const char* destDir) {
    if (!decompressInvoker_)
        return;
    decompressInvoker_->AsyncInvoke(
        decompressThread_.get(),
        [this, zip = std::string(zipPath ? zipPath : ""),
         dest = std::string(destDir ? destDir : "")] { decompress_i(zip, dest); });
}

void OrvoEngineImpl::decompress_i(const std::string& zipPath, const std::string& destDir) {
    assert(decompressThread_->IsCurrent());
    const bool ok = unzipToFolder(destDir.c_str(), zipPath.c_str());
    eventHandler_.call([&](IOrvoEngineEventHandler* handler) {
        handler->onDecompressResult(zipPath.c_str(), ok);
    });
}

// Posted: the channel's user id belongs to the engine thread.
void OrvoEngineImpl::onNetworkAlive(bool alive) {
    post([this, alive] {
        const RefPtr<OrvoChannelImpl> channel =
            RefPtr<OrvoChannelImpl>::adopt(getDefaultChannel());
        if (channel)
            ORVO_LOG_LINE(kSdkLogInfo) << "[callback] network changed, " << (alive ? 1 : 0)
                                       << " cid:" << channel->channelId()
                                       << " uid:" << channel->userIdRef();
    });
}

void OrvoEngineImpl::OnLogMessage(const std::string& message) {
    std::string line = "[engine] " + message;
    if (!message.empty())
        line.pop_back();  // the platform's line break
    std::lock_guard<std::mutex> lock(gLogMutex);
    getLogMgr()->printLog(kSdkLogDebug, line.c_str(), __FILE__, "OnLogMessage", __LINE__);
}

// ---- Declared, not built yet. ----
void OrvoEngineImpl::onIceStatusChanged(const char* /*channelId*/, const char* /*connectionId*/,
                                        int /*state*/) {}
int OrvoEngineImpl::onPublishRequest(const char* sourceId) {
    return publish(sourceId);
}
int OrvoEngineImpl::onUnpublishRequest(const char* sourceId) {
    return unPublish(sourceId);
}
void OrvoEngineImpl::onLocalAudioFrame(AudioFrame* /*frame*/) {}
void OrvoEngineImpl::onProcessAudioFrame(const char* /*channelId*/, const char* /*uid*/,
                                         int /*value*/, AudioFrame* /*frame*/) {}
void OrvoEngineImpl::onLocalVideoFrame(VideoFrame* /*frame*/, const char* /*sourceId*/,
                                       bool /*flag*/) {}
void OrvoEngineImpl::onRemoteVideoFrame(const char* /*channelId*/, const char* /*uid*/,
                                        const char* /*extra*/, const char* /*streamTypeName*/,
                                        int /*value*/, VideoFrame* /*frame*/) {}
int OrvoEngineImpl::getDeviceManager(int /*type*/, void** /*manager*/) { return kNotYetBuilt; }
int OrvoEngineImpl::enableLocalAudio(bool /*enabled*/) { return kNotYetBuilt; }
int OrvoEngineImpl::enableVideo() { return kNotYetBuilt; }
int OrvoEngineImpl::disableVideo() { return kNotYetBuilt; }
int OrvoEngineImpl::enableAudio() { return kNotYetBuilt; }
int OrvoEngineImpl::disableAudio() { return kNotYetBuilt; }
int OrvoEngineImpl::setVideoEncoderConfiguration(const VideoEncoderConfiguration* /*config*/,
                                                 const char* /*sourceId*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::setLocalRenderMode(int /*renderMode*/, int /*mirrorMode*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::setRemoteRenderMode(const char* /*target*/, int /*renderMode*/,
                                        int /*mirrorMode*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::setupLocalVideo(const VideoCanvas* /*canvas*/) { return kNotYetBuilt; }
int OrvoEngineImpl::startPreview(const char* /*sourceId*/) { return kNotYetBuilt; }
int OrvoEngineImpl::stopPreview(const char* /*sourceId*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setupRemoteVideo(const char* /*streamId*/, view_t /*view*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::setupRemoteVideoWithUserID(const char* /*userId*/, view_t /*view*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::publish(const char* /*sourceId*/) { return kNotYetBuilt; }
int OrvoEngineImpl::unPublish(const char* /*sourceId*/) { return kNotYetBuilt; }
int OrvoEngineImpl::subscribe(const char* /*connectionId*/) { return kNotYetBuilt; }
int OrvoEngineImpl::unsubscribe(const char* /*connectionId*/) { return kNotYetBuilt; }
bool OrvoEngineImpl::isLocalAudioMuted() { return false; }
int OrvoEngineImpl::muteLocalAudioStream(bool /*mute*/) { return kNotYetBuilt; }
int OrvoEngineImpl::muteAllRemoteAudioStreams(bool /*mute*/) { return kNotYetBuilt; }
int OrvoEngineImpl::muteRemoteAudioStream(const char* /*uid*/, bool /*mute*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::muteLocalVideoStream(bool /*mute*/, const char* /*sourceId*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::enableLocalVideo(bool /*enabled*/, const char* /*sourceId*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::setCameraFlipMode(bool /*horizontalFlip*/, bool /*verticalFlip*/,
                                      const char* /*sourceId*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::correctCameraKeystoning(float /*fromX*/, float /*fromY*/, float /*toX*/,
                                            float /*toY*/, const char* /*sourceId*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::resetCameraKeystoning(const char* /*sourceId*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setBeautyEffectOptions(bool /*enabled*/, const BeautyOptions* /*options*/,
                                           const char* /*sourceId*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::setVideoEffectOptions(bool /*enabled*/, const VideoEffectOptions* /*options*/,
                                          const char* /*sourceId*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::muteAllRemoteVideoStreams(bool /*mute*/) { return kNotYetBuilt; }
int OrvoEngineImpl::muteRemoteVideoStream(const char* /*uid*/, bool /*mute*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::muteRemoteVideoByStream(const char* /*streamId*/, bool /*mute*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::enableAudioVolumeIndication(int /*interval*/, int /*reserved*/, bool /*flag*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::startPlayMovie(const char* /*mediafile*/, bool /*localOnly*/, bool /*loop*/,
                                   bool /*movieFlag*/, const char* /*extraInfo*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::stopPlayMovie(const char* /*mediafile*/) { return kNotYetBuilt; }
int OrvoEngineImpl::pausePlayMovie(const char* /*mediafile*/) { return kNotYetBuilt; }
int OrvoEngineImpl::getMovieInfo(const char* /*mediafile*/, int /*value1*/, int /*value2*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::resumePlayMovie(const char* /*mediafile*/) { return kNotYetBuilt; }
int OrvoEngineImpl::renewToken(const char* token) {
    RefPtr<OrvoChannelImpl> channel = RefPtr<OrvoChannelImpl>::adopt(getDefaultChannel());
    return channel ? channel->renewToken(token) : kOrvoFailed;
}
int64_t OrvoEngineImpl::getMovieDuration(const char* /*mediafile*/) { return kNotYetBuilt; }
int64_t OrvoEngineImpl::getMovieCurrentPosition(const char* /*mediafile*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setMoviePosition(const char* /*mediafile*/, int64_t /*position*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::setupLocalMovie(const char* /*mediafile*/, view_t /*view*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::adjustMoviePlayoutVolume(const char* /*mediafile*/, int /*volume*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::adjustRecordingSignalVolume(int /*volume*/) { return kNotYetBuilt; }
int OrvoEngineImpl::adjustPlaybackSignalVolume(int /*volume*/) { return kNotYetBuilt; }
int OrvoEngineImpl::adjustUserPlaybackSignalVolume(const char* /*uid*/, int /*volume*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::startScreenCaptureByDisplayId(uint32_t /*displayId*/,
                                                  const ScreenCaptureParameters* /*parameters*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::startScreenCaptureByWindowId(WindowId /*windowId*/,
                                                 const ScreenCaptureParameters* /*parameters*/) {
    return kNotYetBuilt;
}
void OrvoEngineImpl::addExtWindowID(WindowId /*windowId*/) {}
void OrvoEngineImpl::removeExtWindowID(WindowId /*windowId*/) {}
int OrvoEngineImpl::stopScreenCapture() { return kNotYetBuilt; }
int OrvoEngineImpl::registerAudioFrameObserver(IAudioFrameObserver* /*observer*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::unRegisterAudioFrameObserver(IAudioFrameObserver* /*observer*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::unRegisterAllAudioFrameObservers() { return kNotYetBuilt; }
int OrvoEngineImpl::registerVideoFrameObserver(IVideoFrameObserver* /*observer*/, bool /*wantRgb*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::unRegisterVideoFrameObserver(IVideoFrameObserver* /*observer*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::unRegisterAllVideoFrameObservers() { return kNotYetBuilt; }
int OrvoEngineImpl::registerPacketObserver(IPacketObserver* /*observer*/, bool /*wantRgb*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::unRegisterPacketObserver(IPacketObserver* /*observer*/) { return kNotYetBuilt; }
int OrvoEngineImpl::unRegisterAllPacketObservers() { return kNotYetBuilt; }
int OrvoEngineImpl::addExternalVideoSource(const char* /*sourceId*/) { return kNotYetBuilt; }
int OrvoEngineImpl::deleteExternalVideoSource(const char* /*sourceId*/) { return kNotYetBuilt; }
int OrvoEngineImpl::pushFrame(const char* /*sourceId*/, VideoFrame* /*frame*/, int /*value1*/,
                              int /*value2*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::setExternalAudioSource(int /*sampleRate*/, int /*channels*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::setExternalAudioSink(int /*sampleRate*/, int /*channels*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::pushAudioFrame(void* /*samples*/, void* /*format*/, int /*value*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::pullAudioFrame(void* /*samples*/, void* /*format*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setRecordingAudioFrameParameters(int /*sampleRate*/, int /*channels*/,
                                                     int /*samplesPerCall*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::setPlaybackAudioFrameParameters(int /*sampleRate*/, int /*channels*/,
                                                    int /*samplesPerCall*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::enableDualStreamMode(bool /*enabled*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setRemoteVideoStreamType(const char* /*uid*/, int /*streamType*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::setRemoteDefaultVideoStreamType(int /*streamType*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setChannelOptionA(int /*value*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setChannelOptionB(int /*value*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setPublishStreamInfo(const char* /*info*/, const char* /*sourceId*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::addPublishStreamUrl(const char* /*url*/) { return kNotYetBuilt; }
int OrvoEngineImpl::removePublishStreamUrl(const char* /*url*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setLiveTranscoding(const LiveTranscoding* /*settings*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setLiveTranscodingJson(const char* /*json*/) { return kNotYetBuilt; }
int OrvoEngineImpl::startEchoTest(int /*intervalInSeconds*/) { return kNotYetBuilt; }
int OrvoEngineImpl::stopEchoTest() { return kNotYetBuilt; }
int OrvoEngineImpl::startLastmileProbeTest(const LastmileProbeConfig* /*config*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::stopLastmileProbeTest() { return kNotYetBuilt; }
int OrvoEngineImpl::startServerRecord(int /*recordType*/, int /*convert*/, int /*layout*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::stopServerRecord() { return kNotYetBuilt; }
int OrvoEngineImpl::pauseServerRecord() { return kNotYetBuilt; }
int OrvoEngineImpl::resumeServerRecord() { return kNotYetBuilt; }
int OrvoEngineImpl::setAudioQuality(int /*quality*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setLocalVoicePitch(double /*pitch*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setLocalVoiceEqualization(int /*bandFrequency*/, int /*gain*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::setLocalVoiceReverb(int /*reverbType*/, double /*value*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::setAudioEffectPreset(int /*preset*/) { return kNotYetBuilt; }
int OrvoEngineImpl::enableDeepLearningDenoise(bool /*enabled*/) { return kNotYetBuilt; }
int OrvoEngineImpl::enableSoundPositionIndication(bool /*enabled*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setRemoteVoicePosition(const char* /*uid*/, double /*pan*/, double /*gain*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::getEffectsVolume() { return kNotYetBuilt; }
int OrvoEngineImpl::setEffectsVolume(int /*volume*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setVolumeOfEffect(int /*soundId*/, int /*volume*/) { return kNotYetBuilt; }
int OrvoEngineImpl::playEffect(int /*soundId*/, const char* /*filePath*/, int /*loopCount*/,
                               double /*pitch*/, double /*pan*/, int /*gain*/, bool /*publish*/,
                               int /*value1*/, int /*value2*/, int /*value3*/, int /*value4*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::stopEffect(int /*soundId*/) { return kNotYetBuilt; }
int OrvoEngineImpl::stopAllEffects() { return kNotYetBuilt; }
int OrvoEngineImpl::preloadEffect(int /*soundId*/, const char* /*filePath*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::unloadEffect(int /*soundId*/) { return kNotYetBuilt; }
int OrvoEngineImpl::pauseEffect(int /*soundId*/) { return kNotYetBuilt; }
int OrvoEngineImpl::pauseAllEffects() { return kNotYetBuilt; }
int OrvoEngineImpl::resumeEffect(int /*soundId*/) { return kNotYetBuilt; }
int OrvoEngineImpl::resumeAllEffects() { return kNotYetBuilt; }
int OrvoEngineImpl::startChannelMediaRelay(const ChannelMediaRelayConfiguration* /*config*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::updateChannelMediaRelay(const ChannelMediaRelayConfiguration* /*config*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::stopChannelMediaRelay() { return kNotYetBuilt; }
void OrvoEngineImpl::addClientLog(int /*level*/, const char* /*message*/, const char* /*file*/,
                                  int /*line*/) {}
void OrvoEngineImpl::enablePPAPI(bool /*enabled*/) {}
int OrvoEngineImpl::playAVFileFromLibrary(const char* /*url*/, const char* /*streamInfo*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::unplayAVFileFromLibrary(const char* /*url*/) { return kNotYetBuilt; }
void OrvoEngineImpl::seekAVFileFromLibrary(const char* /*url*/, uint64_t /*position*/) {}
void OrvoEngineImpl::pauseAVFileFromLibrary(const char* /*url*/, bool /*pause*/) {}
int OrvoEngineImpl::joinOtherChannel(const char* /*channelId*/, const char* /*optionsJson*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::leaveOtherChannel(const char* /*optionsJson*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setAVFileFromLibraryToID(const char* /*url*/, const char* /*toID*/,
                                             const char* /*userId*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::setPublishToID(const char* /*sourceId*/, const char* /*toID*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::sendSassMsg2Server(const char* /*firstJson*/, const char* /*secondJson*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::publishWithToID(const char* /*sourceId*/, const char* /*toID*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::startChannelMediaRelayJson(const char* /*json*/) { return kNotYetBuilt; }
int OrvoEngineImpl::updateChannelMediaRelayJson(const char* /*json*/) { return kNotYetBuilt; }
int OrvoEngineImpl::startSpeakerCaptureWhileSharing() { return kNotYetBuilt; }
int OrvoEngineImpl::stopSpeakerCaptureWhileSharing() { return kNotYetBuilt; }
int OrvoEngineImpl::startRecordingVoiceClip(const char* /*filePath*/, int /*seconds*/, int /*type*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::stopRecordingVoiceClip(const char* /*clip*/) { return kNotYetBuilt; }
int OrvoEngineImpl::translateWavFileToText(const char* /*wavPath*/) { return kNotYetBuilt; }
int OrvoEngineImpl::eventReport(const char* eventJson) {
    if (RefPtr<OrvoChannelImpl> channel = RefPtr<OrvoChannelImpl>::adopt(getDefaultChannel()))
        channel->eventReport(eventJson);
    return kOrvoOk;
}
int OrvoEngineImpl::mediaEngineExtension(int /*value1*/, int /*value2*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setProperty(const char* /*id*/, const char* /*toID*/,
                                const char* /*propertiesJson*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::sendChatMsg(const char* /*toID*/, const char* /*msg*/,
                                const char* /*extraDataJson*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::pubMsg(const char* /*name*/, const char* /*id*/, const char* /*toID*/,
                           const char* /*dataJson*/, const char* /*associatedUserID*/,
                           const char* /*associatedMsgID*/, bool /*save*/,
                           const char* /*extraDataJson*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::delMsg(const char* /*name*/, const char* /*id*/, const char* /*toID*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::delMsg2(const char* /*name*/, const char* /*id*/, const char* /*toID*/,
                            const char* /*dataJson*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::sendCustomMessage(const char* /*name*/, const char* /*dataJson*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::evictUser(const char* /*id*/, int /*reason*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setPlaybackFaderGain(float /*gain*/) { return kNotYetBuilt; }
int OrvoEngineImpl::setSignalServerTranslateLanguage(const char* /*toID*/, const char* /*language*/) {
    return kNotYetBuilt;
}
int OrvoEngineImpl::setFromTranslateLanguage(const char* /*msg*/, const char* /*language*/) {
    return kNotYetBuilt;
}

} // namespace orvo
