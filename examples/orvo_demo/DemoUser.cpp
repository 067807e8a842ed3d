/*
 * Takes one user through a room on the calling thread: initialise, join, meet, leave, release. The
 * event printers are given progress_, and the steps here wait on it with deadlines, which turns
 * the engine's asynchronous callbacks into a Result per step. Ok lets the next step run; Failed or
 * Stopped skips to the clean-up still due. The signal callback shares progress_ as well, so a stop
 * request reaches whichever wait is under way.
 */
#include "DemoUser.h"

#include "ChannelEventPrinter.h"
#include "DemoTimings.h"
#include "EngineEventPrinter.h"
#include "SignalWatcher.h"

#include <OrvoSdk.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace orvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kAppId = "orvodemo";
constexpr const char* kLogFolder = "log";

std::string secondsText(std::chrono::seconds seconds) {
    return std::to_string(seconds.count()) + " s";
}

} // namespace

// at(0) throws on an empty user list instead of reading past its end. line_ is built from uid_,
// which works because uid_ is declared before it. The options are kept by reference and must
// outlive this object.
DemoUser::DemoUser(const DemoOptions& options)
    : options_(options), uid_(options.users.at(0)), timeout_(options.timeout), line_(uid_) {}

int DemoUser::run() {
    // Only this callback asks for a stop, so the check and the request cannot race.
    SignalWatcher signals([this](int signal) {
        // An ended child process is no request to leave the room.
        if (signal == SIGCHLD)
            return;
        if (progress_.stopRequested()) {
            line_.problem("interrupted again: quitting at once");
            // _exit skips destructors and exit handlers, so a leave or release that hangs cannot
            // hold the process back.
            _exit(130);
        }
        line_.note(std::string(signal == SIGINT ? "interrupted" : "asked to stop") +
                   ": leaving the room");
        // Comes after the note, because the request may wake the main thread, whose next lines
        // belong below it.
        progress_.requestStop();
    });

    // The library's own log goes to a file, so the callbacks are all this output shows.
    mkdir(kLogFolder, 0755);
    // The uid in the name keeps users with different names, running in one working directory, from
    // sharing a log.
    const std::string logPath = std::string(kLogFolder) + "/orvo_demo_" + uid_ + ".log";
    setSdkEnableLoggers(1, false);
    setSdkLogFile(logPath.c_str());

    // Both printers must outlive the engine, which is released further down while they are still
    // in scope.
    EngineEventPrinter enginePrinter(line_, progress_);
    ChannelEventPrinter channelPrinter(uid_, options_.room, progress_);
    line_.call("createRtcEngine", {{"version", GetSdkVersion()}, {"log", logPath.c_str()}});
    IOrvoEngine* engine = createRtcEngine();
    if (!engine) {
        line_.problem("createRtcEngine returned null");
        return 1;
    }

    Result result = initialize(*engine, enginePrinter);
    if (result == Result::Ok) {
        // Stays null when the join goes through the default channel; leave() picks its calls by
        // that.
        IOrvoChannel* channel = nullptr;
        result = startJoin(*engine, channelPrinter, channel);
        if (result == Result::Ok) {
            result = judge(progress_.waitJoined(Clock::now() + timeout_),
                           "the join (onJoinChannelSuccess) within " + secondsText(timeout_));
            if (result == Result::Ok)
                result = meet();
            // Also after a failed or interrupted join: leaving ends a join still under way.
            const Result leaveResult = leave(*engine, channel);
            // An earlier failure or stop takes precedence over the outcome of the leave.
            if (result == Result::Ok)
                result = leaveResult;
        }
    }
    line_.call("release", {{"sync", true}});
    engine->release(true);
    line_.note("engine released");
    // Asks for the stop request, not for Result::Stopped, so a stop that comes only during the
    // leave also gives 130. A real failure still gives 1.
    if (progress_.stopRequested() && result != Result::Failed)
        return 130;
    return result == Result::Ok ? 0 : 1;
}

DemoUser::Result DemoUser::initialize(IOrvoEngine& engine, IOrvoEngineEventHandler& handler) {
    // parseDemoOptions let only host characters through, so the text needs no escaping.
    const std::string parameters = "{\"server\":\"" + options_.server + "\"}";
    InitContext context;
    context.handler = &handler;
    context.appId = kAppId;
    // Points into the local string, which therefore has to live until engine.initialize has
    // returned.
    context.parameters = parameters.c_str();
    line_.call("initialize", {{"appId", kAppId}, {"parameters", parameters.c_str()}});
    const int code = engine.initialize(&context);
    if (code != kOrvoOk) {
        line_.problem("initialize returned " + std::to_string(code));
        return Result::Failed;
    }
    return Result::Ok;
}

