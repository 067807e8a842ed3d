#include "room/engine/MediaEngineHold.h"

#include <utility>

namespace orvo {

// The count is raised before the pointer is read: a use that found the media engine is
// counted before the release can take it, so the release sees it under way.
MediaEngineHold::Use::Use(MediaEngineHold* hold) : hold_(hold) {
    if (!hold_)
        return;
    hold_->uses_.fetch_add(1);
    media_ = hold_->media_.load();
}

MediaEngineHold::Use::~Use() {
    if (hold_ && hold_->uses_.fetch_sub(1) == 1)
        hold_->runRetiredWhenUnused();
}

void MediaEngineHold::set(IMediaEngine* media) {
    media_.store(media);
}

void MediaEngineHold::retire(std::function<void(IMediaEngine*)> unused) {
    IMediaEngine* media = media_.exchange(nullptr);
    if (!media) {
        unused(nullptr);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(retiredMutex_);
        retired_ = [unused = std::move(unused), media] { unused(media); };
    }
    runRetiredWhenUnused();
}

void MediaEngineHold::runRetiredWhenUnused() {
    std::function<void()> retired;
    {
        std::lock_guard<std::mutex> lock(retiredMutex_);
        if (!retired_ || uses_.load() != 0)
            return;
        retired.swap(retired_);
    }
    retired();
}

} // namespace orvo
