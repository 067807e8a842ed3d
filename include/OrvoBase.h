#pragma once

#include <cstdint>

namespace orvo {

/// A render target of the application (a native window or view). Pointer-sized, since on
/// 64-bit builds window handles are.
typedef void* view_t;

/// A capturable window. Pointer-sized for the same reason as view_t.
typedef std::uintptr_t WindowId;

/// Results returned by the engine and channel operations and passed to onError.
enum ErrorCode : int {
    /// Success.
    kOrvoOk = 0,
    /// Refused or failed without a code of its own.
    kOrvoFailed = -1,
    /// A general error.
    kOrvoErrGeneric = 1,
    /// An argument was refused.
    kOrvoErrInvalidArgument = 2,
    /// Not supported.
    kOrvoErrNotSupported = 4,
    /// The room or the screen refused.
    kOrvoErrJoinRefused = 5,
    /// initialize has not succeeded yet.
    kOrvoErrNotInitialized = 7,
    /// A default channel or network test exists already.
    kOrvoErrAlreadyExists = 16,
    /// The channel joins or has joined already.
    kOrvoErrAlreadyJoined = 17,
    /// The media engine could not be made.
    kOrvoErrMediaEngineCreation = 22,
    /// The channel is not joined.
    kOrvoErrNotJoined = 113,
};

/// The channel connection state passed to onChannelConnectionState.
enum ConnectionState : int {
    /// Not connected.
    kConnectionStateDisconnected = 1,
    /// Connecting for a join.
    kConnectionStateConnecting = 2,
    /// Joined.
    kConnectionStateConnected = 3,
    /// Lost the line; trying again.
    kConnectionStateReconnecting = 4,
    /// Gave up.
    kConnectionStateFailed = 5,
};

/// The kind of room a channel joins.
enum ChannelProfile : int {
    /// Everyone may publish.
    kChannelProfileCommunication = 0,
    /// Hosts publish, the audience watches.
    kChannelProfileLiveBroadcasting = 1,
};

/// The role of the local user in a live-broadcast channel.
enum ClientRole : int {
    /// Publishes.
    kClientRoleHost = 1,
    /// Only receives.
    kClientRoleAudience = 2,
};

/// The kind of a stream, as passed with stream and frame events.
enum MediaType : int {
    /// Audio.
    kMediaTypeAudio = 1,
    /// Camera video.
    kMediaTypeVideo = 3,
    kMediaTypeMedia = 4,  ///< a file played from the server library
    kMediaTypeFile = 5,  ///< a local movie
    /// Screen sharing.
    kMediaTypeScreen = 6,
};

/// External-device modes of InitContext.
enum ExternalDeviceMode : int {
    /// The media engine's own devices.
    kExternalDeviceNone = 0,
    /// The application supplies and takes the audio.
    kExternalDeviceAudio = 12,
};

/// Device-manager kinds of IOrvoEngine::getDeviceManager.
enum DeviceManagerType : int {
    /// The audio device manager.
    kDeviceManagerAudio = 1,
    /// The video device manager.
    kDeviceManagerVideo = 2,
};

} // namespace orvo
