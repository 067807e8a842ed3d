#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace orvo {

// What a program run by runProgram did.
struct ProgramResult {
    // The exit status, 128 plus the signal that ended it, or -1 when it could not be started.
    int exitCode = -1;
    std::string out;
    std::string err;
    // True when it was still running at the deadline and was killed.
    bool timedOut = false;
};

// Runs program with args (without the program name), stdin closed, collecting its standard
// output and error until it ends; a program still running after timeout is killed.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds timeout);

} // namespace orvo
