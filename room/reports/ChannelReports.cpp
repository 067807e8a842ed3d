/*
 * Gathers what the channel knows at the moment of a report, has a record function turn it into
 * text and hands that text to the reporter. configure() has to come first: until it has made the
 * reporter and set a transfer client, nothing is posted. The action id and line are read anew for
 * each event, so a record carries the values current when it is made. No state here is locked,
 * which is why calls must stay on one thread.
 */
#include "room/reports/ChannelReports.h"

#include "common/BuiltInEndpoints.h"
#include "room/ChannelErrors.h"
#include "room/ChannelSessionInfo.h"
#include "room/channel/IChannelCore.h"
#include "room/channel/media/CurrentDevice.h"
#include "room/channel/media/DeviceStatusTables.h"
#include "room/reports/ConnectReport.h"
#include "room/reports/DeviceReport.h"

#include <cassert>

namespace orvo {

void ChannelReports::configure(const std::string& logUrlBase, const std::string& apiHost,
                               HttpTransferClient* transferClient, const std::string& appId,
                               const SdkClientInfo& clientInfo) {
    assert(core_.onEngineThread());
    // Only the first call chooses the endpoints, each falling back on its own: a given log URL
    // with an empty API host keeps that URL and takes the production host. Endpoints passed later
    // have no effect, since a new reporter would start its ids at 100 again.
    if (!reporter_) {
        const EndpointSet& production = productionEndpoints();
        reporter_ = std::make_unique<ChannelReporter>(
            logUrlBase.empty() ? production.logUrlBase : logUrlBase,
            apiHost.empty() ? production.apiHost : apiHost);
    }
    // Unlike the endpoints, the client, app id and client info are replaced on every call. A null
    // client keeps the reporter but makes canPost() false until a later call brings one.
    reporter_->setTransferClient(transferClient);
    appId_ = appId;
    clientInfo_ = clientInfo;
}

// Built afresh for each event from the core's session, the client info of configure() and the two
// values set on this object. Those two are empty strings until their setters are called.
EventReportContext ChannelReports::eventReportContext() const {
    EventReportContext context;
    context.appId = appId_;
    context.actionId = actionId_;
    context.userId = core_.localUserId();
    context.companyId = core_.sessionInfo().companyId;
    context.companyType = core_.sessionInfo().companyType;
    context.serialType = core_.sessionInfo().serialType;
    context.serialId = core_.sessionInfo().serialId;
    context.clientIp = core_.sessionInfo().location.self_ip;
    context.line = line_;
    context.osVersion = clientInfo_.osVersion;
    context.cpuArchitecture = clientInfo_.cpuArchitecture;
    context.sdkVersion = clientInfo_.sdkVersion;
    return context;
}

void ChannelReports::reportMediaEvent(const std::string& event, const std::string& description,
                                       const std::string& streamId,
                                       const std::string& targetUserId, bool state) {
    assert(core_.onEngineThread());
    // Tested before the record is built, so a channel that cannot post does no text work. The null
    // test also protects the call below when configure() has not run.
    if (!reporter_ || !reporter_->canPost())
        return;
    // The braces fill the event by position and four of its five values are strings, so swapping
    // two still compiles but reports them under the wrong names.
    reporter_->postEvent(mediaEventRecord(eventReportContext(),
                                          {event, description, streamId, targetUserId, state}));
}

void ChannelReports::reportChannelModeMismatch(const std::string& event,
                                                const std::string& description,
                                                const std::string& streamId,
                                                const std::string& targetUserId,
                                                const std::string& message) {
    assert(core_.onEngineThread());
    if (!reporter_ || !reporter_->canPost())
        return;
    reporter_->postEvent(channelModeMismatchRecord(
        eventReportContext(), {event, description, streamId, targetUserId, false}, message));
}

void ChannelReports::reportJoinFailure(const std::string& event, const std::string& description,
                                        const std::string& streamId,
                                        const std::string& targetUserId, int code,
                                        const std::string& message) {
    assert(core_.onEngineThread());
    if (!reporter_ || !reporter_->canPost())
        return;
    reporter_->postEvent(joinFailureRecord(
        eventReportContext(), {event, description, streamId, targetUserId, false}, code, message));
}

void ChannelReports::reportSignalReconnect(const std::string& event,
                                            const std::string& description,
                                            const std::string& streamId,
                                            const std::string& targetUserId) {
    assert(core_.onEngineThread());
    if (!reporter_ || !reporter_->canPost())
        return;
    reporter_->postEvent(signalReconnectRecord(
        eventReportContext(), {event, description, streamId, targetUserId, false}));
}

int ChannelReports::eventReport_i(const std::optional<std::string>& json) {
    assert(core_.onEngineThread());
    std::string record;
    // The null test must stand first, as it guards the dereference. Both failures end in the same
    // error and -1 before the reporter is looked at, so a bad text is refused even on a channel
    // that cannot post.
    if (!json || !applicationEventRecord(*json, eventReportContext(), record)) {
        core_.onError(kOrvoErrInvalidArgument, kEventReportErrorMessage);
        return kOrvoFailed;
    }
    // canPost() need not be asked, since postEvent() does nothing without a client. The 0 below
    // says that the text was accepted, not that it was sent.
    if (reporter_)
        reporter_->postEvent(record);
    return kOrvoOk;
}

// The code stays 64 bits wide up to the record, unlike the int of a join failure; narrowing it on
// the way could change large values.
void ChannelReports::reportAckFailure(const std::string& event, const std::string& description,
                                       const std::string& streamId,
                                       const std::string& targetUserId, int64_t code,
                                       const std::string& message) {
    assert(core_.onEngineThread());
    if (!reporter_ || !reporter_->canPost())
        return;
    reporter_->postEvent(ackFailureRecord(
        eventReportContext(), {event, description, streamId, targetUserId, false}, code, message));
}

void ChannelReports::reportCameraOpen(const std::string& event, const std::string& description,
                                       const std::string& streamId,
                                       const std::string& targetUserId, int32_t errorCode,
                                       const std::string& deviceName) {
    assert(core_.onEngineThread());
    if (!reporter_ || !reporter_->canPost())
        return;
    reporter_->postEvent(cameraOpenRecord(eventReportContext(),
                                          {event, description, streamId, targetUserId, false},
                                          errorCode, deviceName));
}

void ChannelReports::reportMicOpen(const std::string& event, const std::string& description,
                                    const std::string& streamId, const std::string& targetUserId,
                                    int32_t errorCode, const std::string& deviceName) {
    assert(core_.onEngineThread());
    if (!reporter_ || !reporter_->canPost())
        return;
    reporter_->postEvent(micOpenRecord(eventReportContext(),
                                       {event, description, streamId, targetUserId, false},
                                       errorCode, deviceName));
}

ReportedDevice ChannelReports::currentCamera() {
    // One lookup gives both the name to report and the key that finds the status, so the two
    // belong to the same camera even if the current one changes later.
    const CurrentDevice camera = CurrentDevice::camera(core_.mediaEngine());
    return ReportedDevice{camera.name, core_.deviceStatus().cameraStatus(camera.key)};
}

ReportedDevice ChannelReports::currentMicrophone() {
    const CurrentDevice microphone = CurrentDevice::microphone(core_.mediaEngine());
    return ReportedDevice{microphone.name, core_.deviceStatus().micStatus(microphone.key)};
}

// The speaker keeps no status: the reports call it usable whatever it did.
ReportedDevice ChannelReports::currentSpeaker() {
    // The empty reason is not read by either report: the connect report writes just the speaker's
    // name, and the device record puts a constant "true" beside it.
    return ReportedDevice{CurrentDevice::speaker(core_.mediaEngine()).name, std::nullopt};
}

void ChannelReports::reportConnectInfo(int32_t clientRole, int32_t connectTimeMs) {
    assert(core_.onEngineThread());
    if (!reporter_ || !reporter_->canPost())
        return;
    ConnectReportInputs inputs;
    inputs.serialId = core_.sessionInfo().serialId;
    inputs.companyId = core_.sessionInfo().companyId;
    inputs.userId = core_.localUserId();
    inputs.clientRole = clientRole;
    inputs.selfIp = core_.sessionInfo().location.self_ip;
    inputs.city = core_.sessionInfo().location.city;
    inputs.deviceModel = clientInfo_.deviceModel;
    inputs.cpuArchitecture = clientInfo_.cpuArchitecture;
    inputs.sdkVersion = clientInfo_.sdkVersion;
    inputs.osVersion = clientInfo_.osVersion;
    inputs.connectTimeMs = connectTimeMs;
    inputs.camera = currentCamera();
    inputs.microphone = currentMicrophone();
    inputs.speaker = currentSpeaker();
    reporter_->postConnect(connectReportText(inputs));
}

void ChannelReports::reportDeviceInfo(bool released) {
    assert(core_.onEngineThread());
    // All the tests come before the first value is read, so a report that is not sent has no
    // effect on the meter used below.
    if (!reporter_ || !reporter_->canPost() || !core_.mediaEngine() || released)
        return;
    DeviceReportInputs inputs;
    inputs.appId = appId_;
    inputs.userId = core_.localUserId();
    inputs.companyId = core_.sessionInfo().companyId;
    inputs.serialId = core_.sessionInfo().serialId;
    inputs.processorCount = clientInfo_.cpuCount;
    // The meter measures from one reading to the next, so this call also begins a new span for the
    // statistics that share it.
    inputs.cpuRate = processMetrics_.measure();
    inputs.camera = currentCamera();
    inputs.microphone = currentMicrophone();
    inputs.speaker = currentSpeaker();
    reporter_->postDevice(deviceRecordText(inputs));
}

} // namespace orvo
