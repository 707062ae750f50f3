// The host clock and the pacing clock's anchor.
#include "frontends/host/clock.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <ctime>
#endif

namespace host {

std::int64_t HostNow() {
#ifdef __EMSCRIPTEN__
    return static_cast<std::int64_t>(emscripten_get_now() * platform::kNanosPerMs);
#else
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds scaled to nanoseconds plus the nanosecond part; CLOCK_MONOTONIC does not jump when
    // the wall clock is set.
    return static_cast<std::int64_t>(ts.tv_sec * platform::kNanosPerSecond) + ts.tv_nsec;
#endif
}

void PacingClock::Follow(platform::Nanos emulated, std::int64_t host) {
    // Only lag past kMaxLag re-anchors: a program 50 ms behind goes on from now, while one 10 ms
    // behind keeps its anchor and catches up.
    if (!anchored_ || host - HostOf(emulated) > kMaxLag) {
        anchored_ = true;
        anchorEmulated_ = emulated;
        anchorHost_ = host;
    }
}

}  // namespace host
