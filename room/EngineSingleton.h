#pragma once

namespace orvo {

class OrvoEngineImpl;
class Thread;

// The version of the library, as GetSdkVersion reports it.
inline constexpr char kSdkVersion[] = "3.6.0";
// Its build date, in the banner and in the reports.
inline constexpr char kSdkDate[] = "20210715";

// Called at the end of the release body, on the engine thread: the engine leaves the process
// singleton, and createRtcEngine waits from now until its deletion has finished (the log
// manager the old engine deletes must not reach the new one), but on the released engine's
// own threads, where that deletion cannot have begun.
void engineLeavesSingleton(const OrvoEngineImpl* engine);

// Deletes an engine that has left the singleton on a new thread, which is joined when join is
// true and detached otherwise; a second call for the same engine does nothing. Called on the
// released engine's "decompress_thread" once its last report is over.
void destroyRtcEngine(OrvoEngineImpl* engine, bool join);

// Called by release before its body runs, on the calling thread. From then until the
// engine's deletion thread has ended, a process exit waits for it: the release body and the
// destructor may still run after the application returned from main, and everything they
// use must outlive them. Only the singleton's engine is tracked. decompressThread is the
// thread of the engine's onDecompressResult.
void engineReleaseStarted(const OrvoEngineImpl* engine, const Thread* decompressThread);

// True while a released engine has not finished its destructor. Any thread.
bool engineDeletionInProgress();

// Called once by the destructor of an engine, on its deletion thread: true when no other
// engine lives, so the log manager every engine shares goes with this one.
bool lastEngineGoes();

} // namespace orvo
