/*
 * Runs one member of a chaos room: it reads its options, joins through the engine, plays a timed
 * plan of steps and sends numbered messages, writing its engine calls and their answers to the
 * timeline. One loop in run does the work, pausing 20 ms before each pass. Signal handlers just
 * set flags, and engine events reach the loop as states and counters of the handler, which it
 * compares with the values last seen. After the loop come the leave, the release and a count of
 * the threads still alive, in that order.
 */
#include "ChaosMember.h"

#include "ConnectRedirect.h"
#include "LastingThreads.h"
#include "TimelineEngineHandler.h"

#include "tests/support/WaitUntil.h"

#include <OrvoSdk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace orvo;

namespace {

// A signal handler may write a volatile sig_atomic_t while the loop reads it. The handlers do
// nothing else, as few functions may be called from one.
volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t sendingStopped = 0;

void requestStop(int) {
    stopRequested = 1;
}

void stopSending(int) {
    sendingStopped = 1;
}

// The name of thread `task` of this process, as /proc keeps it.
std::string taskName(const std::string& task) {
    // A thread that has ended since it was listed has no comm file any more; name then stays
    // empty.
    std::ifstream comm("/proc/self/task/" + task + "/comm");
    std::string name;
    std::getline(comm, name);
    return Timeline::escaped(name.c_str());
}

// "START" or "START,STOP" of --screen and --movie; false when it does not read so.
bool parseSource(const std::string& text, ChaosMember::Source& source) {
    // strtol leaves end at the first character it could not use. "100,400" stops at the comma,
    // then at the end of the text, giving 100 and 400; "100" leaves stopMs as it was; "100," and
    // "400,100" are refused.
    char* end = nullptr;
    source.startMs = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || source.startMs < 0)
        return false;
    if (*end == '\0')
        return true;
    const char* stop = end + 1;
    if (*end != ',')
        return false;
    source.stopMs = std::strtol(stop, &end, 10);
    return end != stop && *end == '\0' && source.stopMs >= source.startMs;
}

} // namespace

bool ChaosMember::parse(const std::vector<std::string>& args, Options& options,
                        std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (i + 1 >= args.size()) {
            error = "missing value for " + name;
            return false;
        }
        const std::string& value = args[++i];
        if (name == "--server")
            options.server = value;
        else if (name == "--room")
            options.room = value;
        else if (name == "--uid")
            options.uid = value;
        else if (name == "--timeline")
            options.timeline = value;
        else if (name == "--redirect")
            options.redirect = value;
        else if (name == "--send-every-ms")
            options.sendEveryMs = std::stoi(value);
        else if (name == "--cdn-pusher")
            options.cdnPusher = value == "1";
        else if (name == "--evict") {
            // In "5000,m2" the comma is at index 4 and strtol has to stop right there, giving 5000
            // and m2; "50x0,m2" stops at index 2 and is refused.
            const size_t comma = value.find(',');
            char* end = nullptr;
            options.evictAtMs = std::strtol(value.c_str(), &end, 10);
            options.evictUid = comma == std::string::npos ? "" : value.substr(comma + 1);
            if (end != value.c_str() + comma || options.evictAtMs < 0 ||
                options.evictUid.empty()) {
                error = "bad value for " + name + ": " + value;
                return false;
            }
        }
        else if ((name == "--screen" && !parseSource(value, options.screen)) ||
                 (name == "--movie" && !parseSource(value, options.movie)) ||
                 (name == "--library" && !parseSource(value, options.library)) ||
                 (name == "--camera-off" && !parseSource(value, options.cameraOff)) ||
                 (name == "--move" && !parseSource(value, options.move)) ||
                 (name == "--push" && !parseSource(value, options.push))) {
            error = "bad value for " + name + ": " + value;
            return false;
        } else if (name != "--screen" && name != "--movie" && name != "--library" &&
                   name != "--camera-off" && name != "--move" && name != "--push" &&
                   name != "--cdn-pusher") {
            // A source option with a good value passes the condition before and is excluded here
            // by name. A new one has to be listed in both, or its good values are reported as
            // unknown.
            error = "unknown option " + name;
            return false;
        }
    }
    if (options.server.empty() || options.room.empty() || options.uid.empty() ||
        options.timeline.empty()) {
        error = "--server, --room, --uid and --timeline are needed";
        return false;
    }
    return true;
}

ChaosMember::ChaosMember(const Options& options) : options_(options), timeline_(options.timeline) {}

