// The terminal front end: the emulated PC's screen and keyboard on the user's terminal
// (/dev/tty). Presents changed frames at the program's waits, sleeps in poll() instead of spinning,
// turns the bytes the terminal sends into BIOS keystrokes, and leaves the terminal as it found it
// on every way out (normal end, Ctrl-C, SIGTERM/SIGHUP/SIGINT/SIGQUIT, suspend, crash).
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/terminal/key_decoder.h"
#include "frontends/terminal/presenter.h"
#include "platform/machine.h"

namespace terminal {

// What the front end wrote, for the benchmark.
struct Stats {
    std::uint64_t framesPresented = 0;  // frames that changed the terminal
    std::uint64_t frameBytes = 0;       // bytes of those frames
};

class TerminalFrontEnd final : public platform::FrontEnd {
  public:
    // Takes `ttyFd` (an open /dev/tty, not owned) and installs the signal handlers. Nothing is
    // written to the terminal until the program's console writes or first waits.
    explicit TerminalFrontEnd(int ttyFd);
    // Leaves full-screen mode if still in it and puts the previous signal handlers back.
    ~TerminalFrontEnd() override;

    TerminalFrontEnd(const TerminalFrontEnd&) = delete;
    TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

    platform::Nanos Wait(const platform::WaitRequest& request) override;
    void ConsoleOutput(std::string_view cp437) override;

    // Called once the program has ended (by `endedBySignal`, or 0): drains pending keys, leaves
    // full-screen mode and prints the final screen on the main screen up to the emulated cursor's
    // row.
    void Finish(int endedBySignal = 0);

    // A terminating signal that arrived but did not end the program (it ended first), or 0.
    int UnhandledSignal() const { return unhandledSignal_; }

    const Stats& stats() const { return stats_; }

  private:
    using Nanos = platform::Nanos;

    bool StillPlain() const;
    void TrackPlain(std::string_view text);
    void Enter();
    void Leave();
    void ApplyRawMode();
    void QuerySize();
    void ShowSizeNotice();
    Nanos Block(const platform::WaitRequest& request, std::int64_t hostTarget);
    void HandleSignals();
    void Suspend();
    bool ReadInput(std::int64_t host);
    bool TickDecoder(std::int64_t host);
    bool Deliver();
    bool ScreenChanged() const;
    void ServiceOutput(std::int64_t host, bool beforeBlocking, std::int64_t& wake);
    void Present(std::int64_t host);
    void TryDrain();
    bool FlushPending(int timeoutMs);
    void WriteNow(std::string_view bytes);
    void DrainInput();
    std::int64_t HostOf(Nanos emulated) const;
    Nanos EmulatedOf(std::int64_t host) const;
    [[noreturn]] void EndBySignal(int sig);

    int tty_;
    ColorDepth depth_;
    bool everEntered_ = false;  // the program draws its own screen: it waited or placed text
    bool anchored_ = false;
    bool entered_ = false;  // raw mode and the alternate screen are on now
    bool ending_ = false;   // a terminating signal (or hang-up) is ending the program
    bool resumed_ = false;  // continued after our own suspension; the SIGCONT is handled
    int endSignal_ = 0;
    int unhandledSignal_ = 0;

    // Before full-screen mode: the screen as the plain text so far leaves it (glyphs), and the
    // cursor after it (0-based); the machine starts blank with the cursor at the top left.
    std::array<std::uint8_t, kCells> plainGlyphs_{};
    int plainColumn_ = 0;
    int plainRow_ = 0;

    // Emulated time <-> host monotonic time.
    Nanos anchorEmulated_ = 0;
    std::int64_t anchorHost_ = 0;

    // Terminal size and the frame the terminal shows.
    int columns_ = kColumns;
    int rows_ = kRows;
    bool tooSmall_ = false;
    bool fullRepaint_ = true;
    Frame shown_{};
    Pen pen_{};
    std::uint64_t shownGeneration_ = 0;
    std::array<std::uint8_t, kCells * 2> shownPage_{};
    std::int64_t nextFrameHost_ = 0;  // no present before this host time
    std::int64_t nextCheckHost_ = 0;  // no change check on the fast path before this host time

    // Bytes written but not yet taken by the terminal (the tty is non-blocking).
    std::string pending_;
    std::size_t pendingOffset_ = 0;
    std::string frameBuffer_;

    KeyDecoder decoder_;
    std::vector<KeyEvent> events_;

    struct sigaction previous_[16] = {};
    Stats stats_{};
};

// zuk3's run from start to end: opens /dev/tty (without one: a one-line message on stderr and
// exit code 1), starts the machine with the program's standard output as the console or, when
// redirected, the file or pipe; runs `entry` through the terminal front end; leaves the terminal
// clean; re-raises a signal that ended the program. Returns the exit code.
int RunInTerminal(void (*entry)(), const char* programName);

}  // namespace terminal
