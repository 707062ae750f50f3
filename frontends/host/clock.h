// The host's clock and the pacing clock that lays emulated time on it, for the real-time front
// ends (terminal, window, page): the program's delays take real time, and a program that fell far
// behind (it was stopped, the machine slept, the tab was in the background) goes on from now
// instead of hurrying through what it missed.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace host {

// The host's monotonic clock, in nanoseconds (natively CLOCK_MONOTONIC, in a page
// performance.now()).
std::int64_t HostNow();

// A program further than this behind the host clock is re-anchored rather than hurried.
inline constexpr std::int64_t kMaxLag = 30 * static_cast<std::int64_t>(platform::kNanosPerMs);

class PacingClock {
  public:
    // Called at every wait with the emulated and the host time now: the first call anchors the
    // two clocks; a program more than kMaxLag behind the host goes on from now.
    void Follow(platform::Nanos emulated, std::int64_t host);

    // The host time at which emulated time `emulated` comes, and the emulated time at host time
    // `host` (never before the anchor).
    std::int64_t HostOf(platform::Nanos emulated) const {
        return anchorHost_ + static_cast<std::int64_t>(emulated - anchorEmulated_);
    }
    platform::Nanos EmulatedOf(std::int64_t host) const {
        return host <= anchorHost_
                   ? anchorEmulated_
                   : anchorEmulated_ + static_cast<platform::Nanos>(host - anchorHost_);
    }

  private:
    bool anchored_ = false;
    platform::Nanos anchorEmulated_ = 0;
    std::int64_t anchorHost_ = 0;
};

}  // namespace host
