#pragma once

#include <cstdio>

// For the targets that run the own JSON reader: it prints its error messages to standard
// output, which would drown the fuzzer's own report.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::freopen("/dev/null", "w", stdout);
    return 0;
}
