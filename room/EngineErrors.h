#pragma once

namespace orvo {

// The texts the engine passes with onError; the application may compare them, so they are
// kept exact, misspelling included: createChannel's refusal says "initilize", the joins'
// refusal says "initialize".
inline constexpr const char* kNotInitializedForChannelMessage =
    "Please first invoke initilize function.";
inline constexpr const char* kNotInitializedForJoinMessage =
    "Please first invoke initialize function.";
inline constexpr const char* kNetworkTestingMessage = "Network testing is in progress.";
inline constexpr const char* kChannelIdTooLongMessage =
    "ChannelId must less than 64 letters or numbers.";

} // namespace orvo
