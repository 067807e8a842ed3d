// A member of a chaos run; see ChaosMember.h.

#include "ChaosMember.h"

#include <iostream>

int main(int argc, char** argv) {
    ChaosMember::Options options;
    std::string error;
    if (!ChaosMember::parse(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::cerr << "orvo_chaos_member: " << error << "\n";
        return 2;
    }
    return ChaosMember(options).run();
}
