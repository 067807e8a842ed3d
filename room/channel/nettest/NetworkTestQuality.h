#pragma once

namespace orvo {

// The quality a network test reports: the last non-zero value of each of the two quality
// readings, and the larger of them.
// Thread: engine thread.
class NetworkTestQuality {
public:
    // Takes the non-zero readings and gives the quality to report.
    int update(int quality1, int quality2);
    void reset();

private:
    int lastQuality1_ = 0;
    int lastQuality2_ = 0;
};

} // namespace orvo
