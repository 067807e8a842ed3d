/*
 * Declares the adapter between the channel's callback interface, whose methods nearly all start
 * with a channel pointer, and the engine event printer, whose methods do not take one. The object
 * owns its line printer and its engine event printer, while the room progress belongs to the
 * caller and is shared with that engine event printer. Control only flows inwards: the channel
 * calls an override, which prints or forwards and then returns. The declaration order of the
 * private members matters, because one is built from another.
 */
#pragma once

#include "EngineEventPrinter.h"
#include "EventLine.h"
#include "RoomProgress.h"

#include <OrvoSdk.h>

// The demo's handler of the channel it made itself (one per process): prints every callback as
// one line, with the channel first, and tells the room progress about joining, users and
// leaving. Thread: called on the engine thread; never calls back into the channel. Lifetime:
// outlives the channel.
class ChannelEventPrinter final : public orvo::IOrvoChannelEventHandler {
public:
    // The object is tied to one channel id for life; there is no way to change it later. progress
    // is kept by reference, so the caller must keep it alive until this handler is gone.
    ChannelEventPrinter(const std::string& actor, const std::string& channelId,
                        RoomProgress& progress);

    // Every method below is marked override, so a parameter list that drifts from the interface
    // stops the build instead of quietly leaving a callback unhandled.
    void reservedD() override;
    void onError(orvo::IOrvoChannel* channel, int code, const char* message) override;
    void onChannelConnectionState(orvo::IOrvoChannel* channel, int state, int reason) override;
    void onConnectionLost(orvo::IOrvoChannel* channel) override;
    // Printed by this class itself and followed by a joined() call on the progress, as is the
    // rejoin below.
    void onJoinChannelSuccess(orvo::IOrvoChannel* channel, const char* uid, int elapsedMs) override;
    void onRejoinChannelSuccess(orvo::IOrvoChannel* channel, const char* uid,
                                int elapsedMs) override;
    // Forwarded, so the progress can learn of the leave only through events_.
    void onLeaveChannel(orvo::IOrvoChannel* channel, const orvo::RtcStats* stats) override;
    void onClientRoleChanged(orvo::IOrvoChannel* channel, int oldRole, int newRole) override;
    void onUserOnline(orvo::IOrvoChannel* channel, const char* uid, const char* properties,
                      int fromJoinList, const char* fromChannelName) override;
    void onUserOffline(orvo::IOrvoChannel* channel, const char* uid, int reason) override;
    void onRequestToken(orvo::IOrvoChannel* channel) override;
    void onTokenPrivilegeWillExpire(orvo::IOrvoChannel* channel, const char* token) override;
    void onRtcStats(orvo::IOrvoChannel* channel, const orvo::RtcStats* stats) override;
    void onNetworkQuality(orvo::IOrvoChannel* channel, const char* peerText, int quality1,
                          int quality2) override;
    // The stats pointers of this and the next callback are handed on as they come, with no null
    // check at this level; the receiving method has to deal with whatever arrives.
    void onRemoteVideoStats(orvo::IOrvoChannel* channel,
                            const orvo::RemoteVideoStats* stats) override;
    void onRemoteAudioStats(orvo::IOrvoChannel* channel,
                            const orvo::RemoteAudioStats* stats) override;
    void onRemoteAudioStateChanged(orvo::IOrvoChannel* channel, const char* uid, int state,
                                   int reason) override;
    void onFirstRemoteVideoFrame(orvo::IOrvoChannel* channel, const char* uid, int mediaType,
                                 const char* streamId, int width, int height) override;
    void onRemoteVideoSizeChange(orvo::IOrvoChannel* channel, const char* peerText, int mediaType,
                                 const char* streamText, int width, int height) override;
    void onRemoteVideoStateChanged(orvo::IOrvoChannel* channel, const char* peerText, int mediaType,
                                   const char* connectionId, int state, int reason,
                                   const char* streamInfo) override;
    void onFirstRemoteAudioFrame(orvo::IOrvoChannel* channel, const char* uid) override;
    void onMovieStateChanged(orvo::IOrvoChannel* channel, const char* movie, int state,
                             int reason) override;
    void onMovieProgress(orvo::IOrvoChannel* channel, const char* movie, int value1, int value2,
                         int value3, int value4) override;
    void onAudioEffectFinish(orvo::IOrvoChannel* channel, int soundId) override;
    void onUserPublished(orvo::IOrvoChannel* channel, const char* uid, int mediaType,
                         const char* connectionId) override;
    void onUserUnpublished(orvo::IOrvoChannel* channel, const char* uid, int mediaType,
                           const char* connectionId) override;
    // WindowId is passed by value, so nothing about the window has to outlive the call.
    void OnSharedWindowClosed(orvo::IOrvoChannel* channel, orvo::WindowId windowId) override;
    void onSpeakerVolumes(orvo::IOrvoChannel* channel, const orvo::SpeakerVolumeInfo* speakers,
                          unsigned count, int totalVolume) override;
    void onActiveSpeaker(orvo::IOrvoChannel* channel, const char* uid) override;
    void onAddPublishStreamUrl(orvo::IOrvoChannel* channel, const char* url) override;
    void onRemovePublishStreamUrl(orvo::IOrvoChannel* channel, const char* url) override;
    // The only callback with arguments, apart from the two joins, that does not go through
    // events_.
    void onChannelMediaRelayStateChanged(orvo::IOrvoChannel* channel, int state, int code) override;
    void onSetLiveTranscoding(orvo::IOrvoChannel* channel,
                              const orvo::LiveTranscoding* settings) override;
    void onAVFileFromLibraryStatus(orvo::IOrvoChannel* channel, const char* text1,
                                   const char* text2, int mediaType, const char* key, int status,
                                   const char* recorded) override;
    void onAVFileStateChanged(orvo::IOrvoChannel* channel, const char* uid, const char* sourceId,
                              int mediaType, bool paused, int64_t position) override;
    void onStreamMessage(orvo::IOrvoChannel* channel, const char* peerText, const char* data,
                         int length) override;
    void onSetProperty(orvo::IOrvoChannel* channel, const char* id, const char* fromId,
                       const char* properties) override;
    void onChatMessage(orvo::IOrvoChannel* channel, const char* fromId, const char* msg,
                       const char* extraData) override;
    // The order of the text parameters differs from onDelMsg: data sits before the associated ids
    // here and after ts there. Both lists must follow the interface, since the compiler cannot
    // tell one text from another.
    void onPubMsg(orvo::IOrvoChannel* channel, const char* id, const char* name, const char* fromId,
                  const char* toId, const char* data, const char* associatedUserId,
                  const char* associatedMsgId, unsigned ts, const char* extraData,
                  bool fromJoinList, int64_t seq) override;
    void onDelMsg(orvo::IOrvoChannel* channel, const char* id, const char* name, const char* fromId,
                  const char* toId, const char* associatedUserId, const char* associatedMsgId,
                  unsigned ts, const char* data, int64_t seq) override;
    void onLocalUserEvicted(orvo::IOrvoChannel* channel, int reason) override;
    void onRecordControl(orvo::IOrvoChannel* channel, const char* data) override;
    void onMsgListEnd(orvo::IOrvoChannel* channel) override;
    void onTranslatedChatMessage(orvo::IOrvoChannel* channel, const char* fromId, const char* msg,
                                 const char* extraData) override;

private:
    // Must stay declared before events_, which is built from it: members are built in declaration
    // order and destroyed in reverse, so line_ exists during the whole life of events_. Being
    // const, it keeps the actor and channel texts fixed between callbacks.
    const EventLine line_;
    // Receives every callback that has an engine form of the same shape. It is not const, as its
    // handler methods may change it.
    EngineEventPrinter events_;
    // The same object events_ was given. This class uses its own reference for nothing but
    // joined(), and a reference member also means the handler cannot be assigned.
    RoomProgress& progress_;
};
