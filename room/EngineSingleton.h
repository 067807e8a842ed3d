#pragma once

namespace orvo {

class OrvoEngineImpl;

// The version of the library, as GetSdkVersion reports it.
inline constexpr char kSdkVersion[] = "3.6.0";

// Takes the engine out of the process singleton and deletes it on a new thread, which is
// joined when join is true and detached otherwise. Nothing happens without an engine. Until
// the deletion has finished, createRtcEngine waits (the log manager the old engine deletes
// must not reach the new one). Called by the release body on the engine thread.
void destroyRtcEngine(bool join);

// Called by release before its body runs, on the calling thread. From then until the
// engine's deletion thread has ended, a process exit waits for it: the release body and the
// destructor may still run after the application returned from main, and everything they
// use must outlive them. Only the singleton's engine is tracked.
void engineReleaseStarted(const OrvoEngineImpl* engine);

// True while a released engine has not finished its destructor. Any thread.
bool engineDeletionInProgress();

} // namespace orvo
