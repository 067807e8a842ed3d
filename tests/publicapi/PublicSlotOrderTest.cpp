/*
 * Compares the slot of every listed operation with its place in a handwritten list. Four list
 * macros hold the operation names of the engine, the engine handler, the channel handler and the
 * channel. Each test expands one list into name and slot pairs, with the slots looked up from the
 * interface's member pointers, asserts the number of entries and then passes them to
 * expectConsecutiveSlots. The lists are compared with the headers and never generated from them,
 * so a change of order on either side alone makes a test fail.
 */
#include "IOrvoChannel.h"
#include "IOrvoChannelEventHandler.h"
#include "IOrvoEngine.h"
#include "IOrvoEngineEventHandler.h"
#include "VtableSlot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The slot order of the public interfaces is the binary contract with applications: an
// application built against one header and a library built against another meet only by slot
// number. These lists are that contract, written down apart from the headers.

namespace orvo {
namespace {

// The name serves the failure message only; the comparison uses the slot.
struct Slot {
    std::string name;
    std::ptrdiff_t slot;
};

// X is the name of another macro, which is applied to each operation in turn. An entry's position,
// counted from 0, is its expected slot: initialize is 0, release is 1 and setFromTranslateLanguage
// is 161. An entry inserted in the middle raises the expected slot of everything behind it, while
// one added at the end leaves the existing numbers alone. The count asserted in the test has to
// change along with the list.
#define ENGINE_OPERATIONS(X) \
    X(initialize) \
    X(release) \
    X(registerEventHandler) \
    X(unregisterEventHandler) \
    X(enableMultiStream) \
    X(getValidWindowList) \
    X(destroyValidWindowList) \
    X(joinChannel) \
    X(leaveChannel) \
    X(getConnectionState) \
    X(getDeviceManager) \
    X(enableLocalAudio) \
    X(enableVideo) \
    X(disableVideo) \
    X(enableAudio) \
    X(disableAudio) \
    X(setVideoEncoderConfiguration) \
    X(setLocalRenderMode) \
    X(setRemoteRenderMode) \
    X(setupLocalVideo) \
    X(startPreview) \
    X(stopPreview) \
    X(setupRemoteVideo) \
    X(setupRemoteVideoWithUserID) \
    X(publish) \
    X(unPublish) \
    X(subscribe) \
    X(unsubscribe) \
    X(isLocalAudioMuted) \
    X(muteLocalAudioStream) \
    X(muteAllRemoteAudioStreams) \
    X(muteRemoteAudioStream) \
    X(muteLocalVideoStream) \
    X(enableLocalVideo) \
    X(setCameraFlipMode) \
    X(correctCameraKeystoning) \
    X(resetCameraKeystoning) \
    X(setBeautyEffectOptions) \
    X(setVideoEffectOptions) \
    X(muteAllRemoteVideoStreams) \
    X(muteRemoteVideoStream) \
    X(muteRemoteVideoByStream) \
    X(enableAudioVolumeIndication) \
    X(startPlayMovie) \
    X(stopPlayMovie) \
    X(pausePlayMovie) \
    X(getMovieInfo) \
    X(resumePlayMovie) \
    X(renewToken) \
    X(getMovieDuration) \
    X(getMovieCurrentPosition) \
    X(setMoviePosition) \
    X(setupLocalMovie) \
    X(adjustMoviePlayoutVolume) \
    X(adjustRecordingSignalVolume) \
    X(adjustPlaybackSignalVolume) \
    X(adjustUserPlaybackSignalVolume) \
    X(startScreenCaptureByDisplayId) \
    X(startScreenCaptureByWindowId) \
    X(addExtWindowID) \
    X(removeExtWindowID) \
    X(stopScreenCapture) \
    X(setChannelProfile) \
    X(setClientRole) \
    X(registerAudioFrameObserver) \
    X(unRegisterAudioFrameObserver) \
    X(unRegisterAllAudioFrameObservers) \
    X(registerVideoFrameObserver) \
    X(unRegisterVideoFrameObserver) \
    X(unRegisterAllVideoFrameObservers) \
    X(registerPacketObserver) \
    X(unRegisterPacketObserver) \
    X(unRegisterAllPacketObservers) \
    X(addExternalVideoSource) \
    X(deleteExternalVideoSource) \
    X(pushFrame) \
    X(setExternalAudioSource) \
    X(setExternalAudioSink) \
    X(pushAudioFrame) \
    X(pullAudioFrame) \
    X(setRecordingAudioFrameParameters) \
    X(setPlaybackAudioFrameParameters) \
    X(enableDualStreamMode) \
    X(setRemoteVideoStreamType) \
    X(setRemoteDefaultVideoStreamType) \
    X(setChannelOptionA) \
    X(setChannelOptionB) \
    X(setPublishStreamInfo) \
    X(addPublishStreamUrl) \
    X(removePublishStreamUrl) \
    X(setLiveTranscoding) \
    X(setLiveTranscodingJson) \
    X(startEchoTest) \
    X(stopEchoTest) \
    X(startLastmileProbeTest) \
    X(stopLastmileProbeTest) \
    X(startServerRecord) \
    X(stopServerRecord) \
    X(pauseServerRecord) \
    X(resumeServerRecord) \
    X(setAudioQuality) \
    X(setLocalVoicePitch) \
    X(setLocalVoiceEqualization) \
    X(setLocalVoiceReverb) \
    X(setAudioEffectPreset) \
    X(enableDeepLearningDenoise) \
    X(enableSoundPositionIndication) \
    X(setRemoteVoicePosition) \
    X(notSupportedA) \
    X(notSupportedB) \
    X(getEffectsVolume) \
    X(setEffectsVolume) \
    X(setVolumeOfEffect) \
    X(playEffect) \
    X(stopEffect) \
    X(stopAllEffects) \
    X(preloadEffect) \
    X(unloadEffect) \
    X(pauseEffect) \
    X(pauseAllEffects) \
    X(resumeEffect) \
    X(resumeAllEffects) \
    X(startChannelMediaRelay) \
    X(updateChannelMediaRelay) \
    X(stopChannelMediaRelay) \
    X(decompress) \
    X(joinChannelEx) \
    X(addClientLog) \
    X(reservedOperation) \
    X(enablePPAPI) \
    X(playAVFileFromLibrary) \
    X(unplayAVFileFromLibrary) \
    X(seekAVFileFromLibrary) \
    X(pauseAVFileFromLibrary) \
    X(setDeviceInfo) \
    X(joinOtherChannel) \
    X(leaveOtherChannel) \
    X(setAVFileFromLibraryToID) \
    X(setPublishToID) \
    X(sendSassMsg2Server) \
    X(publishWithToID) \
    X(startChannelMediaRelayJson) \
    X(updateChannelMediaRelayJson) \
    X(notSupportedC) \
    X(startSpeakerCaptureWhileSharing) \
    X(stopSpeakerCaptureWhileSharing) \
    X(createChannel) \
    X(startRecordingVoiceClip) \
    X(stopRecordingVoiceClip) \
    X(translateWavFileToText) \
    X(eventReport) \
    X(mediaEngineExtension) \
    X(setProperty) \
    X(sendChatMsg) \
    X(pubMsg) \
    X(delMsg) \
    X(delMsg2) \
    X(sendCustomMessage) \
    X(evictUser) \
    X(setPlaybackFaderGain) \
    X(setSignalServerTranslateLanguage) \
    X(setFromTranslateLanguage)

// The slot numbers that HandlerSlotCallTest.cpp uses for the engine handler are positions in this
// list: onJoinChannelSuccess is 2, onError is 33, OnSharedWindowClosed is 40 and
// onTranslatedChatMessage is 69. The reserved entries hold places in the numbering. Without
// reservedA, for example, OnSharedWindowClosed would move from 40 to 39.
#define ENGINE_HANDLER_OPERATIONS(X) \
    X(onChannelConnectionState) \
    X(onConnectionLost) \
    X(onJoinChannelSuccess) \
    X(onRejoinChannelSuccess) \
    X(onUserOnline) \
    X(onUserOffline) \
    X(onLeaveChannel) \
    X(onClientRoleChanged) \
    X(onSpeakerVolumes) \
    X(onActiveSpeaker) \
    X(onAudioDeviceVolumeChanged) \
    X(onFirstLocalVideoFrame) \
    X(onFirstRemoteVideoFrame) \
    X(onLocalVideoStateChanged) \
    X(onRemoteVideoStateChanged) \
    X(onLocalVideoStats) \
    X(onRemoteVideoStats) \
    X(onLocalAudioStats) \
    X(onRemoteAudioStats) \
    X(onLocalAudioStateChanged) \
    X(onRemoteAudioStateChanged) \
    X(onFirstLocalAudioFrame) \
    X(onFirstRemoteAudioFrame) \
    X(onLocalVideoSizeChange) \
    X(onRemoteVideoSizeChange) \
    X(onVideoDeviceStateChanged) \
    X(onAudioDeviceStateChanged) \
    X(onRtcStats) \
    X(onNetworkQuality) \
    X(onMovieStateChanged) \
    X(onFirstLocalVideoFrameEx) \
    X(onMovieProgress) \
    X(onAudioEffectFinish) \
    X(onError) \
    X(onUserPublished) \
    X(onUserUnpublished) \
    X(onTokenPrivilegeWillExpire) \
    X(onRequestToken) \
    X(reservedA) \
    X(reservedB) \
    X(OnSharedWindowClosed) \
    X(onDecompressResult) \
    X(onNetworkTestQuality) \
    X(onLastmileProbeReport) \
    X(onPermissionControl) \
    X(onAuditAlertFromStream) \
    X(onAuditAlertNoStream) \
    X(onAuditAlertFromChat) \
    X(onMicRecordingFile) \
    X(onTranslateWavFileToTextResult) \
    X(onStreamMessage) \
    X(onAVFileFromLibraryStatus) \
    X(onAVFileStateChanged) \
    X(onJoinOtherChannelResult) \
    X(reservedC) \
    X(onAddPublishStreamUrl) \
    X(onRemovePublishStreamUrl) \
    X(onSetLiveTranscoding) \
    X(onChannelMediaRelayStateChanged) \
    X(onChannelForceClosed) \
    X(onServerTimestamp) \
    X(onJoinSignalInfo) \
    X(onSetProperty) \
    X(onChatMessage) \
    X(onPubMsg) \
    X(onDelMsg) \
    X(onLocalUserEvicted) \
    X(onRecordControl) \
    X(onMsgListEnd) \
    X(onTranslatedChatMessage)

// Many names also occur in the engine handler's list, but the order differs, so a number cannot be
// carried over from one to the other: onError is 1 here and 33 there, onJoinChannelSuccess is 4
// here and 2 there. The entry reservedD takes slot 0 and so keeps onError at 1.
#define CHANNEL_HANDLER_OPERATIONS(X) \
    X(reservedD) \
    X(onError) \
    X(onChannelConnectionState) \
    X(onConnectionLost) \
    X(onJoinChannelSuccess) \
    X(onRejoinChannelSuccess) \
    X(onLeaveChannel) \
    X(onClientRoleChanged) \
    X(onUserOnline) \
    X(onUserOffline) \
    X(onRequestToken) \
    X(onTokenPrivilegeWillExpire) \
    X(onRtcStats) \
    X(onNetworkQuality) \
    X(onRemoteVideoStats) \
    X(onRemoteAudioStats) \
    X(onRemoteAudioStateChanged) \
    X(onFirstRemoteVideoFrame) \
    X(onRemoteVideoSizeChange) \
    X(onRemoteVideoStateChanged) \
    X(onFirstRemoteAudioFrame) \
    X(onMovieStateChanged) \
    X(onMovieProgress) \
    X(onAudioEffectFinish) \
    X(onUserPublished) \
    X(onUserUnpublished) \
    X(OnSharedWindowClosed) \
    X(onSpeakerVolumes) \
    X(onActiveSpeaker) \
    X(onAddPublishStreamUrl) \
    X(onRemovePublishStreamUrl) \
    X(onChannelMediaRelayStateChanged) \
    X(onSetLiveTranscoding) \
    X(onAVFileFromLibraryStatus) \
    X(onAVFileStateChanged) \
    X(onStreamMessage) \
    X(onSetProperty) \
    X(onChatMessage) \
    X(onPubMsg) \
    X(onDelMsg) \
    X(onLocalUserEvicted) \
    X(onRecordControl) \
    X(onMsgListEnd) \
    X(onTranslatedChatMessage)

// Positions in this list are not yet slot numbers, because the destructor's two slots come first:
// an entry's slot is its position plus 2. So enableMultiStream at position 0 has slot 2, release
// has slot 3 and requestChatTranslation at position 73 has slot 75. Operations shared with the
// engine have other numbers there, such as release in slot 1, and the spelling can differ too:
// unpublish here, unPublish there.
#define CHANNEL_OPERATIONS(X) \
    X(enableMultiStream) \
    X(release) \
    X(registerEventHandler) \
    X(joinChannel) \
    X(leaveChannel) \
    X(publish) \
    X(unpublish) \
    X(setPublishStreamInfo) \
    X(subscribe) \
    X(unsubscribe) \
    X(channelId) \
    X(renewToken) \
    X(setClientRole) \
    X(setRemoteRenderMode) \
    X(muteAllRemoteAudioStreams) \
    X(muteRemoteAudioStream) \
    X(muteAllRemoteVideoStreams) \
    X(muteRemoteVideoStream) \
    X(muteRemoteVideoByStream) \
    X(setRemoteVideoStreamType) \
    X(setRemoteDefaultVideoStreamType) \
    X(addPublishStreamUrl) \
    X(removePublishStreamUrl) \
    X(setLiveTranscoding) \
    X(setLiveTranscodingJson) \
    X(startChannelMediaRelay) \
    X(updateChannelMediaRelay) \
    X(startChannelMediaRelayJson) \
    X(updateChannelMediaRelayJson) \
    X(stopChannelMediaRelay) \
    X(getConnectionState) \
    X(startPlayMovie) \
    X(stopPlayMovie) \
    X(pausePlayMovie) \
    X(getMovieInfo) \
    X(resumePlayMovie) \
    X(getMovieDuration) \
    X(getMovieCurrentPosition) \
    X(setMoviePosition) \
    X(setupLocalMovie) \
    X(adjustMoviePlayoutVolume) \
    X(startScreenCaptureByDisplayId) \
    X(startScreenCaptureByWindowId) \
    X(addExtWindowID) \
    X(removeExtWindowID) \
    X(stopScreenCapture) \
    X(startSpeakerCaptureWhileSharing) \
    X(stopSpeakerCaptureWhileSharing) \
    X(adjustUserPlaybackSignalVolume) \
    X(playEffect) \
    X(stopEffect) \
    X(stopAllEffects) \
    X(preloadEffect) \
    X(unloadEffect) \
    X(pauseEffect) \
    X(pauseAllEffects) \
    X(resumeEffect) \
    X(resumeAllEffects) \
    X(getEffectsVolume) \
    X(setEffectsVolume) \
    X(setVolumeOfEffect) \
    X(playAVFileFromLibrary) \
    X(unplayAVFileFromLibrary) \
    X(seekAVFileFromLibrary) \
    X(pauseAVFileFromLibrary) \
    X(setProperty) \
    X(sendChatMsg) \
    X(pubMsg) \
    X(delMsg) \
    X(delMsg2) \
    X(sendCustomMessage) \
    X(evictUser) \
    X(setSignalServerTranslateLanguage) \
    X(requestChatTranslation)

// Expects entry i in slot firstSlot + i. EXPECT_EQ goes on after a mismatch, so two swapped
// operations show as two failures, and an operation inserted in the header but not in the list
// shows as a run of failures from that point to the end. The message gives the position in the
// list, which is not the slot when firstSlot is not 0. An empty list would pass, so callers assert
// the size first.
void expectConsecutiveSlots(const std::vector<Slot>& slots, std::ptrdiff_t firstSlot) {
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i].slot, firstSlot + static_cast<std::ptrdiff_t>(i))
            << slots[i].name << " is not at position " << i;
}

