#pragma once

#include "include/OrvoBase.h"
#include "room/IEngineMediaChannel.h"

#include <string>

namespace orvo {

class IChannelCore;

// What the channel does with the media engine's playback and window events: it publishes or
// withdraws the "file" stream of a local movie when the media engine asks, stops a movie that
// finished, and passes movie states and progress, closed shared windows and the data messages
// of streams on to the application (the default channel's to the engine handler, any other
// channel's to its own handler with the channel first; a missing handler is skipped).
// Thread: the entry points on any thread, their `_i` bodies on the engine thread (at once
// there, else posted); onStreamMessage on the engine thread only. Every application callback
// is made on the engine thread.
class PlaybackEvents {
public:
    explicit PlaybackEvents(IChannelCore& core) : core_(core) {}

    // The application hears text (the movie's path), state and reason; movieKey is dropped.
    void onMovieStateChanged(const std::string& movieKey, const std::string& text, int state,
                             int reason);
    // publish: the movie's stream as the media engine names it for the channel's user, with
    // the key as source id (the event's connection is not used); else the event's connection
    // is removed and withdrawn.
    void onMoviePublish(const std::string& connectionId, const std::string& movieKey,
                        bool publish, const std::string& streamInfo);
    // Closes the movie's connection, if any, and stops it; the application is not told.
    void onMovieFinish(const std::string& movieKey);
    // The four values pass unchanged.
    void onMovieProgress(const std::string& movie, int value1, int value2, int value3,
                         int value4);
    void OnSharedWindowClosed(WindowId windowId);
    // The application gets the bytes (valid during its callback only), also when there are
    // none; the buffer is let go once the callback returned.
    void onStreamMessage(const std::string& text, StreamMessageBytes bytes);

    // Engine thread.
    void onMovieStateChanged_i(const std::string& text, int state, int reason);
    void onMoviePublish_i(const std::string& connectionId, const std::string& movieKey,
                          bool publish, const std::string& streamInfo);
    void onMovieFinish_i(const std::string& movieKey);
    void onMovieProgress_i(const std::string& movie, int value1, int value2, int value3,
                           int value4);
    void OnSharedWindowClosed_i(WindowId windowId);

private:
    IChannelCore& core_;
};

} // namespace orvo
