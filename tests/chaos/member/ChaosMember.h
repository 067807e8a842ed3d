#pragma once

#include "Timeline.h"

#include <string>
#include <vector>

// One member of a chaos run, in a process of its own:
//   orvo_chaos_member --server ADDR --room ID --uid ID --timeline FILE [--send-every-ms N]
//                     [--redirect A.B.C.D:P=E.F.G.H:Q,...]
// Initialises the engine with {"server": ADDR}, joins the room, publishes the default source,
// sends a chat message and a room message every N ms while joined (an answer other than 0, such
// as "not built", is only written down) until SIGUSR1, and on SIGTERM leaves, releases the
// engine with release(true) and writes the threads left in the process.
// Thread: run() on the main thread.
class ChaosMember {
public:
    struct Options {
        std::string server;
        std::string room;
        std::string uid;
        std::string timeline;
        int sendEveryMs = 400;
        std::string redirect;
    };

    // False with error set for an unknown option or a missing value.
    static bool parse(const std::vector<std::string>& args, Options& options, std::string& error);

    explicit ChaosMember(const Options& options);
    // 0 when the engine took every step it was asked to (joined or not), 1 when a call into
    // it failed, 2 when the timeline cannot be written.
    int run();

private:
    // The ids of the process's threads other than the calling one.
    static std::vector<std::string> otherThreads();
    // Writes the process's threads other than the calling one as a "threadsLeft" note.
    void noteThreadsLeft();

    const Options options_;
    Timeline timeline_;
};
