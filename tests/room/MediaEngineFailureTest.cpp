#include "tests/room/StreamChannelFixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

// What a channel does when the media engine fails it: a text it asks for comes back null, a
// start is refused. Each row fails one operation of the stand-in and follows what the room and
// the application see.

namespace orvo::test {
namespace {

using ::testing::ElementsAreArray;

class MediaEngineFailureTest : public StreamChannelFixture {
protected:
    // The tags (connection ids) of every "publish" sent from the message numbered from on.
    std::vector<std::string> publishTags(size_t from) const {
        const std::vector<FakeRoomTransport::SentMessage> sent = transport.sent();
        std::vector<std::string> tags;
        for (size_t i = from; i < sent.size(); ++i)
            if (sent[i].message.event == "publish")
                tags.push_back(sent[i].message.userText);
        return tags;
    }
};

// A publication whose connection the media engine does not name is not sent: a "publish"
// without a connection would put a stream in the room that nothing can negotiate, withdraw or
// publish again.
TEST_F(MediaEngineFailureTest, APublicationWithoutAConnectionIdSendsNothing) {
    const ScreenCaptureParameters screen{};
    const struct {
        const char* name;
        bool multiStream;
        const char* failing;  // the media-engine method that answers null
        std::function<void()> publish;
        std::vector<std::string> tags;
    } rows[] = {
        {"one stream: no connection for the camera and microphone", false,
         "audioConnectionIdForPublish", [this] { channel->publish("cam0"); },
         {}},
        {"multi-stream: no camera connection, the microphone goes alone", true,
         "videoConnectionIdForPublish", [this] { channel->publish("cam0"); },
         {"u1:audio:audio"}},
        {"multi-stream: no default source, the microphone goes alone", true,
         "getDefaultVideoSourceId", [this] { channel->publish(""); },
         {"u1:audio:audio"}},
        {"a movie's stream", false, "makeMediaFileConnectionId",
         [this] { onEngine([&] { channel->onMoviePublish("u1:file:k9", "k9", true, ""); }); },
         {}},
        {"a shared screen", false, "getScreenConnectionId",
         [&] { channel->startScreenCaptureByDisplayId(1, &screen); },
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        join(row.multiStream);
        media().setResult(row.failing, -1);
        const size_t sentBefore = transport.sent().size();
        row.publish();
        drain();
        EXPECT_THAT(publishTags(sentBefore), ElementsAreArray(row.tags));
        media().reset();
        leaveRoom();
    }
}

} // namespace
} // namespace orvo::test
