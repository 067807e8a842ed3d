// orvo_demo: joins a room through the public interface of the library and prints every callback
// as it arrives. Run with --help for its options.

#include "DemoOptions.h"
#include "DemoUser.h"
#include "DemoRun.h"

#include <iostream>

int main(int argc, char** argv) {
    DemoOptions options;
    std::string error;
    if (!parseDemoOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::cerr << "orvo_demo: " << error << "\n\n" << demoUsage();
        return 2;
    }
    if (options.help) {
        std::cout << demoUsage();
        return 0;
    }
    // A single user told its server is a user itself; every other run starts its users (and,
    // without --server, the room server) as processes of their own.
    if (options.single && !options.server.empty())
        return DemoUser(options).run();
    return DemoRun(options).run();
}