// C++ does not allow taking a destructor's address, so its place is shown indirectly. A virtual
// destructor declared before a listed operation would push that operation and all later ones up by
// two slots in this ABI; with slots 0 to 161 filled in list order, it can only come after them.
TEST(PublicSlotOrder, EngineHas162OperationsThenTheDestructor) {
// One word yields both the text for the message and the member pointer, so the two cannot drift
// apart. A name that the interface lacks stops the compilation. The comma at the end separates the
// entries, and a braced list accepts it after the last one.
#define ENGINE_SLOT(name) {#name, test::vtableSlot(&IOrvoEngine::name)},
    std::vector<Slot> slots = {ENGINE_OPERATIONS(ENGINE_SLOT)};
#undef ENGINE_SLOT
    // The count guards the end of the list: if the last entry were dropped, the others would still
    // be consecutive and the slot check alone would pass.
    ASSERT_EQ(slots.size(), 162u);
    expectConsecutiveSlots(slots, 0);
}

TEST(PublicSlotOrder, ChannelStartsWithItsDestructor) {
    // The destructor comes first and takes two slots (complete and deleting) in this ABI.
#define CHANNEL_SLOT(name) {#name, test::vtableSlot(&IOrvoChannel::name)},
    std::vector<Slot> slots = {CHANNEL_OPERATIONS(CHANNEL_SLOT)};
#undef CHANNEL_SLOT
    // These 74 operations fill slots 2 to 75.
    ASSERT_EQ(slots.size(), 74u);
    // Starting at 2 is what checks the destructor's place. If it moved behind the operations,
    // enableMultiStream would get slot 0 and each entry would be off by two.
    expectConsecutiveSlots(slots, 2);
}

