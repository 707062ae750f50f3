// The terminal front end: the keys from the terminal, the signals that suspend or resize, the
// sleep in ppoll(), and the program's run from start to end. The host's wait loop, the tty, the
// frame output and the plain-text tracker each do their own part.
#include "frontends/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/runtime.h"

namespace terminal {

namespace {

using platform::kNanosPerMs;
using platform::kNanosPerSecond;

// How long after a write to a redirected standard output the screen is repainted once more.
constexpr std::int64_t kRepaintAgainNanos = 200 * kNanosPerMs;
// Ctrl-L: repaint the whole screen, as in full-screen programs of the terminal.
constexpr std::uint16_t kCtrlL = 0x260C;
// How long the way out waits for what the terminal still sends (the end marked by the answer to
// a cursor position request): a terminal that never answered a status request gets the short
// wait; every write of the way out ends within the long one.
constexpr int kDrainMs = 200;
constexpr int kExitDrainMs = 1000;

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(int ttyFd, const Capabilities& caps)
    : RealTimeFrontEnd(host::WaitTiming{.drawsPhases = false}),
      signals_({SIGWINCH, SIGTSTP, SIGCONT}, {SIGIO}, Tty::RestoreAfterCrash),
      tty_(ttyFd, caps.depth == ColorDepth::Console16),
      glyphs_(caps.unicode ? Glyphs::Unicode() : Glyphs(caps.lineDrawing)),
      output_(tty_, Encoding(caps.depth, glyphs_)),
      decoder_(caps.insideTmux ? kEscapeWaitInTmuxMs : kEscapeWaitMs) {}

void TerminalFrontEnd::Enter() {
    tty_.Enter();
    output_.Entered();
    Resize();
}

// Takes the window's size. While it is too small for the screen the person types blind: no key
// reaches the program (Ctrl-C still acts at once).
void TerminalFrontEnd::Resize() {
    output_.Resize(tty_.entered());
    SetBlind(output_.tooSmall());
}

// ---- The host's wait ----

void TerminalFrontEnd::WaitStarts(std::int64_t /*host*/) {
    if (!everEntered_) {
        everEntered_ = true;
        Enter();
    }
    if (host::SignalPipe::Queued()) TakeSignals();
}

void TerminalFrontEnd::TakeInput(std::int64_t host) {
    if (host::SignalPipe::Queued()) TakeSignals();
    ReadInput(host);
    TickDecoder(host);
}

void TerminalFrontEnd::Present(std::int64_t host, Nanos emulated, bool beforeBlocking,
                               std::int64_t& wake) {
    RepaintIfDue(host);
    if (!output_.Ready(host, wake)) return;
    if (output_.repaintDue()) PictureLost();
    host::FrameChanges changes;
    if (!NextPicture(emulated, beforeBlocking, wake, changes)) return;
    output_.Present(picture(), host);
    PicturePresented(emulated);
}

// Sleeps in ppoll() until `wake` (-1: until something comes): keys and the terminal's answers,
// signals, the terminal taking queued output, the decoder's deadline for a lone ESC, a repaint
// that is due.
void TerminalFrontEnd::Sleep(std::int64_t host, std::int64_t wake, bool /*idle*/) {
    if (const std::uint64_t deadlineMs = decoder_.Deadline(); deadlineMs != 0) {
        WakeAt(wake, static_cast<std::int64_t>(deadlineMs) * kNanosPerMs);
    }
    if (repaintAgainHost_ != 0) WakeAt(wake, repaintAgainHost_);
    pollfd fds[2] = {
        {tty_.fd(), static_cast<short>(POLLIN | (tty_.HasPending() ? POLLOUT : 0)), 0},
        {signals_.fd(), POLLIN, 0},
    };
    timespec timeout{};
    timespec* timeoutPtr = nullptr;
    if (wake >= 0) {
        const std::int64_t left = std::max<std::int64_t>(wake - host, 0);
        timeout.tv_sec = static_cast<time_t>(left / kNanosPerSecond);
        timeout.tv_nsec = static_cast<long>(left % kNanosPerSecond);
        timeoutPtr = &timeout;
    }
    const int ready = ::ppoll(fds, 2, timeoutPtr, nullptr);
    if (ready < 0 && errno != EINTR) {
        EndBySignal(SIGHUP);  // the terminal cannot be waited on any more
    }
    if (ready > 0 && (fds[0].revents & POLLOUT) != 0) tty_.TryDrain();
}

// ---- Keys ----

// Reads what the terminal sent (non-blocking) into the decoder, and hands the keys on.
void TerminalFrontEnd::ReadInput(std::int64_t host) {
    if (!tty_.entered()) return;
    std::uint8_t buffer[512];
    const auto nowMs = static_cast<std::uint64_t>(host / kNanosPerMs);
    for (;;) {
        const ssize_t n = ::read(tty_.fd(), buffer, sizeof buffer);
        if (n > 0) {
            decoder_.Feed(buffer, static_cast<std::size_t>(n), nowMs, events_);
            Deliver();
            if (static_cast<std::size_t>(n) < sizeof buffer) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        EndBySignal(SIGHUP);  // end of file or an error: the terminal hung up
    }
}

void TerminalFrontEnd::TickDecoder(std::int64_t host) {
    const std::uint64_t deadline = decoder_.Deadline();
    const auto nowMs = static_cast<std::uint64_t>(host / kNanosPerMs);
    if (deadline == 0 || nowMs < deadline) return;
    decoder_.Tick(nowMs, events_);
    Deliver();
}

// Hands the decoded keys to the host: Ctrl-Break at once, keystrokes and mouse events (from the
// window's cells to the screen's) to the key feed; the terminal's answers go to the frame output.
void TerminalFrontEnd::Deliver() {
    for (const KeyEvent& event : events_) {
        if (event.kind == KeyEvent::Break) {
            events_.clear();
            PressBreak();
        } else if (event.kind == KeyEvent::Mouse) {
            UseMouse(event.mouse, event.column - 1 - output_.left(), event.row - 1 - output_.top(),
                     event.button, event.notches);
        } else if (event.kind == KeyEvent::StatusReport) {
            output_.Answered();
        } else if (event.keystroke == kCtrlL) {
            output_.Restart();
        } else {
            TypeKey(event.keystroke);
        }
    }
    events_.clear();
}

// ---- Standard output ----

void TerminalFrontEnd::StandardOutputWritten() {
    wroteStdout_ = true;
    output_.Restart();
    repaintAgainHost_ = HostTime() + kRepaintAgainNanos;
}

void TerminalFrontEnd::RepaintIfDue(std::int64_t host) {
    if (repaintAgainHost_ == 0 || host < repaintAgainHost_) return;
    repaintAgainHost_ = 0;
    output_.Restart();
}

// ---- Signals ----

void TerminalFrontEnd::TakeSignals() {
    std::vector<int> arrived;
    signals_.Take(arrived);
    // The ones that do not end the program first: a resize or a continue that came with an
    // ending signal still leaves the terminal right.
    int ending = 0;
    for (const int sig : arrived) {
        if (host::IsTerminating(sig)) {
            if (ending == 0) ending = sig;
        } else {
            OnSignal(sig);
        }
    }
    if (ending != 0) Signal(ending);
}

void TerminalFrontEnd::OnSignal(int sig) {
    if (sig == SIGWINCH) {
        output_.Restart();  // a terminal may reflow or clear what it showed
        Resize();
    } else if (sig == SIGTSTP) {
        // Ctrl-Z: give the terminal back, stop, and take it again when continued. An answer still
        // on its way would reach the shell: it is waited for first.
        const bool wasEntered = tty_.entered();
        if (output_.answers() && output_.awaitingAnswer()) tty_.DrainInput(kExitDrainMs);
        tty_.Suspend();
        resumed_ = true;
        // An ending signal that came while stopped (the shell's `kill %1` sends SIGTERM, then
        // SIGCONT) ends the program here, without the terminal, which the shell has now.
        if (host::SignalPipe::Queued()) TakeSignals();
        if (wasEntered) Enter();
    } else if (sig == SIGCONT) {
        // Continued after a stop we did not see coming (SIGSTOP): take the terminal again.
        // After our own suspension the SIGTSTP branch has done so already.
        if (resumed_) {
            resumed_ = false;
        } else if (tty_.entered()) {
            tty_.Reenter();
            output_.Restart();
            Resize();
        }
    }
}

// ---- Console text before full screen ----

void TerminalFrontEnd::ConsoleOutput(std::string_view text) {
    if (everEntered_) return;  // in full-screen mode text memory is what the terminal shows
    if (!plain_.StillPlain()) {
        // The program draws a picture (it placed the cursor or wrote the screen itself).
        everEntered_ = true;
        Enter();
        return;
    }
    plain_.Track(text);
    tty_.WriteNow(PlainTextTracker::PlainLines(text, glyphs_));
}

// ---- The end ----

void TerminalFrontEnd::Finish(int endedBySignal) {
    // Signals that came after the program's last wait end nothing now; they are passed on.
    const bool bySignal = ending() || endedBySignal != 0;
    ProgramOver();
    // However the terminal fares (it may have stopped reading), the program ends within this.
    tty_.LimitWrites(kExitDrainMs);
    if (host::SignalPipe::Queued()) TakeSignals();
    const bool hungUp = endedBySignal == SIGHUP;
    if (!tty_.entered()) return;
    const Frame last = ResolveFrame(platform::CurrentDisplay(), output_.encoding().depth);
    tty_.FlushPending(500);
    // A terminal that answers is given the time its link needs, within the limit above, so that
    // no late answer reaches the shell.
    if (!hungUp) tty_.DrainInput(output_.answers() ? kExitDrainMs : kDrainMs);
    tty_.Leave();
    // The closing screen stays on the main screen, with the shell's prompt where the cursor is.
    // A signal stops the program wherever its cursor stands: then the whole screen stays, with
    // the prompt below it.
    std::string out;
    if (bySignal) {
        EncodePlainRows(last, kRows, 0, output_.columns(), output_.encoding(), out);
    } else {
        EncodePlainRows(last, last.cursorRow - 1, last.cursorColumn - 1, output_.columns(),
                        output_.encoding(), out);
    }
    tty_.WriteNow(out);
}

// ---- The program's run ----

int RunInTerminal(void (*entry)(), const char* programName) {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        std::fprintf(stderr, "%s: no terminal to run in: start it from a terminal window\n",
                     programName);
        return 1;
    }
    // A terminal that cannot place the cursor gets one clear line instead of escape codes.
    const Capabilities caps = DetectCapabilities();
    if (!caps.addressable) {
        ::close(tty);
        std::string term = std::getenv("TERM") != nullptr ? std::getenv("TERM") : "";
        for (char& c : term) c = (c > ' ' && c < 0x7F) ? c : '?';
        std::fprintf(stderr,
                     "%s: this terminal (TERM=%s) cannot place the cursor: use another one\n",
                     programName, term.c_str());
        return 1;
    }
    platform::MachineConfig config;
    config.stdoutFd = ::isatty(STDOUT_FILENO) ? -1 : STDOUT_FILENO;
    platform::ProgramResult result;
    int unhandled = 0;
    {
        TerminalFrontEnd frontEnd(tty, caps);
        platform::ResetMachine(config);
        platform::AttachFrontEnd(&frontEnd);
        result = platform::RunProgram(entry);
        platform::AttachFrontEnd(nullptr);
        frontEnd.Finish(result.signal);
        unhandled = frontEnd.UnhandledSignal();
        if (frontEnd.WroteStandardOutput()) {
            std::fprintf(stderr, "%s: the pictures went to standard output, not to the screen\n",
                         programName);
        }
    }
    ::close(tty);
    // What the program could not say on its screen, now that the terminal is the shell's again.
    return platform::EndHostProcess(result, result.signal != 0 ? result.signal : unhandled,
                                    programName);
}

}  // namespace terminal
