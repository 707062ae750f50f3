// Standard error pointed at /dev/null and back.
#include "platform/quiet_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace platform::music::detail {

// Buffered stderr output is flushed first, so it reaches the old target and not /dev/null.
int QuietStderr() {
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, 2);
        ::close(null);
    }
    // If /dev/null cannot be opened, stderr stays as it was; a failed dup returns -1.
    return saved;
}

void RestoreStderr(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
}

}  // namespace platform::music::detail
