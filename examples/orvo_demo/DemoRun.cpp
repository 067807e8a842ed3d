/*
 * Runs the demo as a parent process: it starts a room server if none was named, launches a child
 * process of the same program for each user, and turns their exit codes into its own. All waiting
 * rests on one mechanism: the signal callback counts under mutex_ and wakes signalled_, and the
 * waiting loop then asks the children whether they have ended. SIGCHLD therefore only means "look
 * again", while another signal also raises stopRequests_, which startServer and superviseUsers
 * check. The server must be listening before a user starts, and it is stopped only after
 * superviseUsers has returned.
 */
#include "DemoRun.h"

#include "DemoTimings.h"
#include "SignalWatcher.h"
#include "UdpPortCheck.h"

#include <algorithm>
#include <climits>

#include <sys/stat.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

// The engine always reaches the API host on port 3000.
constexpr int kApiPort = 3000;
constexpr int kSignalPort = 3001;
constexpr const char* kLogFolder = "log";
// Has to stay inside kLogFolder, the one folder startServer creates before the server's output
// goes here.
constexpr const char* kServerLogPath = "log/orvo_room_server.log";
// While the server starts, its sockets are looked at this often.
constexpr std::chrono::milliseconds kServerProbeInterval{20};

// readlink adds no terminating zero and returns the byte count, so the string is built from that
// length. A failure gives an empty string; folderOf turns that into ".", and the server is then
// looked for from the working directory.
std::string programPath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// Cuts at the last slash: /opt/demo/orvo_demo gives /opt/demo, a bare name gives ".". A file
// directly under the root gives an empty string, and the slash roomServerPath adds still makes
// that an absolute path.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Installed, the room server sits beside the demo; in the build tree, in tools/.
std::string roomServerPath() {
    const std::string folder = folderOf(programPath());
    const std::string installed = folder + "/orvo_room_server";
    // The fallback is returned unchecked. startServer tests the result again, so when neither
    // place has a server its error names the build-tree path.
    return access(installed.c_str(), X_OK) == 0 ? installed : folder + "/../tools/orvo_room_server";
}

} // namespace

// Only a reference to options is kept, so they must outlive this object. serverAddress_ is what
// the users get as --server, whether this run starts the server or not.
DemoRun::DemoRun(const DemoOptions& options)
    : options_(options),
      serverAddress_(options.server.empty() ? options.host : options.server),
      line_("demo") {}

int DemoRun::run() {
    // Set up before the first child exists, so that no child's end goes uncounted.
    SignalWatcher signals([this](int signal) { onSignal(signal); });
    line_.note("room " + options_.room + ": " +
               (options_.single ? options_.users[0]
                                : options_.users[0] + " and " + options_.users[1] +
                                      ", one process each"));
    line_.note("'>' is a step of the demo, '!' a failure, a line starting 'on' a callback from "
               "the library");

    std::unique_ptr<ChildProcess> server;
    // With --server there is nothing to start; server stays null, which skips stopServer below.
    bool succeeded = options_.server.empty() ? startServer(server) : true;
    if (succeeded && stopRequests() == 0) {
        std::vector<User> users;
        if (options_.single) {
            users.emplace_back(options_.users[0], options_.expect, options_.ownChannel);
        } else {
            users.emplace_back(options_.users[0], options_.users[1], false);
            users.emplace_back(options_.users[1], options_.users[0], true);
        }
        // After one failure the && skips startUser for the rest. Their process stays null, so
        // later code must test it before use.
        for (User& user : users)
            succeeded = succeeded && startUser(user);
        // A user whose peer could not start would wait for it in vain.
        superviseUsers(users, !succeeded);
        // A user that never got a process counts as failed. The exit codes are final here, because
        // superviseUsers returns only when no started user is running.
        for (const User& user : users)
            succeeded = succeeded && user.process && user.process->exitCode() == 0;
    }
    // Also reached when startServer failed after the launch, since server already holds the
    // process then.
    if (server)
        stopServer(*server);

    // Tested before succeeded, because interrupted users do not exit with 0 and would otherwise be
    // reported as a plain failure. 130 is the shell convention of 128 plus the number of SIGINT,
    // 2.
    if (stopRequests() > 0) {
        line_.problem("interrupted");
        return 130;
    }
    if (!succeeded) {
        char folder[PATH_MAX];
        const std::string logs = getcwd(folder, sizeof folder)
                                     ? std::string(folder) + "/" + kLogFolder + "/"
                                     : std::string(kLogFolder) + "/";
        line_.problem("the demo did not succeed: the reason is printed above, the logs are in " +
                      logs);
        return 1;
    }
    line_.note(options_.single ? "done: " + options_.users[0] + " joined and left"
                               : "done: both users joined, saw each other and left");
    return 0;
}

// Takes a mutex, so it has to be called on an ordinary thread and not inside an asynchronous
// signal handler. Two interrupts and one ended child leave signalsSeen_ at 3 and stopRequests_ at
// 2.
void DemoRun::onSignal(int signal) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (signal != SIGCHLD)
        ++stopRequests_;
    ++signalsSeen_;
    signalled_.notify_all();
}

// Comparing counters keeps a signal that came between two calls: with 3 seen and 2 handled it
// returns at once. Several signals merge into one return, so a caller must check all its children
// afterwards, not just one.
void DemoRun::waitForSignal(Deadline deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    signalled_.wait_until(lock, deadline, [this] { return signalsSeen_ != signalsHandled_; });
    signalsHandled_ = signalsSeen_;
}

int DemoRun::stopRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopRequests_;
}

