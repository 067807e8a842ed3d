#include "room/engine/VideoViews.h"

#include "room/engine/NotYetBuilt.h"

namespace orvo {

int VideoViews::setupLocalVideo(const VideoCanvas* /*canvas*/) { return kNotYetBuilt; }
int VideoViews::startPreview(const char* /*sourceId*/) { return kNotYetBuilt; }
int VideoViews::stopPreview(const char* /*sourceId*/) { return kNotYetBuilt; }
int VideoViews::setupRemoteVideo(const char* /*streamId*/, view_t /*view*/) {
    return kNotYetBuilt;
}
int VideoViews::setupRemoteVideoWithUserID(const char* /*userId*/, view_t /*view*/) {
    return kNotYetBuilt;
}
int VideoViews::setLocalRenderMode(int /*renderMode*/, int /*mirrorMode*/) {
    return kNotYetBuilt;
}
int VideoViews::setRemoteRenderMode(const char* /*target*/, int /*renderMode*/,
                                        int /*mirrorMode*/) {
    return kNotYetBuilt;
}
int VideoViews::enableDualStreamMode(bool /*enabled*/) { return kNotYetBuilt; }
int VideoViews::setRemoteVideoStreamType(const char* /*uid*/, int /*streamType*/) {
    return kNotYetBuilt;
}
int VideoViews::setRemoteDefaultVideoStreamType(int /*streamType*/) { return kNotYetBuilt; }
int VideoViews::setChannelOptionA(int /*value*/) { return kNotYetBuilt; }
int VideoViews::setChannelOptionB(int /*value*/) { return kNotYetBuilt; }

} // namespace orvo