// Expects channel to be null on entry and sets it only with ownChannel. Without ownChannel the
// handler is not used, and the events come through the one given to initialize. After Failed the
// caller has no channel to leave or release.
DemoUser::Result DemoUser::startJoin(IOrvoEngine& engine, IOrvoChannelEventHandler& handler,
                                     IOrvoChannel*& channel) {
    const JoinChannelOptions joinOptions;
    int code = kOrvoOk;
    if (options_.ownChannel) {
        line_.call("createChannel", {{"channelId", options_.room.c_str()}});
        channel = engine.createChannel(options_.room.c_str());
        if (!channel) {
            line_.problem("createChannel returned null");
            return Result::Failed;
        }
        // Registered before the join is asked for, so that none of its callbacks can be missed.
        channel->registerEventHandler(&handler);
        line_.call("channel.joinChannel", {{"uid", uid_.c_str()}});
        code = channel->joinChannel("", nullptr, uid_.c_str(), &joinOptions);
    } else {
        line_.call("joinChannel", {{"channelId", options_.room.c_str()}, {"uid", uid_.c_str()}});
        code = engine.joinChannel("", options_.room.c_str(), nullptr, uid_.c_str(), &joinOptions);
    }
    if (code != kOrvoOk) {
        line_.problem("joinChannel returned " + std::to_string(code));
        if (channel) {
            channel->release();
            channel = nullptr;
        }
        return Result::Failed;
    }
    return Result::Ok;
}

// Arrival and stay have separate deadlines: with a timeout of 10 and 3 seconds of stay this takes
// about 13 s at most. With nobody expected, the stay begins at once.
DemoUser::Result DemoUser::meet() {
    if (!options_.expect.empty()) {
        const Result result =
            judge(progress_.waitUserOnline(options_.expect, Clock::now() + timeout_),
                  "user " + options_.expect + " online (onUserOnline) within " +
                      secondsText(timeout_));
        if (result != Result::Ok)
            return result;
    }
    const std::chrono::seconds stay(options_.seconds);
    line_.note("in the room; staying " + secondsText(stay));
    return judge(progress_.stay(Clock::now() + stay), "the end of the stay");
}

DemoUser::Result DemoUser::leave(IOrvoEngine& engine, IOrvoChannel* channel) {
    // Read before the leave, which may itself change the state that the checks below depend on.
    const bool wasJoined = progress_.isJoined();
    line_.call(channel ? "channel.leaveChannel" : "leaveChannel");
    const int code = channel ? channel->leaveChannel() : engine.leaveChannel();
    // A channel that never joined may refuse to leave; only a joined one must.
    Result result = Result::Ok;
    if (code != kOrvoOk && wasJoined) {
        line_.problem("leaveChannel returned " + std::to_string(code));
        result = Result::Failed;
    }
    if (wasJoined && progress_.waitLeft(Clock::now() + demo::kLeaveDeadline) !=
                         RoomProgress::Outcome::Reached) {
        line_.problem("no onLeaveChannel within " + secondsText(demo::kLeaveDeadline));
        result = Result::Failed;
    }
    if (channel) {
        line_.call("channel.release");
        // Comes after the wait, so the channel still exists while onLeaveChannel is due, and runs
        // after a failed leave too.
        channel->release();
    }
    return result;
}

DemoUser::Result DemoUser::judge(RoomProgress::Outcome outcome, const std::string& what) {
    switch (outcome) {
    case RoomProgress::Outcome::Reached:
        return Result::Ok;
    // Prints nothing, since the signal callback has already written its line.
    case RoomProgress::Outcome::Stopped:
        return Result::Stopped;
    case RoomProgress::Outcome::Failed:
        line_.problem("failed before " + what + ": " + progress_.failure());
        return Result::Failed;
    // Goes on to the message below the switch. Without a default label the compiler can warn when
    // a new outcome is not handled.
    case RoomProgress::Outcome::TimedOut:
        break;
    }
    line_.problem("gave up waiting for " + what);
    return Result::Failed;
}
