#pragma once

#include <sys/types.h>

namespace orvo {

// Whether the kernel holds thread tid of this process asleep right now (state 'S' in
// /proc/self/task/<tid>/stat): waiting, as a thread blocked on a contended lock does. False
// for a thread that runs, is runnable or has ended. Any thread.
bool isThreadAsleep(pid_t tid);

} // namespace orvo
