#pragma once

#include <atomic>
#include <functional>
#include <mutex>

namespace orvo {

class IMediaEngine;

// The engine's media engine, for calls that reach it from the application's threads while the
// engine thread may be releasing it: each such call holds a use while it calls, and the
// release destroys the media engine only once the last use that found it has ended, so no call
// runs on in a destroyed media engine.
// Thread: any. A use only counts; the release's wait for the last one is no wait on any thread.
class MediaEngineHold {
public:
    // One call's hold on the media engine; get() is null when there is none (before
    // initialize, once the release took it, or without a hold at all).
    class Use {
    public:
        explicit Use(MediaEngineHold& hold) : Use(&hold) {}
        // A null hold holds no media engine.
        explicit Use(MediaEngineHold* hold);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        IMediaEngine* get() const { return media_; }
        IMediaEngine* operator->() const { return media_; }
        explicit operator bool() const { return media_ != nullptr; }

    private:
        MediaEngineHold* hold_;
        IMediaEngine* media_ = nullptr;
    };

    // The media engine initialize made.
    void set(IMediaEngine* media);
    // The media engine without a use: for the engine thread, where the release cannot run
    // between the read and the call.
    IMediaEngine* current() const { return media_.load(); }
    // Takes the media engine away, so later uses find none, and runs unused with it once no
    // use that found it is left: at once when none is under way, else on the thread whose use
    // ends last. Without a media engine it runs at once with null.
    void retire(std::function<void(IMediaEngine*)> unused);

private:
    // Runs the retired step once no use is under way and one waits.
    void runRetiredWhenUnused();

    std::atomic<IMediaEngine*> media_{nullptr};
    std::atomic<int> uses_{0};
    std::mutex retiredMutex_;
    std::function<void()> retired_;  // guarded by retiredMutex_
};

} // namespace orvo