int ChaosMember::run() {
    // Without a timeline the calls can't be recorded, so nothing is started; 2 tells this apart
    // from 1, a failed initialize or join.
    if (!timeline_.ok())
        return 2;
    struct sigaction stop {};
    stop.sa_handler = requestStop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    // SIGUSR1 ends the sending alone: the member stays in the room and goes on with its planned
    // steps, whereas SIGTERM and SIGINT end the loop.
    struct sigaction quiet {};
    quiet.sa_handler = stopSending;
    sigaction(SIGUSR1, &quiet, nullptr);
    ConnectRedirect::install(options_.redirect);

    // The engine is given pointers to handler and to the text of parameters, so both are locals of
    // run and last until after release(true).
    TimelineEngineHandler handler(timeline_, options_.room);
    IOrvoEngine* engine = createRtcEngine();
    const std::string parameters = "{\"server\":\"" + options_.server + "\"}";
    InitContext context;
    context.handler = &handler;
    context.appId = "orvochaos";
    context.parameters = parameters.c_str();
    int result = engine->initialize(&context);
    timeline_.call("initialize", {{"result", result}, {"parameters", parameters}});
    if (result == 0)
        result = join(engine);
    // If initialize or the join is refused, the loop and the leave are skipped, but the release
    // and the thread count still take place.
    const bool stepsTaken = result == 0;
    int sent = 0;
    auto nextSend = std::chrono::steady_clock::now();
    bool stoppedSending = false;
    const std::vector<Planned> planned = plannedSteps();
    size_t stepsDone = 0;
    bool everJoined = false;
    // Planned times count from the first join; a rejoin or an eviction does not restart them.
    std::chrono::steady_clock::time_point firstJoin;
    // A move answered 0 took the camera's publication along; it is published again.
    int movesSeen = 0;
    bool republish = false;
    // A move into the second room refused (or answered -1 at a line loss) is asked again,
    // at most once a second, until the way back is due.
    int refusalsSeen = 0;
    bool away = false;
    auto nextMove = std::chrono::steady_clock::now();
    bool playedNoted = false;
    int evictionsSeen = 0;
    bool evicted = false;
    auto joinAgainAt = std::chrono::steady_clock::now();
    while (stepsTaken && !stopRequested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (sendingStopped && !stoppedSending) {
            stoppedSending = true;
            timeline_.note("sendingStopped");
        }
        if (handler.joined() && !everJoined) {
            everJoined = true;
            firstJoin = std::chrono::steady_clock::now();
        }
        if (handler.evictions() != evictionsSeen) {
            // The evicted channel takes no calls until it has left.
            evictionsSeen = handler.evictions();
            evicted = true;
            timeline_.call("leaveChannel", {{"result", engine->leaveChannel()}});
            waitUntil([&] { return handler.left(); }, std::chrono::seconds(5));
            // The leave just awaited is forgotten, so that the wait after the loop is for the
            // final one.
            handler.forgetLeave();
            joinAgainAt = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        }
        // A refused join leaves evicted set and is tried again in the next pass. join stands last
        // in the condition so that it is called only when due.
        if (evicted && std::chrono::steady_clock::now() >= joinAgainAt && join(engine) == 0) {
            evicted = false;
            republish = cameraOn_;
        }
        if (handler.movesMade() != movesSeen) {
            movesSeen = handler.movesMade();
            republish = cameraOn_;
        }
        if (republish && handler.joined() && take(Step::StartCamera, engine) == 0)
            republish = false;
        if (handler.movesRefused() != refusalsSeen && away && handler.joined() &&
            std::chrono::steady_clock::now() >= nextMove) {
            // A refusal that comes before nextMove is not lost, since the counter is taken over
            // only here, once the move is asked again.
            refusalsSeen = handler.movesRefused();
            nextMove = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            take(Step::StartMove, engine);
        }
        // One planned step at a time, in order; one refused (out of the room) is made again.
        if (everJoined && stepsDone < planned.size() && handler.joined() &&
            std::chrono::steady_clock::now() - firstJoin >=
                std::chrono::milliseconds(planned[stepsDone].atMs) &&
            take(planned[stepsDone].step, engine) == 0) {
            // away means the plan wants the member in the second room, not that it is there.
            // StartMove sets it, a step such as StartPush leaves it as it is, and StopMove clears
            // it, which ends the repeated asking.
            away = (away || planned[stepsDone].step == Step::StartMove) &&
                   planned[stepsDone].step != Step::StopMove;
            // Steps behind a refused one wait: with steps at 100 and 200 and the first accepted at
            // 600, the second follows a pass later.
            ++stepsDone;
        }
        if (!playedNoted && stepsDone == planned.size() && !republish) {
            playedNoted = true;
            timeline_.note("sourcesPlayed");
        }
        if (stoppedSending || !handler.joined() || std::chrono::steady_clock::now() < nextSend)
            continue;
        // Adds to the due time, not to now, so rounds missed while out of the room are made up,
        // one per pass: with sendEveryMs 200 and a second away, about five rounds follow closely.
        nextSend += std::chrono::milliseconds(options_.sendEveryMs);
        // Message ids name their sender and count, so receivers can be matched to sends.
        const std::string id = options_.uid + "-" + std::to_string(++sent);
        // The member's own properties change every fifth round, ahead of its messages, so that
        // they have arrived once the messages have.
        if (sent % 5 == 1) {
            // Rounds 1, 6, 11 and so on come here. sent counts rounds and not accepted calls, so a
            // refused call does not lead to a number being used again.
            const std::string properties = "{\"round\":" + std::to_string(sent) + "}";
            const int set = engine->setProperty(options_.uid.c_str(), "__all", properties.c_str());
            timeline_.call("setProperty", {{"result", set}, {"properties", properties}});
        }
        const int chat = engine->sendChatMsg("__all", id.c_str(), "{}");
        timeline_.call("sendChatMsg", {{"result", chat}, {"msg", id}});
        const int message =
            engine->pubMsg("chaos", id.c_str(), "__all", "{}", "", "", false, "{}");
        timeline_.call("pubMsg", {{"result", message}, {"id", id}});
    }
    if (stepsTaken) {
        // Written first: the others may hear of the leave before the call returns.
        timeline_.note("leaving");
        timeline_.call("leaveChannel", {{"result", engine->leaveChannel()}});
        // The leave ends with onLeaveChannel; release(true) would cut a late one short.
        waitUntil([&] { return handler.left(); }, std::chrono::seconds(5));
    }
    timeline_.call("release", {{"sync", true}});
    engine->release(true);
    timeline_.note("released");
    // The engine object is deleted on a thread of its own after release(true) returned; give
    // that a moment before counting what is left.
    waitUntil(
        [] {
            // A thread still ending makes this false, and it is asked again for up to three
            // seconds; kMediaStandInThread may stay. The wait's outcome is not used, as
            // noteThreadsLeft records what remains either way.
            for (const std::string& task : otherThreads())
                if (taskName(task) != kMediaStandInThread)
                    return false;
            return true;
        },
        std::chrono::seconds(3));
    noteThreadsLeft();
    return stepsTaken ? 0 : 1;
}

