// The loopback room server: an API host and a signalling server for trying the library
// without the maker's servers. One line per event on stdout; Ctrl-C (or SIGTERM) stops it.

#include "logger/LogSettings.h"
#include "tools/roomserver/EventPrinter.h"
#include "tools/roomserver/RoomServer.h"
#include "tools/roomserver/RoomServerOptions.h"

#include <csignal>
#include <exception>
#include <iostream>
#include <pthread.h>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace orvo;
    RoomServerOptions options;
    std::string error;
    if (!RoomServerOptions::parse(std::vector<std::string>(argv + 1, argv + argc), options,
                                  error)) {
        std::cerr << "orvo_room_server: " << error << "\n" << RoomServerOptions::usage();
        return 2;
    }
    if (options.help) {
        std::cout << RoomServerOptions::usage();
        return 0;
    }
    // Blocked before the servers start their threads, so only sigwait below takes them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    // The library's own log lines would mix with the event lines on stdout and leave a log
    // file behind; the server says what it does through its printer.
    setLoggerMask(0);
    EventPrinter printer(std::cout);
    try {
        RoomServer server(options, printer);
        if (!server.bound()) {
            std::cerr << "orvo_room_server: cannot serve on " << options.host << " (API port "
                      << options.apiPort << ", signalling port " << options.signalPort
                      << "); is another server running there?\n";
            return 1;
        }
        printer.print("room server ready: API host " + options.host + ":" +
                      std::to_string(server.apiPort()) + ", signalling " + options.host + ":" +
                      std::to_string(server.signalPort()));
        int received = 0;
        sigwait(&stops, &received);
        printer.print("room server stopped");
    } catch (const std::exception& failure) {
        std::cerr << "orvo_room_server: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
