#pragma once

#include "DemoOptions.h"
#include "EventLine.h"
#include "RoomProgress.h"

namespace orvo {
class IOrvoChannel;
class IOrvoEngine;
}

// One user of the demo in this process: creates and initialises the engine, joins the room,
// waits for the join (and the expected user) with deadlines, stays, leaves and releases the
// engine. SIGINT or SIGTERM cut the stay short but still leave cleanly; a second one quits at
// once. Thread: run() on the main thread, before any other thread exists (it takes the
// signals from every thread).
class DemoUser {
public:
    explicit DemoUser(const DemoOptions& options);

    // The exit status: 0 when everything was reached, 1 when not, 130 when interrupted.
    int run();

private:
    enum class Result { Ok, Failed, Stopped };

    Result initialize(orvo::IOrvoEngine& engine, orvo::IOrvoEngineEventHandler& handler);
    // Asks for the join; on a refusal a channel made for it is released again.
    Result startJoin(orvo::IOrvoEngine& engine, orvo::IOrvoChannelEventHandler& handler,
                     orvo::IOrvoChannel*& channel);
    Result meet();
    Result leave(orvo::IOrvoEngine& engine, orvo::IOrvoChannel* channel);
    // Prints why a wait did not reach its goal; what for names the goal.
    Result judge(RoomProgress::Outcome outcome, const std::string& what);

    const DemoOptions& options_;
    const std::string uid_;
    const std::chrono::seconds timeout_;
    EventLine line_;
    RoomProgress progress_;
};