// Applications implement this interface and the library calls it by slot, so a shift would reach
// the wrong callback. If an application's header had one more operation at the front, a library's
// call to slot 1 for onConnectionLost would land in onChannelConnectionState.
TEST(PublicSlotOrder, EngineHandlerHas70Operations) {
#define HANDLER_SLOT(name) {#name, test::vtableSlot(&IOrvoEngineEventHandler::name)},
    std::vector<Slot> slots = {ENGINE_HANDLER_OPERATIONS(HANDLER_SLOT)};
#undef HANDLER_SLOT
    ASSERT_EQ(slots.size(), 70u);
    // Starting at 0 also shows that no virtual destructor stands before the callbacks, unlike in
    // the channel interface.
    expectConsecutiveSlots(slots, 0);
}

TEST(PublicSlotOrder, ChannelHandlerHas44Operations) {
// Same macro name as in the test above but another interface. The #undef after each use is needed,
// since redefining a macro with a different body is an error.
#define HANDLER_SLOT(name) {#name, test::vtableSlot(&IOrvoChannelEventHandler::name)},
    std::vector<Slot> slots = {CHANNEL_HANDLER_OPERATIONS(HANDLER_SLOT)};
#undef HANDLER_SLOT
    // The 44 callbacks fill slots 0 to 43, and the last of them, onTranslatedChatMessage, is the
    // slot 43 that HandlerSlotCallTest.cpp calls.
    ASSERT_EQ(slots.size(), 44u);
    expectConsecutiveSlots(slots, 0);
}

} // namespace
} // namespace orvo