std::vector<ChaosMember::Planned> ChaosMember::plannedSteps() const {
    // The default source first, once joined: the join has published it already, the call says
    // so in the timeline.
    std::vector<Planned> steps = {{0, Step::StartCamera}};
    // A stop is planned only together with its start; a negative time means not asked for.
    const auto add = [&steps](const Source& source, Step start, Step stop) {
        if (source.startMs >= 0)
            steps.push_back({source.startMs, start});
        if (source.startMs >= 0 && source.stopMs >= 0)
            steps.push_back({source.stopMs, stop});
    };
    add(options_.screen, Step::StartScreen, Step::StopScreen);
    add(options_.movie, Step::StartMovie, Step::StopMovie);
    add(options_.library, Step::StartLibrary, Step::StopLibrary);
    // Start and stop are swapped here: --camera-off 1000,2000 gives StopCamera at 1000 and
    // StartCamera at 2000.
    add(options_.cameraOff, Step::StopCamera, Step::StartCamera);
    add(options_.move, Step::StartMove, Step::StopMove);
    add(options_.push, Step::StartPush, Step::StopPush);
    if (options_.evictAtMs >= 0)
        steps.push_back({options_.evictAtMs, Step::Evict});
    // The sort has to be stable: steps due at the same time keep the order above, so StartCamera
    // stays ahead of a screen at 0, and a start ahead of its stop when both times are equal.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Planned& a, const Planned& b) { return a.atMs < b.atMs; });
    return steps;
}

// Used for the first join and again after an eviction. The loop treats 0 as a request taken and
// learns from handler.joined() whether the member is in the room.
int ChaosMember::join(IOrvoEngine* engine) {
    int result = 0;
    if (options_.cdnPusher) {
        result = engine->joinChannelEx("", options_.room.c_str(), nullptr, options_.uid.c_str(),
                                       true, false, false);
        // MemberTimeline reads channelId and cdnLivePusher from this entry, so the names have to
        // match there.
        timeline_.call("joinChannelEx", {{"result", result}, {"channelId", options_.room},
                                         {"uid", options_.uid}, {"cdnLivePusher", true}});
    } else {
        const JoinChannelOptions joinOptions;
        result = engine->joinChannel("", options_.room.c_str(), nullptr, options_.uid.c_str(),
                                     &joinOptions);
        timeline_.call("joinChannel", {{"result", result}, {"channelId", options_.room},
                                       {"uid", options_.uid}});
    }
    return result;
}

