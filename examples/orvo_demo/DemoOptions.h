#pragma once

#include "DemoTimings.h"

#include <string>
#include <vector>

// The demo's command line.
struct DemoOptions {
    // Address of an existing room server; empty starts the loopback room server.
    std::string server;
    // The loopback address the started room server serves on.
    std::string host = "127.0.0.1";
    std::string room = "demo";
    // One user with single, two otherwise; parseDemoOptions fills in the defaults.
    std::vector<std::string> users;
    bool single = false;
    int seconds = 3;
    // How long the join and the other user's arrival may each take.
    int timeout = demo::kDefaultTimeoutSeconds;
    // With single: the user whose arrival the run waits for.
    std::string expect;
    // With single: join through a channel made with createChannel, not the default channel.
    bool ownChannel = false;
    bool help = false;
};

// Reads args (without the program name). False with a one-line error text on a bad command line.
bool parseDemoOptions(const std::vector<std::string>& args, DemoOptions& options,
                      std::string& error);

std::string demoUsage();
