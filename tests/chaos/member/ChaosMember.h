#pragma once

#include "Timeline.h"

#include <OrvoSdk.h>

#include <string>
#include <vector>

// One member of a chaos run, in a process of its own:
//   orvo_chaos_member --server ADDR --room ID --uid ID --timeline FILE [--send-every-ms N]
//                     [--redirect A.B.C.D:P=E.F.G.H:Q,...] [--screen START[,STOP]]
//                     [--movie START[,STOP]] [--library START[,STOP]]
//                     [--camera-off START[,STOP]] [--move START[,STOP]] [--push START[,STOP]]
//                     [--cdn-pusher 1] [--evict AT,UID]
// Initialises the engine with {"server": ADDR}, joins the room (with joinChannelEx as a CDN
// live pusher for --cdn-pusher 1, so that it hears the room's pushes), publishes the default source,
// sends a chat message and a room message every N ms while joined and sets its own properties
// every fifth time (an answer other than 0, such as "not built", is only written down) until
// SIGUSR1, and on SIGTERM leaves, releases the engine with release(true) and writes the threads
// left in the process. --screen shares the display, --movie plays a looping movie into the room
// and --library has the server play a file of its library, each from START ms after the first
// join, withdrawn at STOP (--camera-off withdraws the default source at START and publishes it
// again at STOP). --move moves into the second room (the room's id with "x" appended) at START
// and back home at STOP; each move answered 0 drops the member's publications, so it publishes
// its camera again (unless withdrawn); a move there refused is asked again until the way back.
// --push sets the room's live transcoding and adds the CDN push address
// "rtmp://<uid>.cdn.invalid/live/<uid>" at START and removes it at STOP. The publish and
// these calls are made again while refused (out of the room, or a file's stream not acknowledged
// yet) and the member is joined; the note "sourcesPlayed" follows the last of them. --evict
// evicts user UID at AT ms after the first join. An evicted member leaves, joins again two
// seconds later and publishes its camera again (unless withdrawn).
// Thread: run() on the main thread.
class ChaosMember {
public:
    // Milliseconds after the first join; -1 for never.
    struct Source {
        long startMs = -1;
        long stopMs = -1;
    };

    struct Options {
        std::string server;
        std::string room;
        std::string uid;
        std::string timeline;
        int sendEveryMs = 400;
        std::string redirect;
        Source screen;
        Source movie;
        Source library;
        Source cameraOff;
        Source move;
        Source push;
        bool cdnPusher = false;
        long evictAtMs = -1;
        std::string evictUid;
    };

    // False with error set for an unknown option or a missing value.
    static bool parse(const std::vector<std::string>& args, Options& options, std::string& error);

    explicit ChaosMember(const Options& options);
    // 0 when the engine took every step it was asked to (joined or not), 1 when a call into
    // it failed, 2 when the timeline cannot be written.
    int run();

private:
    enum class Step {
        StartScreen,
        StopScreen,
        StartMovie,
        StopMovie,
        StartLibrary,
        StopLibrary,
        StopCamera,
        StartCamera,
        StartMove,
        StopMove,
        StartPush,
        StopPush,
        Evict
    };
    struct Planned {
        long atMs;
        Step step;
    };

    // The planned source steps in time order.
    std::vector<Planned> plannedSteps() const;
    // Joins the room as the options say and writes the call down; its answer.
    int join(orvo::IOrvoEngine* engine);
    // Makes one planned call into engine and writes it down; its answer.
    int take(Step step, orvo::IOrvoEngine* engine);
    // The ids of the process's threads other than the calling one.
    static std::vector<std::string> otherThreads();
    // Writes the process's threads other than the calling one as a "threadsLeft" note.
    void noteThreadsLeft();

    const Options options_;
    Timeline timeline_;
    // The camera is meant to be published: by the first step, until withdrawn.
    bool cameraOn_ = false;
};
