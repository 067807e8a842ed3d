#include "room/engine/GainStage.h"

#include "logger/SdkLog.h"
#include "platform/avcore/IAudioFader.h"
#include "platform/avcore/MediaEngineExports.h"

#include <cstdint>

namespace orvo {

GainStage::~GainStage() {
    deleteFader();
}

int GainStage::setGain(float gain) {
    CritScope lock(&lock_);
    if (!fader_)
        fader_ = create_audio_fader(true, false);
    if (!fader_)
        return -1;
    fader_->setGain(gain);
    return 0;
}

void GainStage::process(AudioFrame* frame, const char* function) {
    if (!frame)
        return;
    bool matches = true;
    {
        CritScope lock(&lock_);
        if (!fader_)
            return;
        // Checked before the fader touches the samples: a frame whose fields do not describe
        // the block the fader would handle could make it read past the buffer.
        const int64_t expected = static_cast<int64_t>(frame->samples) * frame->bytesPerSample *
                                 frame->channels;
        matches = frame->buffer && expected > 0 && fader_->frameSize(frame) == expected;
        if (matches)
            fader_->process(frame);
    }
    if (!matches)
        sdkLog(kLogWarning, function, __FILE__, __LINE__, "%s", mismatchText_);
}

void GainStage::deleteFader() {
    CritScope lock(&lock_);
    delete_audio_fader(fader_);
    fader_ = nullptr;
}

} // namespace orvo
