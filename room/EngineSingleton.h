#pragma once

namespace orvo {

// The version of the library, as GetSdkVersion reports it.
inline constexpr char kSdkVersion[] = "3.6.0";

// Takes the engine out of the process singleton and deletes it on a new thread, which is
// joined when join is true and detached otherwise. Nothing happens without an engine. Until
// the deletion has finished, createRtcEngine waits (the log manager the old engine deletes
// must not reach the new one). Called by the release body on the engine thread.
void destroyRtcEngine(bool join);

// True while a released engine has not finished its destructor. Any thread.
bool engineDeletionInProgress();

} // namespace orvo
