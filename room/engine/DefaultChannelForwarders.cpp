#include "room/engine/DefaultChannelForwarders.h"

#include "room/OrvoChannelImpl.h"
#include "room/engine/ChannelMap.h"
#include "room/engine/NotYetBuilt.h"

namespace orvo {

int DefaultChannelForwarders::startPlayMovie(const char* /*mediafile*/, bool /*localOnly*/, bool /*loop*/,
                                   bool /*movieFlag*/, const char* /*extraInfo*/) {
    return kNotYetBuilt;
}
int DefaultChannelForwarders::stopPlayMovie(const char* /*mediafile*/) { return kNotYetBuilt; }
int DefaultChannelForwarders::pausePlayMovie(const char* /*mediafile*/) { return kNotYetBuilt; }
int DefaultChannelForwarders::getMovieInfo(const char* /*mediafile*/, int /*value1*/, int /*value2*/) {
    return kNotYetBuilt;
}
int DefaultChannelForwarders::resumePlayMovie(const char* /*mediafile*/) { return kNotYetBuilt; }
int64_t DefaultChannelForwarders::getMovieDuration(const char* /*mediafile*/) { return kNotYetBuilt; }
int64_t DefaultChannelForwarders::getMovieCurrentPosition(const char* /*mediafile*/) { return kNotYetBuilt; }
int DefaultChannelForwarders::setMoviePosition(const char* /*mediafile*/, int64_t /*position*/) {
    return kNotYetBuilt;
}
int DefaultChannelForwarders::setupLocalMovie(const char* /*mediafile*/, view_t /*view*/) {
    return kNotYetBuilt;
}
int DefaultChannelForwarders::adjustMoviePlayoutVolume(const char* /*mediafile*/, int /*volume*/) {
    return kNotYetBuilt;
}
int DefaultChannelForwarders::startScreenCaptureByDisplayId(uint32_t /*displayId*/,
                                                  const ScreenCaptureParameters* /*parameters*/) {
    return kNotYetBuilt;
}
int DefaultChannelForwarders::startScreenCaptureByWindowId(WindowId /*windowId*/,
                                                 const ScreenCaptureParameters* /*parameters*/) {
    return kNotYetBuilt;
}
void DefaultChannelForwarders::addExtWindowID(WindowId /*windowId*/) {}
void DefaultChannelForwarders::removeExtWindowID(WindowId /*windowId*/) {}
int DefaultChannelForwarders::stopScreenCapture() { return kNotYetBuilt; }
int DefaultChannelForwarders::renewToken(const char* token) {
    RefPtr<OrvoChannelImpl> channel = channels_.defaultChannel();
    return channel ? channel->renewToken(token) : kOrvoFailed;
}
int DefaultChannelForwarders::subscribe(const char* /*connectionId*/) { return kNotYetBuilt; }
int DefaultChannelForwarders::unsubscribe(const char* /*connectionId*/) { return kNotYetBuilt; }
int DefaultChannelForwarders::publish(const char* /*sourceId*/) { return kNotYetBuilt; }
int DefaultChannelForwarders::unPublish(const char* /*sourceId*/) { return kNotYetBuilt; }
int DefaultChannelForwarders::setPublishStreamInfo(const char* /*info*/, const char* /*sourceId*/) {
    return kNotYetBuilt;
}
void DefaultChannelForwarders::addClientLog(int /*level*/, const char* /*message*/, const char* /*file*/,
                                  int /*line*/) {}

} // namespace orvo
