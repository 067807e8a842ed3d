#pragma once

#include "OrvoBase.h"

#include <cstddef>

namespace orvo {

// Error codes a channel passes to onError beyond the common ErrorCode values (OrvoBase.h:
// 1 generic, 2 invalid argument, 5 join refused, 17 already joined, 113 not joined).
enum ChannelErrorCode : int {
    kChannelErrInvalidApp = 101,        // company, application or channel not valid
    kChannelErrUserBarred = 104,
    kChannelErrConcurrencyLimit = 107,
    kChannelErrTokenExpired = 109,
    kChannelErrTokenInvalid = 110,
    kChannelErrPublishFatal = 501,      // the server refused the publication for good (code 8)
    kChannelErrPublishFailed = 502,     // no stream id, or a failed "media" publication
    kChannelErrSubscribeFatal = 601,    // the server refused the subscription for good (code 8)
};

// The messages that go with them; the application may compare them, so they are kept exact.
inline constexpr const char* kHttpRequestFailedMessage = "http request failed";
inline constexpr const char* kAlreadyJoinedMessage =
    "You have already joined or been joining a channel.";
inline constexpr const char* kInvalidChannelIdMessage =
    "ChannelId must be composed of letters or numbers.";
// A user id or token that the API query cannot carry unencoded (isSafeQueryValue).
inline constexpr const char* kUnsafeQueryValueMessage =
    "User id and token must not hold '&', '=', '?', '#', '%', '+', blanks or control characters.";
// An app id or bundle id that the API query cannot carry unencoded (isSafeQueryValue).
inline constexpr const char* kUnsafeAppOrBundleIdMessage =
    "App id and bundle id must not hold '&', '=', '?', '#', '%', '+', blanks or control "
    "characters.";
// The longest user id and token a join takes, in bytes.
inline constexpr size_t kMaxUserIdOrTokenBytes = 1024;
inline constexpr const char* kUserIdOrTokenTooLongMessage =
    "User id and token must not be longer than 1024 bytes.";
// A user id with ':' (the separator of a connection id's parts).
inline constexpr const char* kUserIdWithColonMessage = "The user id may not contain ':'.";
// The getconfig request of a join could not be sent (the transport refused it).
inline constexpr const char* kGetConfigRefusedMessage = "The getconfig request could not be sent.";
// The renewToken request could not be sent (the transport refused it, a token too long for it).
inline constexpr const char* kRenewTokenRefusedMessage = "The renewToken request could not be sent.";
// Refusals read from a signalling acknowledgement.
inline constexpr const char* kChannelTypeMismatchMessage = "channel type is not match";
inline constexpr const char* kPublishFailedMessage = "publish failed";
inline constexpr const char* kNoChannelForSubscribeMessage = "channel is not exitst";
inline constexpr const char* kNoStreamForSubscribeMessage = "stream is not exist";
inline constexpr const char* kJoinOtherChannelFailedMessage = "join other channel failed";
// A join of a channel the server evicted the local user from.
inline constexpr const char* kEvictedChannelMessage =
    "The local user was evicted from this channel; release it and create a new one.";
// The application's own event report was no JSON object.
inline constexpr const char* kEventReportErrorMessage = "eventReport error param";
// The texts of the getconfig and renewToken refusals are in the table of JoinFailure.cpp.

} // namespace orvo
