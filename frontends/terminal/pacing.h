// The pacing clock of the terminal front end: emulated time laid on the host's monotonic clock,
// so that the program's delays take real time, and re-laid when the program falls far behind.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace terminal {

// The host's monotonic clock, in nanoseconds.
std::int64_t HostNow();

class PacingClock {
  public:
    // Called at every wait with the emulated and the host time now: the first call anchors the
    // two clocks; a program more than 30 ms behind the host goes on from now instead of hurrying.
    void Follow(platform::Nanos emulated, std::int64_t host);

    std::int64_t HostOf(platform::Nanos emulated) const {
        return anchorHost_ + static_cast<std::int64_t>(emulated - anchorEmulated_);
    }
    platform::Nanos EmulatedOf(std::int64_t host) const {
        return anchorEmulated_ + static_cast<platform::Nanos>(host - anchorHost_);
    }

  private:
    bool anchored_ = false;
    platform::Nanos anchorEmulated_ = 0;
    std::int64_t anchorHost_ = 0;
};

}  // namespace terminal
