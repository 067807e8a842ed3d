#pragma once

namespace orvo {

// The median time in milliseconds of a blocking invoke on an idle thread of the thread
// platform: the baseline of benchmarks that time hand-offs between threads.
// Thread contract: any thread; blocks for the 1000 round trips it makes.
double bareHandoffMillis();

} // namespace orvo
