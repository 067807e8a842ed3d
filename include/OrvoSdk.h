#pragma once

// Everything an application compiles against: the engine, its channels, the event handlers,
// the records and the exported functions.

#include "IAudioFrameObserver.h"
#include "IOrvoChannel.h"
#include "IOrvoChannelEventHandler.h"
#include "IOrvoEngine.h"
#include "IOrvoEngineEventHandler.h"
#include "IPacketObserver.h"
#include "IVideoFrameObserver.h"
#include "OrvoBase.h"
#include "OrvoExport.h"
#include "OrvoRecords.h"
#include "OrvoStats.h"

// The log settings live in their own header, which may be missing from a tree that predates it.
#if __has_include("OrvoLogSettings.h")
#include "OrvoLogSettings.h"
#endif

extern "C" {

/// The engine of the process, created on the first call; the same engine until it has been
/// released. May block while a released engine is still being deleted; inside
/// onDecompressResult of an engine being released, it waits only for that engine's release
/// body and returns a new engine. Runs on the calling thread.
ORVO_API orvo::IOrvoEngine* createRtcEngine();

/// The version text "3.6.0"; needs no engine. Runs on the calling thread.
ORVO_API const char* GetSdkVersion();

}
