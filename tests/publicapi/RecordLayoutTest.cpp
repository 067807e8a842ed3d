#include "IOrvoEngine.h"
#include "OrvoRecords.h"
#include "OrvoStats.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

// Layouts that the media engine and applications share with the library byte for byte.
// Integers keep their widths; pointers and window handles are pointer-sized.

namespace orvo {
namespace {

// The media engine copies its statistics records by these sizes.
static_assert(sizeof(LocalVideoStats) == 1072);
static_assert(offsetof(LocalVideoStats, mediaType) == 1024);
static_assert(offsetof(LocalVideoStats, width) == 1024 + 8 * 4);
static_assert(sizeof(RemoteVideoStats) == 2088);
static_assert(offsetof(RemoteVideoStats, mediaType) == 2048);
static_assert(offsetof(RemoteVideoStats, extra) == 2048 + 7 * 4);
static_assert(sizeof(LocalAudioStats) == 12);
static_assert(sizeof(RemoteAudioStats) == 1060);
static_assert(offsetof(RemoteAudioStats, loss) == 1036);
static_assert(sizeof(SpeakerVolumeInfo) == 1032);

static_assert(offsetof(RtcStats, txKBitRate) == 28);
static_assert(offsetof(RtcStats, remoteVideoValue) == 44);
static_assert(std::is_same_v<decltype(RtcStats::cpuUsage), double>);

static_assert(sizeof(VideoEncoderConfiguration) == 9 * 4);
static_assert(sizeof(JoinChannelOptions) == 4);
static_assert(sizeof(LastmileProbeConfig) == 12);
static_assert(sizeof(LastmileProbeResult) == 24);
static_assert(sizeof(ScreenCaptureParameters) == 28);
static_assert(sizeof(TranscodingUser) == 1024 + 4 + 1024 + 5 * 4);
static_assert(offsetof(LiveTranscoding, transcodingStreams) == 8 * 4);
static_assert(offsetof(LiveTranscoding, audioSampleRate) ==
              8 * 4 + LiveTranscoding::kMaxStreams * sizeof(TranscodingUser) + 1024);

// Pointer-carrying fields hold a whole pointer on 64-bit builds.
static_assert(sizeof(view_t) == sizeof(void*));
static_assert(sizeof(WindowId) == sizeof(void*));
static_assert(sizeof(VideoCanvas::view) == sizeof(void*));
static_assert(sizeof(WindowInfo::windowId) == sizeof(void*));
static_assert(sizeof(VideoFrame::yBuffer) == sizeof(void*));
static_assert(offsetof(VideoFrame, yBuffer) % alignof(void*) == 0);
static_assert(offsetof(VideoFrame, rotation) == offsetof(VideoFrame, vBuffer) + sizeof(void*));
static_assert(sizeof(AudioFrame::buffer) == sizeof(void*));
static_assert(offsetof(AudioFrame, channels) == 8);  // the first three fields give the size
static_assert(sizeof(InitContext::handler) == sizeof(void*));
static_assert(sizeof(InitContext::parameters) == sizeof(void*));
static_assert(sizeof(ChannelMediaInfo) == 3 * sizeof(void*));
static_assert(offsetof(ChannelMediaRelayConfiguration, destCount) == sizeof(void*));

// Records are plain data: applications fill them, the engine copies them whole.
static_assert(std::is_trivially_copyable_v<LiveTranscoding>);
static_assert(std::is_trivially_copyable_v<VideoCanvas>);
static_assert(std::is_trivially_copyable_v<VideoFrame>);
static_assert(std::is_trivially_copyable_v<LocalVideoStats>);
static_assert(std::is_trivially_copyable_v<RtcStats>);

TEST(RecordLayout, DefaultsAreUsable) {
    InitContext context;
    EXPECT_EQ(context.handler, nullptr);
    EXPECT_EQ(context.externalDeviceMode, kExternalDeviceNone);
    LiveTranscoding transcoding;
    EXPECT_EQ(transcoding.streamCount, 0);
    EXPECT_EQ(transcoding.transcodingStreams[23].uid[0], '\0');
    JoinChannelOptions options;
    EXPECT_TRUE(options.autoSubscribeAudio && options.autoSubscribeVideo &&
                options.autoPublishAudio && options.autoPublishVideo);
}

} // namespace
} // namespace orvo
