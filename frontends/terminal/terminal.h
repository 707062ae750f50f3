// The terminal front end: the emulated PC's screen and keyboard on the user's terminal
// (/dev/tty). Presents changed frames at the program's waits, sleeps in poll() instead of spinning,
// turns the bytes the terminal sends into BIOS keystrokes, and leaves the terminal as it found it
// on every way out (normal end, Ctrl-C, SIGTERM/SIGHUP/SIGINT/SIGQUIT, suspend, crash).
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "frontends/terminal/capabilities.h"
#include "frontends/terminal/frame_output.h"
#include "frontends/terminal/key_decoder.h"
#include "frontends/terminal/pacing.h"
#include "frontends/terminal/plain_text.h"
#include "frontends/terminal/tty.h"
#include "platform/machine.h"

namespace terminal {

// The front end the machine waits through: ties the tty, the pacing clock, the frame output and
// the plain-text tracker together, and turns the bytes the terminal sends into keys.
class TerminalFrontEnd final : public platform::FrontEnd {
  public:
    // Takes `ttyFd` (an open /dev/tty, not owned) and installs the signal handlers. Nothing is
    // written to the terminal until the program's console writes or first waits. `caps` says how
    // colours reach the terminal and how long a lone ESC waits (see DetectCapabilities).
    TerminalFrontEnd(int ttyFd, const Capabilities& caps);

    platform::Nanos Wait(const platform::WaitRequest& request) override;
    void ConsoleOutput(std::string_view cp437) override;
    void KeyboardFlushed() override { typedAhead_.clear(); }
    void StandardOutputWritten() override;

    // True when the program wrote to the redirected standard output.
    bool WroteStandardOutput() const { return wroteStdout_; }

    // Called once the program has ended: drains pending keys, leaves full-screen mode and prints
    // the final screen on the main screen up to the emulated cursor's row.
    void Finish(int endedBySignal = 0);

    // A terminating signal that arrived but did not end the program (it ended first), or 0.
    int UnhandledSignal() const { return unhandledSignal_; }

    const Stats& stats() const { return output_.stats(); }

  private:
    using Nanos = platform::Nanos;

    void Enter();
    Nanos Block(const platform::WaitRequest& request, std::int64_t hostTarget);
    void HandleSignals();
    bool ReadInput(std::int64_t host);
    bool TickDecoder(std::int64_t host);
    bool Deliver(std::int64_t host);
    bool FeedRing(std::int64_t host);
    void RepaintIfDue(std::int64_t host);
    [[noreturn]] void EndBySignal(int sig);

    Tty tty_;
    FrameOutput output_;
    PacingClock clock_;
    PlainTextTracker plain_;
    bool everEntered_ = false;  // the program draws its own screen: it waited or placed text
    bool ending_ = false;       // a terminating signal (or hang-up) is ending the program
    bool resumed_ = false;      // continued after our own suspension; the SIGCONT is handled
    int endSignal_ = 0;
    int unhandledSignal_ = 0;
    std::int64_t nextCheckHost_ = 0;
    // Standard output is redirected and was written: whatever took it may have drawn over the
    // screen (a pipe into the same terminal), so the whole screen is repainted, and once more
    // at this host time when the other program has caught up (0: none due).
    bool wroteStdout_ = false;
    std::int64_t repaintAgainHost_ = 0;  // no change check on the fast path before this host time

    KeyDecoder decoder_;
    std::vector<KeyEvent> events_;
    // Decoded keys the BIOS ring has no room for yet: they enter it as it empties, at most at a
    // keyboard's repeat rate, so a burst or a held key is typing spread over time, not cut at 15.
    std::deque<std::uint16_t> typedAhead_;
    std::int64_t nextFeedHost_ = 0;
    std::vector<int> signals_;
};

// zuk3's run from start to end: opens /dev/tty (without one: a one-line message on stderr and
// exit code 1), starts the machine with the program's standard output as the console or, when
// redirected, the file or pipe; runs `entry` through the terminal front end; leaves the terminal
// clean; re-raises a signal that ended the program. Returns the exit code.
int RunInTerminal(void (*entry)(), const char* programName);

}  // namespace terminal
