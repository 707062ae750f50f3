// A terminal of our own for the tests and benchmarks that run a program on a pseudo-terminal:
// the program started on the pty, its end seen through a pidfd, and what a terminal shows (and
// answers) after the bytes it read, by libvterm.
#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zuktest {

using Nanos = std::int64_t;

// The monotonic clock.
Nanos MonotonicNow();

// Writes all of `bytes` to `fd` (which may be non-blocking), retrying while it is full.
void WriteAll(int fd, std::string_view bytes);

// What a terminal shows after the bytes it got, with an alternate screen as a terminal has.
// frameEnded runs at every CSI ?2026l, once the bytes before it are taken (libvterm passes over
// the synchronized-update mode, so the stream is split at each frame's end here). What the
// terminal answers (the status report to CSI 5 n, the cursor position report to CSI 6 n) goes to
// `answer`, when set, as soon as the bytes before the request are taken; unset, nothing is
// answered.
class TerminalScreen {
  public:
    explicit TerminalScreen(int rows = 25, int columns = 80);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    std::function<void()> frameEnded;
    std::function<void(std::string_view)> answer;

    void Feed(std::string_view bytes);

    // True when a row shows `text`.
    bool Shows(std::string_view text) const;
    // Every cell's character, colours (as 24-bit) and attributes as far as they can be seen, for
    // comparing two screens.
    std::string Cells() const;

  private:
    int rows_;
    int columns_;
    VTerm* vt_;
    VTermScreen* screen_;
    std::string pending_;
};

// A program running on a pseudo-terminal of its own, in its own session.
struct PtyProgram {
    pid_t pid = -1;
    int master = -1;  // non-blocking, close-on-exec
};

// Starts `argv` (the program found as execvp finds it) in folder `folder` on a new `columns` x
// `rows` pseudo-terminal, with the environment changed by `env` (NAME=VALUE sets, NAME alone
// unsets). Ends this process with a message when it cannot.
PtyProgram StartOnPty(const std::string& folder, const std::vector<std::string>& argv,
                      const std::vector<std::string>& env, int columns = 80, int rows = 25);

// A process whose end is waited for through a pidfd (poll it for reading); for a child of our
// own, also its exit status.
struct Process {
    pid_t pid = -1;
    int pidfd = -1;
    bool child = false;
    bool ended = false;
    Nanos endedAt = 0;
    int status = 0;

    // Watches `p`; ends this process with a message when it cannot.
    void Open(pid_t p, bool ownChild);
    // The pidfd became readable: the process has ended (a child is reaped).
    void Ended();
    // Ends a child of our own that still runs.
    void Kill();
};

}  // namespace zuktest
