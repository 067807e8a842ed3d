/*
 * Times 1000 blocking invokes one after another on a freshly started thread with no other work and
 * returns their median, so that a few slow wake-ups do not shift the baseline.
 */
#include "tests/support/BareHandoff.h"

#include "platform/thread/Thread.h"
#include "tests/support/LatencyPercentiles.h"

#include <chrono>
#include <vector>

namespace orvo {

double bareHandoffMillis() {
    using Clock = std::chrono::steady_clock;
    Thread thread;
    thread.Start();
    std::vector<double> millis;
    for (int i = 0; i < 1000; ++i) {
        const Clock::time_point start = Clock::now();
        thread.Invoke([] { return 1; });
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    thread.Stop();
    return LatencyPercentiles::of(std::move(millis)).p50;
}

} // namespace orvo
