#pragma once

#include "platform/warpkit/IAntiKeystoningMgr.h"

#include <mutex>
#include <set>
#include <string>

namespace orvo {

class CallJournal;

// The keystoning manager of this build: journals every call; frames of a source with a flip
// mode set are flipped for real (I420, in place).
// Thread: any, as IAntiKeystoningMgr; the journal and the flip set each lock.
class StandInKeystoningMgr : public IAntiKeystoningMgr {
public:
    explicit StandInKeystoningMgr(CallJournal& journal);
    ~StandInKeystoningMgr() override = default;

    void addSource(const char* sourceId) override;
    void removeSource(const char* sourceId) override;
    int setFlipMode(const char* sourceId, bool horizontal, bool vertical) override;
    int setBeautyEffectOptions(const char* sourceId, bool enabled,
                               const BeautyOptions* options) override;
    int setVideoEffectOptions(const char* sourceId, bool enabled,
                              const VideoEffectOptions* options) override;
    int correctKeystoning(const char* sourceId, const KeystonePoint* from,
                          const KeystonePoint* to) override;
    int resetKeystoning(const char* sourceId) override;
    void processFrame(const char* sourceId, VideoFrame* frame) override;
    void setModuleDirectory(const char* folder) override;
    void setTempDirectory(const char* folder) override;

private:
    CallJournal& journal_;
    std::mutex mutex_;
    std::set<std::string> verticalFlips_;
};

} // namespace orvo
