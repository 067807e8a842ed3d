#include "tests/support/ThreadAsleep.h"

#include <fstream>
#include <string>

namespace orvo {

bool isThreadAsleep(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // "tid (name) state ...": the name may hold spaces and parentheses, the state follows the
    // last closing one.
    const std::string::size_type nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'S';
}

} // namespace orvo
