// The pacing clock: the anchor between emulated and host time.
#include "frontends/terminal/pacing.h"

#include <ctime>

namespace terminal {

namespace {
// A program this far behind the host clock is re-anchored rather than hurried.
constexpr std::int64_t kMaxLag = 30 * static_cast<std::int64_t>(platform::kNanosPerMs);
}  // namespace

std::int64_t HostNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void PacingClock::Follow(platform::Nanos emulated, std::int64_t host) {
    if (!anchored_ || host - HostOf(emulated) > kMaxLag) {
        anchored_ = true;
        anchorEmulated_ = emulated;
        anchorHost_ = host;
    }
}

}  // namespace terminal