// Makes the engine call of one step and writes its answer. The plan in run goes on at 0 and
// repeats the step otherwise. The names written for sources have to match those in
// MemberTimeline::sourcesAt, or a source would go uncounted.
int ChaosMember::take(Step step, IOrvoEngine* engine) {
    // Names of the member's own, so that every file has a key of its own.
    const std::string movie = options_.uid + "-movie.mp4";
    const std::string library = "library/" + options_.uid + ".mp4";
    // Members started with the same room, say r1, derive the same second room, r1x, and so can
    // meet there.
    const std::string otherRoom = options_.room + "x";
    // Logs mask all of an address but its scheme, host and port: the host names the member.
    const std::string pushUrl = "rtmp://" + options_.uid + ".cdn.invalid/live/" + options_.uid;
    int result = -1;
    switch (step) {
    case Step::StartScreen: {
        const ScreenCaptureParameters parameters;
        result = engine->startScreenCaptureByDisplayId(0, &parameters);
        timeline_.call("startScreenCaptureByDisplayId", {{"result", result}});
        break;
    }
    case Step::StopScreen:
        result = engine->stopScreenCapture();
        timeline_.call("stopScreenCapture", {{"result", result}});
        break;
    case Step::StartMovie:
        result = engine->startPlayMovie(movie.c_str(), false, true, false, "");
        timeline_.call("startPlayMovie", {{"result", result}, {"mediafile", movie}});
        break;
    case Step::StopMovie:
        result = engine->stopPlayMovie(movie.c_str());
        timeline_.call("stopPlayMovie", {{"result", result}, {"mediafile", movie}});
        break;
    case Step::StartLibrary:
        result = engine->playAVFileFromLibrary(library.c_str(), "");
        timeline_.call("playAVFileFromLibrary", {{"result", result}, {"url", library}});
        break;
    case Step::StopLibrary:
        result = engine->unplayAVFileFromLibrary(library.c_str());
        timeline_.call("unplayAVFileFromLibrary", {{"result", result}, {"url", library}});
        break;
    case Step::StopCamera:
        result = engine->unPublish(nullptr);
        timeline_.call("unPublish", {{"result", result}});
        // A refused unPublish leaves the camera noted as on, so a later move still has it
        // published again.
        cameraOn_ = cameraOn_ && result != 0;
        break;
    case Step::StartCamera:
        result = engine->publish(nullptr);
        timeline_.call("publish", {{"result", result}});
        cameraOn_ = cameraOn_ || result == 0;
        break;
    case Step::StartMove:
        // The answer here is not the move's outcome: run learns that from the handler's counts of
        // moves made and refused.
        result = engine->joinOtherChannel(otherRoom.c_str(), "");
        timeline_.call("joinOtherChannel", {{"result", result}, {"channelId", otherRoom}});
        break;
    case Step::StopMove:
        result = engine->leaveOtherChannel("");
        timeline_.call("leaveOtherChannel", {{"result", result}});
        break;
    case Step::StartPush: {
        // A joiner hears the room's pushes only together with its transcoding settings.
        const LiveTranscoding settings;
        result = engine->setLiveTranscoding(&settings);
        timeline_.call("setLiveTranscoding", {{"result", result}});
        // With the settings refused the address is not added, and the plan makes the whole step
        // again, settings included.
        if (result != 0)
            break;
        result = engine->addPublishStreamUrl(pushUrl.c_str());
        timeline_.call("addPublishStreamUrl", {{"result", result}, {"url", pushUrl}});
        break;
    }
    case Step::StopPush:
        result = engine->removePublishStreamUrl(pushUrl.c_str());
        timeline_.call("removePublishStreamUrl", {{"result", result}, {"url", pushUrl}});
        break;
    case Step::Evict:
        result = engine->evictUser(options_.evictUid.c_str(), 0);
        timeline_.call("evictUser", {{"result", result}, {"uid", options_.evictUid}});
        break;
    }
    return result;
}

std::vector<std::string> ChaosMember::otherThreads() {
    // The calling thread is left out by its kernel id, which is also its name under
    // /proc/self/task. If the folder can't be opened the list is empty, as if no other thread ran.
    const std::string self = std::to_string(gettid());
    std::vector<std::string> tasks;
    if (DIR* folder = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(folder)) {
            const std::string task = entry->d_name;
            if (task != "." && task != ".." && task != self)
                tasks.push_back(task);
        }
        closedir(folder);
    }
    return tasks;
}

void ChaosMember::noteThreadsLeft() {
    // kMediaStandInThread is not filtered out, so it is part of count and names if it runs. Both
    // come from one list, as threads may end between two readings.
    std::string names;
    const std::vector<std::string> tasks = otherThreads();
    for (const std::string& task : tasks)
        names += (names.empty() ? "" : ",") + taskName(task);
    timeline_.note("threadsLeft", {{"count", tasks.size()}, {"names", names}});
}
