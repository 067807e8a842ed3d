#pragma once

#include "include/OrvoExport.h"

namespace orvo {
class IAudioFader;
class IMediaEngine;
class LogMgr;
} // namespace orvo

// The functions the media engine library exports. Thread: any.
extern "C" {

// The log manager the media engine writes through; handed over again after every change.
ORVO_API void setMediaSdkLogObject(orvo::LogMgr* logMgr);
// A new media engine, or null. Either text may be empty (the media engine's default layer).
ORVO_API orvo::IMediaEngine* createMediaEngine(const char* audioLayer, const char* videoLayer);
// Frees the media engine createMediaEngine made; call IMediaEngine::stop first.
ORVO_API void destroyMediaEngine();

}

// The fader functions keep C++ linkage, as the media engine exports them.
ORVO_API orvo::IAudioFader* create_audio_fader(bool recording, bool stereo);
// Accepts null.
ORVO_API void delete_audio_fader(orvo::IAudioFader* fader);
