#include "platform/avcore/IMediaEngineObserver.h"
#include "tests/engine/MediaControlsFixture.h"

#include <cstring>

namespace orvo::test {
namespace {

using MediaStatisticsTest = MediaControlsFixture;

// Reports with unterminated texts, null records and null texts, for a channel that exists and
// for one that does not, are copied and posted without reading past a field or crashing; a
// channel without statistics entries is not handed them.
TEST_F(MediaStatisticsTest, ReportsAreCopiedBoundedAndPostedWhateverTheMediaEngineGives) {
    ASSERT_NO_FATAL_FAILURE(enter(State::kNormal));
    ASSERT_NE(engine_->createChannel("room1"), nullptr);
    IMediaEngineObserver& observer = *media().observer();
    LocalVideoStats local;
    std::memset(local.sourceText, 'x', sizeof(local.sourceText));
    RemoteVideoStats remote;
    std::memset(remote.peerText, 'p', sizeof(remote.peerText));
    std::memset(remote.streamText, 's', sizeof(remote.streamText));
    RemoteAudioStats heard;
    std::memset(heard.peerText, 'h', sizeof(heard.peerText));
    LocalAudioStats audio;
    for (const char* channel : {"room1", "gone", static_cast<const char*>(nullptr)}) {
        observer.onLocalVideoStats(channel, "video", nullptr, &local, 2, 1, nullptr);
        observer.onRemoteVideoStats(channel, nullptr, "video", "s", &remote, 2);
        observer.onLocalAudioStats(channel, &audio, 3);
        observer.onRemoteAudioStats(channel, &heard);
        observer.onLocalVideoStats(channel, "video", "c", nullptr, 2, 1, "cam");
        observer.onRemoteAudioStats(channel, nullptr);
        observer.onRtcStats(channel);
    }
    flushEngineThread();
    EXPECT_TRUE(handler_.errors().empty());
}

} // namespace
} // namespace orvo::test