bool DemoRun::startServer(std::unique_ptr<ChildProcess>& server) {
    const std::string path = roomServerPath();
    if (access(path.c_str(), X_OK) != 0) {
        line_.problem("no room server at " + path +
                      ": build the target orvo_room_server, or pass --server ADDR");
        return false;
    }
    // This has to come before the launch: the readiness loop below only asks whether the ports are
    // bound, so a foreign server holding them would pass for the new one.
    for (const int port : {kApiPort, kSignalPort}) {
        if (isUdpPortBound(options_.host, port)) {
            line_.problem("UDP port " + std::to_string(port) + " on " + options_.host +
                          " is taken (another room server?); stop it, or pass --host or --server");
            return false;
        }
    }

    // On a later run the folder already exists and mkdir fails, which is as good as success here,
    // so the result is not used.
    mkdir(kLogFolder, 0755);
    line_.call("orvo_room_server", {{"host", options_.host.c_str()},
                                    {"port", kApiPort},
                                    {"signalPort", kSignalPort},
                                    {"log", kServerLogPath}});
    std::string error;
    server = ChildProcess::start(path,
                                 {"--host", options_.host, "--port", std::to_string(kApiPort),
                                  "--signal-port", std::to_string(kSignalPort)},
                                 kServerLogPath, error);
    if (!server) {
        line_.problem(error);
        return false;
    }

    const Deadline deadline = Clock::now() + demo::kServerStartDeadline;
    // Ready means both ports are bound; one alone keeps the loop going.
    while (!isUdpPortBound(options_.host, kApiPort) ||
           !isUdpPortBound(options_.host, kSignalPort)) {
        if (server->ended()) {
            line_.problem("the room server ended before it was ready (" + server->endText() +
                          "); its output is in " + kServerLogPath);
            return false;
        }
        if (stopRequests() > 0)
            return false;
        if (Clock::now() >= deadline) {
            line_.problem("the room server was not listening within " +
                          std::to_string(demo::kServerStartDeadline.count()) + " s");
            return false;
        }
        // Binding a socket raises no signal, so the wait is cut into steps of 20 ms. A child's end
        // or an interrupt shortens a step, and min keeps the last one from running past the
        // deadline.
        waitForSignal(std::min(deadline, Clock::now() + kServerProbeInterval));
    }
    line_.note("room server ready (pid " + std::to_string(server->pid()) + ")");
    return true;
}

// --server is passed even when this run started the server itself; without it the child would try
// to start another one.
bool DemoRun::startUser(User& user) {
    std::vector<std::string> args{"--single",
                                  "--server", serverAddress_,
                                  "--room", options_.room,
                                  "--user", user.uid,
                                  "--seconds", std::to_string(options_.seconds),
                                  "--timeout", std::to_string(options_.timeout)};
    if (!user.expect.empty())
        args.insert(args.end(), {"--expect", user.expect});
    if (user.ownChannel)
        args.push_back("--own-channel");
    std::string error;
    user.process = ChildProcess::start(programPath(), args, "", error);
    if (!user.process) {
        line_.problem(error);
        return false;
    }
    line_.call("orvo_demo --single", {{"user", user.uid.c_str()},
                                      {"channel", user.ownChannel ? "own" : "default"},
                                      {"pid", user.process->pid()}});
    return true;
}

void DemoRun::superviseUsers(std::vector<User>& users, bool stopAtOnce) {
    // Adds up the longest regular course of a user: join, arrival, stay, leave and time to stop.
    // With the defaults of 10 s timeout and 3 s stay that is 2 * 10 + 3 + 5 + 5 = 33 s.
    const Deadline deadline = Clock::now() + 2 * std::chrono::seconds(options_.timeout) +
                              std::chrono::seconds(options_.seconds) + demo::kLeaveDeadline +
                              demo::kProcessStopDeadline;
    bool stopSent = false;
    bool killed = false;
    for (;;) {
        bool anyRunning = false;
        bool anyFailed = false;
        for (User& user : users) {
            if (!user.process)
                continue;
            if (!user.process->ended()) {
                anyRunning = true;
                continue;
            }
            // An ended user is met again in every later round, so the flag limits its report to
            // one line.
            if (!user.endReported) {
                user.endReported = true;
                line_.note(user.uid + " finished (" + user.process->endText() + ")");
            }
            anyFailed = anyFailed || user.process->exitCode() != 0;
        }
        if (!anyRunning)
            return;

        const int stops = stopRequests();
        if (!stopSent && (stopAtOnce || stops > 0 || anyFailed)) {
            // A user left alone would only wait for its peer until its deadline.
            line_.note("asking the users still in the room to leave");
            for (User& user : users)
                if (user.process)
                    user.process->signal(SIGTERM);
            stopSent = true;
        }
        const bool late = Clock::now() >= deadline;
        // The first stop request leads to SIGTERM above, a second one to the kill. If both were
        // counted before this round, both steps happen in it.
        if (!killed && (stops > 1 || late)) {
            line_.problem(late ? "the users did not finish in time: killing them"
                               : "interrupted again: killing the users");
            for (User& user : users)
                if (user.process)
                    user.process->kill();
            killed = true;
            continue;
        }
        waitForSignal(deadline);
    }
}

// A further interrupt does not shorten this wait: it wakes waitForSignal, but the loop asks only
// for the server's end and the deadline.
void DemoRun::stopServer(ChildProcess& server) {
    line_.call("stop orvo_room_server", {{"pid", server.pid()}});
    server.signal(SIGTERM);
    const Deadline deadline = Clock::now() + demo::kProcessStopDeadline;
    while (!server.ended() && Clock::now() < deadline)
        waitForSignal(deadline);
    if (!server.ended()) {
        line_.problem("the room server did not stop: killing it");
        server.kill();
    }
    line_.note("room server stopped (" + server.endText() + ")");
}
