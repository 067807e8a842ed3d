#pragma once

#include <cstdint>

namespace orvo {

// A render target of the application (a native window or view). Pointer-sized, since on
// 64-bit builds window handles are.
typedef void* view_t;

// A capturable window. Pointer-sized for the same reason as view_t.
typedef std::uintptr_t WindowId;

// Results returned by the engine and channel operations and passed to onError.
enum ErrorCode : int {
    kOrvoOk = 0,
    kOrvoFailed = -1,
    kOrvoErrGeneric = 1,
    kOrvoErrInvalidArgument = 2,
    kOrvoErrNotSupported = 4,
    kOrvoErrJoinRefused = 5,
    kOrvoErrNotInitialized = 7,
    kOrvoErrAlreadyExists = 16,
    kOrvoErrAlreadyJoined = 17,
    kOrvoErrMediaEngineCreation = 22,
    kOrvoErrNotJoined = 113,
};

// The channel connection state passed to onChannelConnectionState.
enum ConnectionState : int {
    kConnectionStateDisconnected = 1,
    kConnectionStateConnecting = 2,
    kConnectionStateConnected = 3,
    kConnectionStateReconnecting = 4,
    kConnectionStateFailed = 5,
};

enum ChannelProfile : int {
    kChannelProfileCommunication = 0,
    kChannelProfileLiveBroadcasting = 1,
};

enum ClientRole : int {
    kClientRoleHost = 1,
    kClientRoleAudience = 2,
};

// The kind of a stream, as passed with stream and frame events.
enum MediaType : int {
    kMediaTypeAudio = 1,
    kMediaTypeVideo = 3,
    kMediaTypeMedia = 4,   // a file played from the server library
    kMediaTypeFile = 5,    // a local movie
    kMediaTypeScreen = 6,
};

// External-device modes of InitContext.
enum ExternalDeviceMode : int {
    kExternalDeviceNone = 0,
    kExternalDeviceAudio = 12,
};

// Device-manager kinds of IOrvoEngine::getDeviceManager.
enum DeviceManagerType : int {
    kDeviceManagerAudio = 1,
    kDeviceManagerVideo = 2,
};

} // namespace orvo
