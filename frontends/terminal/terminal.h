// The terminal front end: the emulated PC's screen, keyboard and mouse on the user's terminal
// (/dev/tty), on the real-time host (frontends/host). Presents changed frames, turns the bytes the
// terminal sends into BIOS keystrokes and mouse events, and leaves the terminal as it found it on
// every way out (normal end, Ctrl-C, SIGTERM/SIGHUP/SIGINT/SIGQUIT, suspend, crash).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "frontends/host/realtime.h"
#include "frontends/host/signals.h"
#include "frontends/terminal/capabilities.h"
#include "frontends/terminal/frame_output.h"
#include "frontends/terminal/key_decoder.h"
#include "frontends/terminal/plain_text.h"
#include "frontends/terminal/tty.h"

namespace terminal {

// The front end the machine waits through: ties the tty, the frame output and the plain-text
// tracker to the host's wait, and turns the bytes the terminal sends into keys and mouse events.
class TerminalFrontEnd final : public host::RealTimeFrontEnd {
  public:
    // Takes `ttyFd` (an open /dev/tty, not owned) and installs the signal handlers. Nothing is
    // written to the terminal until the program's console writes or first waits. `caps` says how
    // colours reach the terminal and how long a lone ESC waits (see DetectCapabilities).
    TerminalFrontEnd(int ttyFd, const Capabilities& caps);

    void ConsoleOutput(std::string_view cp437) override;
    void StandardOutputWritten() override;

    // True when the program wrote to the redirected standard output.
    bool WroteStandardOutput() const { return wroteStdout_; }

    // Called once the program has ended (`endedBySignal`: by that signal): drains pending keys,
    // leaves full-screen mode and prints the final screen on the main screen up to the emulated
    // cursor's row (all of it after a signal).
    void Finish(int endedBySignal = 0);

    const Stats& stats() const { return output_.stats(); }

  private:
    void WaitStarts(std::int64_t host) override;
    void TakeInput(std::int64_t host) override;
    void Present(std::int64_t host, Nanos emulated, bool beforeBlocking,
                 std::int64_t& wake) override;
    void Sleep(std::int64_t host, std::int64_t wake, bool idle) override;
    void OnSignal(int sig) override;

    void Enter();
    void Resize();
    void TakeSignals();
    void ReadInput(std::int64_t host);
    void TickDecoder(std::int64_t host);
    void Deliver();
    void RepaintIfDue(std::int64_t host);

    host::SignalPipe signals_;
    Tty tty_;
    Glyphs glyphs_;
    FrameOutput output_;
    PlainTextTracker plain_;
    bool everEntered_ = false;  // the program draws its own screen: it waited or placed text
    bool resumed_ = false;      // continued after our own suspension; the SIGCONT is handled
    // Standard output is redirected and was written: whatever took it may have drawn over the
    // screen (a pipe into the same terminal), so the whole screen is repainted, and once more
    // at this host time when the other program has caught up (0: none due).
    bool wroteStdout_ = false;
    std::int64_t repaintAgainHost_ = 0;

    KeyDecoder decoder_;
    std::vector<KeyEvent> events_;
};

// zuk3's run from start to end: opens /dev/tty (without one: a one-line message on stderr and
// exit code 1), starts the machine with the program's standard output as the console or, when
// redirected, the file or pipe; runs `entry` through the terminal front end; leaves the terminal
// clean; re-raises a signal that ended the program. Returns the exit code.
int RunInTerminal(void (*entry)(), const char* programName);

}  // namespace terminal
