/*
 * Records each call in the journal and keeps one piece of state, the set of source ids with a
 * vertical flip. setFlipMode and removeSource change that set; processFrame looks the source up in
 * it before turning the picture upside down. The effect, keystone and directory calls leave
 * nothing but their journal entry.
 */
#include "platform/warpkit/StandInKeystoningMgr.h"

#include "platform/avcore/CallJournal.h"

#include <algorithm>
#include <vector>

namespace orvo {

namespace {

// Null becomes an empty text, because building a std::string from a null pointer is undefined.
std::string textOf(const char* text) {
    return text ? text : "";
}

// Swaps whole strides from both ends towards the middle through a one-row buffer. Of 5 rows, 0
// swaps with 4 and 1 with 3, while row 2 stays; with 0 or 1 rows nothing moves.
void flipPlane(uint8_t* plane, int stride, int rows) {
    if (!plane || stride <= 0)
        return;
    std::vector<uint8_t> row(static_cast<size_t>(stride));
    for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = plane + static_cast<size_t>(top) * stride;
        uint8_t* b = plane + static_cast<size_t>(bottom) * stride;
        std::copy(a, a + stride, row.data());
        std::copy(b, b + stride, a);
        std::copy(row.begin(), row.end(), b);
    }
}

} // namespace

StandInKeystoningMgr::StandInKeystoningMgr(CallJournal& journal) : journal_(journal) {}

void StandInKeystoningMgr::addSource(const char* sourceId) {
    journal_.record("addSource", textOf(sourceId));
}

void StandInKeystoningMgr::removeSource(const char* sourceId) {
    journal_.record("removeSource", textOf(sourceId));
    std::lock_guard<std::mutex> lock(mutex_);
    verticalFlips_.erase(textOf(sourceId));
}

int StandInKeystoningMgr::setFlipMode(const char* sourceId, bool horizontal, bool vertical) {
    // The flags are journalled as 0 or 1: ("cam", false, true) gives "cam,0,1".
    journal_.record("setFlipMode", textOf(sourceId) + "," + std::to_string(horizontal) + "," +
                                       std::to_string(vertical));
    std::lock_guard<std::mutex> lock(mutex_);
    if (vertical)
        verticalFlips_.insert(textOf(sourceId));
    else
        verticalFlips_.erase(textOf(sourceId));
    return 0;
}

int StandInKeystoningMgr::setBeautyEffectOptions(const char* sourceId, bool enabled,
                                                 const BeautyOptions* /*options*/) {
    journal_.record("setBeautyEffectOptions", textOf(sourceId) + "," + std::to_string(enabled));
    return 0;
}

int StandInKeystoningMgr::setVideoEffectOptions(const char* sourceId, bool enabled,
                                                const VideoEffectOptions* /*options*/) {
    journal_.record("setVideoEffectOptions", textOf(sourceId) + "," + std::to_string(enabled));
    return 0;
}

int StandInKeystoningMgr::correctKeystoning(const char* sourceId, const KeystonePoint* from,
                                            const KeystonePoint* to) {
    journal_.record("correctKeystoning", textOf(sourceId));
    // The points are only tested for null, never read.
    return from && to ? 0 : -1;
}

int StandInKeystoningMgr::resetKeystoning(const char* sourceId) {
    journal_.record("resetKeystoning", textOf(sourceId));
    return 0;
}

void StandInKeystoningMgr::processFrame(const char* sourceId, VideoFrame* frame) {
    journal_.record("processFrame", textOf(sourceId));
    if (!frame)
        return;
    {
        // The lock covers the lookup alone, so a long flip does not hold up setFlipMode on another
        // thread.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!verticalFlips_.count(textOf(sourceId)))
            return;
    }
    // I420 chroma has half the rows, rounded up: a height of 5 gives 3.
    const int chromaRows = (frame->height + 1) / 2;
    flipPlane(frame->yBuffer, frame->yStride, frame->height);
    flipPlane(frame->uBuffer, frame->uStride, chromaRows);
    flipPlane(frame->vBuffer, frame->vStride, chromaRows);
}

void StandInKeystoningMgr::setModuleDirectory(const char* folder) {
    journal_.record("setModuleDirectory", textOf(folder));
}

void StandInKeystoningMgr::setTempDirectory(const char* folder) {
    journal_.record("setTempDirectory", textOf(folder));
}

} // namespace orvo
