#pragma once

#include "tests/avcore/RecordingMediaObserver.h"

#include "platform/avcore/IMediaEngine.h"
#include "platform/avcore/MediaEngineExports.h"
#include "platform/avcore/MediaEngineScript.h"
#include "platform/thread/Event.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orvo::test {

// A fresh stand-in media engine with a recording observer for its events and frames.
class StandInEngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        script().reset();
        engine_ = createMediaEngine("", "");
        ASSERT_NE(engine_, nullptr);
        engine_->setObserver(&observer_);
        engine_->setFrameObserver(&observer_);
    }

    void TearDown() override {
        releaseMediaThread();
        destroyMediaEngine();
    }

    static MediaEngineScript& script() { return MediaEngineScript::instance(); }

    // Keeps the media thread busy until releaseMediaThread, so calls made meanwhile queue
    // their events behind the hold.
    void holdMediaThread() {
        hold_ = std::make_shared<Event>(true, false);
        script().emit([hold = hold_](IMediaEngineObserver*) { hold->Wait(Event::kForever); });
    }

    void releaseMediaThread() {
        if (hold_)
            hold_->Set();
    }

    // The comma-separated fields of an event's arguments; the last field keeps the rest.
    static std::vector<std::string> fields(const std::string& arguments, size_t count) {
        std::vector<std::string> parts;
        size_t start = 0;
        while (parts.size() + 1 < count) {
            const size_t comma = arguments.find(',', start);
            if (comma == std::string::npos)
                break;
            parts.push_back(arguments.substr(start, comma - start));
            start = comma + 1;
        }
        parts.push_back(arguments.substr(start));
        return parts;
    }

    IMediaEngine* engine_ = nullptr;
    RecordingMediaObserver observer_;

private:
    std::shared_ptr<Event> hold_;
};

} // namespace orvo::test
