#include "room/engine/RoomServiceForwarders.h"

#include "room/engine/NotYetBuilt.h"

namespace orvo {

int RoomServiceForwarders::playAVFileFromLibrary(const char* /*url*/, const char* /*streamInfo*/) {
    return kNotYetBuilt;
}
int RoomServiceForwarders::unplayAVFileFromLibrary(const char* /*url*/) { return kNotYetBuilt; }
void RoomServiceForwarders::seekAVFileFromLibrary(const char* /*url*/, uint64_t /*position*/) {}
void RoomServiceForwarders::pauseAVFileFromLibrary(const char* /*url*/, bool /*pause*/) {}
int RoomServiceForwarders::startServerRecord(int /*recordType*/, int /*convert*/, int /*layout*/) {
    return kNotYetBuilt;
}
int RoomServiceForwarders::stopServerRecord() { return kNotYetBuilt; }
int RoomServiceForwarders::pauseServerRecord() { return kNotYetBuilt; }
int RoomServiceForwarders::resumeServerRecord() { return kNotYetBuilt; }
int RoomServiceForwarders::joinOtherChannel(const char* /*channelId*/, const char* /*optionsJson*/) {
    return kNotYetBuilt;
}
int RoomServiceForwarders::leaveOtherChannel(const char* /*optionsJson*/) { return kNotYetBuilt; }
int RoomServiceForwarders::setAVFileFromLibraryToID(const char* /*url*/, const char* /*toID*/,
                                             const char* /*userId*/) {
    return kNotYetBuilt;
}
int RoomServiceForwarders::setPublishToID(const char* /*sourceId*/, const char* /*toID*/) {
    return kNotYetBuilt;
}
int RoomServiceForwarders::sendSassMsg2Server(const char* /*firstJson*/, const char* /*secondJson*/) {
    return kNotYetBuilt;
}
int RoomServiceForwarders::publishWithToID(const char* /*sourceId*/, const char* /*toID*/) {
    return kNotYetBuilt;
}
int RoomServiceForwarders::addPublishStreamUrl(const char* /*url*/) { return kNotYetBuilt; }
int RoomServiceForwarders::removePublishStreamUrl(const char* /*url*/) { return kNotYetBuilt; }
int RoomServiceForwarders::setLiveTranscoding(const LiveTranscoding* /*settings*/) { return kNotYetBuilt; }
int RoomServiceForwarders::setLiveTranscodingJson(const char* /*json*/) { return kNotYetBuilt; }
int RoomServiceForwarders::startChannelMediaRelay(const ChannelMediaRelayConfiguration* /*config*/) {
    return kNotYetBuilt;
}
int RoomServiceForwarders::updateChannelMediaRelay(const ChannelMediaRelayConfiguration* /*config*/) {
    return kNotYetBuilt;
}
int RoomServiceForwarders::startChannelMediaRelayJson(const char* /*json*/) { return kNotYetBuilt; }
int RoomServiceForwarders::updateChannelMediaRelayJson(const char* /*json*/) { return kNotYetBuilt; }
int RoomServiceForwarders::stopChannelMediaRelay() { return kNotYetBuilt; }
int RoomServiceForwarders::startSpeakerCaptureWhileSharing() { return kNotYetBuilt; }
int RoomServiceForwarders::stopSpeakerCaptureWhileSharing() { return kNotYetBuilt; }

} // namespace orvo
