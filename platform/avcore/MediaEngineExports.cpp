/*
 * Creates and destroys the single media engine of the process and hands out audio faders,
 * journaling these calls in the shared MediaEngineScript. A mutex held through creation and
 * destruction keeps at most one engine alive, and the script is told of it so that scripted
 * streams and events can reach it. Faders are independent of the engine; the script only counts
 * them.
 */
#include "platform/avcore/MediaEngineExports.h"

#include "common/TextOrEmpty.h"
#include "platform/avcore/MediaEngineScript.h"
#include "platform/avcore/StandInAudioFader.h"
#include "platform/avcore/StandInMediaEngine.h"

#include <mutex>

namespace {

std::mutex gMediaEngineMutex;
orvo::StandInMediaEngine* gMediaEngine = nullptr;

} // namespace

void setMediaSdkLogObject(orvo::LogMgr* logMgr) {
    orvo::MediaEngineScript& script = orvo::MediaEngineScript::instance();
    script.setLogObject(logMgr);
    script.journal().record("setMediaSdkLogObject");
}

orvo::IMediaEngine* createMediaEngine(const char* audioLayer, const char* videoLayer) {
    orvo::MediaEngineScript& script = orvo::MediaEngineScript::instance();
    std::lock_guard<std::mutex> lock(gMediaEngineMutex);
    // A live engine refuses the call before the script is asked, so such a refusal does not use up
    // a scripted failure.
    if (gMediaEngine || script.takeCreationFailure()) {
        script.journal().record("createMediaEngine", "failed");
        return nullptr;
    }
    gMediaEngine = new orvo::StandInMediaEngine(script, orvo::textOrEmpty(audioLayer),
                                                orvo::textOrEmpty(videoLayer));
    script.setLiveEngine(gMediaEngine);
    return gMediaEngine;
}

void destroyMediaEngine() {
    orvo::MediaEngineScript& script = orvo::MediaEngineScript::instance();
    std::lock_guard<std::mutex> lock(gMediaEngineMutex);
    script.journal().record("destroyMediaEngine");
    if (!gMediaEngine)
        return;
    // No observer call may start or still run once the engine is gone.
    gMediaEngine->stopEmitting();
    // This also clears the observers, so events still queued find no target; the drain then waits
    // for one already running, and only after that may the engine be deleted.
    script.setLiveEngine(nullptr);
    script.drainEvents();
    delete gMediaEngine;
    gMediaEngine = nullptr;
}

orvo::IAudioFader* create_audio_fader(bool recording, bool stereo) {
    orvo::MediaEngineScript& script = orvo::MediaEngineScript::instance();
    // The flags are journaled as digits: recording without stereo gives "1,0".
    script.journal().record("create_audio_fader",
                            std::to_string(recording) + "," + std::to_string(stereo));
    if (script.takeFaderCreationFailure())
        return nullptr;
    script.faderCreated();
    return new orvo::StandInAudioFader();
}

void delete_audio_fader(orvo::IAudioFader* fader) {
    orvo::MediaEngineScript& script = orvo::MediaEngineScript::instance();
    script.journal().record("delete_audio_fader", fader ? "fader" : "(null)");
    if (!fader)
        return;
    script.faderDeleted();
    // The downcast holds only for faders made by create_audio_fader.
    delete static_cast<orvo::StandInAudioFader*>(fader);
}
