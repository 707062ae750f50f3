// The terminal front end: the wait loop on the host's clock, the keys from the terminal, the
// signals that end or suspend the program, and the program's run from start to end. The tty, the
// pacing clock, the frame output and the plain-text tracker each do their own part.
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

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace terminal {

namespace {

using platform::Nanos;

constexpr std::int64_t kNanosPerMs = 1'000'000;
// A timed wait ending within this of the host time returns at once instead of sleeping.
constexpr std::int64_t kSleepThreshold = 3 * kNanosPerMs / 2;
// The fastest a PC keyboard repeats a held key: 30 keys a second.
constexpr std::int64_t kRepeatNanos = 1'000'000'000 / 30;
// How long after a write to a redirected standard output the screen is repainted once more.
constexpr std::int64_t kRepaintAgainNanos = 200 * kNanosPerMs;
// Ctrl-L: repaint the whole screen, as in full-screen programs of the terminal.
constexpr std::uint16_t kCtrlL = 0x260C;
// How often the fast path looks for screen changes and undrained output.
constexpr std::int64_t kCheckInterval = kNanosPerMs;

bool Terminating(int sig) {
    return sig == SIGTERM || sig == SIGHUP || sig == SIGINT || sig == SIGQUIT || sig == SIGPIPE;
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(int ttyFd, const Capabilities& caps)
    : tty_(ttyFd, caps.depth == ColorDepth::Console16),
      output_(tty_, caps.depth),
      decoder_(caps.insideTmux ? kEscapeWaitInTmuxMs : kEscapeWaitMs) {}

void TerminalFrontEnd::Enter() {
    tty_.Enter();
    output_.Restart();
    output_.Resize(true);
}

// ---- The wait ----

Nanos TerminalFrontEnd::Wait(const platform::WaitRequest& request) {
    std::int64_t host = HostNow();
    if (!everEntered_) {
        everEntered_ = true;
        Enter();
    }
    if (Tty::SignalQueued()) HandleSignals();
    if (ending_) {
        // The program's exit path runs after a signal: no sleeping, and nobody presses a key.
        if (request.until == platform::kForever) EndBySignal(endSignal_);
        return request.until;
    }
    clock_.Follow(request.now, host);
    RepaintIfDue(host);
    if (FeedRing(host) && request.forKey) return request.now;
    if (request.until == platform::kForever) return Block(request, -1);

    if (request.keyPoll) {
        const bool keys = ReadInput(host) | TickDecoder(host);
        std::int64_t wake = -1;
        output_.Service(host, false, wake);
        if (keys) return request.now;
    }
    const std::int64_t target = clock_.HostOf(request.until);
    if (target - host <= kSleepThreshold) {
        if (host >= nextCheckHost_) {
            nextCheckHost_ = host + kCheckInterval;
            ReadInput(host);
            std::int64_t wake = -1;
            output_.Service(host, false, wake);
        }
        return request.until;
    }
    return Block(request, target);
}

// Sleeps in ppoll() until `hostTarget` (-1: until a key), taking keys, signals, resizes and output
// as they come. Returns the emulated time at which the program goes on.
Nanos TerminalFrontEnd::Block(const platform::WaitRequest& request, std::int64_t hostTarget) {
    for (;;) {
        const std::int64_t host = HostNow();
        if (hostTarget >= 0 && host >= hostTarget) return request.until;
        std::int64_t wake = hostTarget;
        RepaintIfDue(host);
        output_.Service(host, hostTarget < 0, wake);
        if (const std::uint64_t deadlineMs = decoder_.Deadline(); deadlineMs != 0) {
            const auto deadline = static_cast<std::int64_t>(deadlineMs) * kNanosPerMs;
            wake = wake < 0 ? deadline : std::min(wake, deadline);
        }
        // A typed-ahead key goes in when its repeat time comes; a full ring empties only when the
        // program reads, after this wait.
        if (repaintAgainHost_ != 0)
            wake = wake < 0 ? repaintAgainHost_ : std::min(wake, repaintAgainHost_);
        if (!typedAhead_.empty() && platform::KeystrokesWaiting() < platform::kKeyboardRingKeys) {
            wake = wake < 0 ? nextFeedHost_ : std::min(wake, nextFeedHost_);
        }
        pollfd fds[2] = {
            {tty_.fd(), static_cast<short>(POLLIN | (tty_.HasPending() ? POLLOUT : 0)), 0},
            {tty_.signalFd(), POLLIN, 0},
        };
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (wake >= 0) {
            const std::int64_t left = std::max<std::int64_t>(wake - host, 0);
            timeout.tv_sec = static_cast<time_t>(left / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(left % 1'000'000'000);
            timeoutPtr = &timeout;
        }
        const int ready = ::ppoll(fds, 2, timeoutPtr, nullptr);
        if (ready < 0 && errno != EINTR) {
            EndBySignal(SIGHUP);  // the terminal cannot be waited on any more
        }
        if (Tty::SignalQueued() || (ready > 0 && (fds[1].revents & POLLIN) != 0)) HandleSignals();
        const std::int64_t after = HostNow();
        bool keys = false;
        if (ready > 0 && (fds[0].revents & POLLOUT) != 0) tty_.TryDrain();
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            keys |= ReadInput(after);
        }
        keys |= TickDecoder(after);
        keys |= FeedRing(after);
        if (request.forKey && keys) {
            const Nanos at = std::max(request.now, clock_.EmulatedOf(after));
            return std::min(at, request.until);
        }
    }
}

// ---- Keys ----

// Reads what the terminal sent (non-blocking) into the decoder. True when a key or Ctrl-Break
// reached the program.
bool TerminalFrontEnd::ReadInput(std::int64_t host) {
    if (!tty_.entered()) return false;
    std::uint8_t buffer[512];
    const auto nowMs = static_cast<std::uint64_t>(host / kNanosPerMs);
    bool delivered = false;
    for (;;) {
        const ssize_t n = ::read(tty_.fd(), buffer, sizeof buffer);
        if (n > 0) {
            decoder_.Feed(buffer, static_cast<std::size_t>(n), nowMs, events_);
            delivered |= Deliver(host);
            if (static_cast<std::size_t>(n) < sizeof buffer) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        EndBySignal(SIGHUP);  // end of file or an error: the terminal hung up
    }
    return delivered;
}

bool TerminalFrontEnd::TickDecoder(std::int64_t host) {
    const std::uint64_t deadline = decoder_.Deadline();
    const auto nowMs = static_cast<std::uint64_t>(host / kNanosPerMs);
    if (deadline == 0 || nowMs < deadline) return false;
    decoder_.Tick(nowMs, events_);
    return Deliver(host);
}

// Hands the decoded keys to the program: Ctrl-Break at once, keystrokes through the typed-ahead
// queue. True when a keystroke entered the BIOS ring.
bool TerminalFrontEnd::Deliver(std::int64_t host) {
    for (const KeyEvent& event : events_) {
        if (event.kind == KeyEvent::Break) {
            platform::RaiseBreak();
        } else if (event.keystroke == kCtrlL) {
            output_.Restart();
        } else {
            typedAhead_.push_back(event.keystroke);
        }
    }
    events_.clear();
    // Ctrl-Break acts at once, wherever the program waits (a delay, a retrace, a key test), not
    // only at its next key read or console output.
    platform::console::CheckBreak();
    return FeedRing(host);
}

// Moves the next typed-ahead key into the BIOS ring when it has room and a keyboard's repeat
// time has passed since the last one. True when a key went in.
bool TerminalFrontEnd::FeedRing(std::int64_t host) {
    if (typedAhead_.empty() || host < nextFeedHost_) return false;
    if (!platform::PushKeystroke(typedAhead_.front())) return false;  // the ring is full
    typedAhead_.pop_front();
    nextFeedHost_ = host + kRepeatNanos;
    return true;
}

// ---- Standard output ----

void TerminalFrontEnd::StandardOutputWritten() {
    wroteStdout_ = true;
    output_.Restart();
    repaintAgainHost_ = HostNow() + kRepaintAgainNanos;
}

void TerminalFrontEnd::RepaintIfDue(std::int64_t host) {
    if (repaintAgainHost_ == 0 || host < repaintAgainHost_) return;
    repaintAgainHost_ = 0;
    output_.Restart();
}

// ---- Signals ----

void TerminalFrontEnd::HandleSignals() {
    int terminating = 0;
    tty_.TakeSignals(signals_);
    for (const int sig : signals_) {
        if (sig == SIGWINCH) {
            output_.Restart();  // a terminal may reflow or clear what it showed
            output_.Resize(tty_.entered());
        } else if (sig == SIGTSTP) {
            // Ctrl-Z: give the terminal back, stop, and take it again when continued.
            tty_.Suspend();
            resumed_ = true;
            if (tty_.entered()) {
                output_.Restart();
                output_.Resize(true);
            }
        } else if (sig == SIGCONT) {
            // Continued after a stop we did not see coming (SIGSTOP): take the terminal again.
            // After our own suspension the SIGTSTP branch has done so already.
            if (resumed_) {
                resumed_ = false;
            } else if (tty_.entered()) {
                tty_.Reenter();
                output_.Restart();
                output_.Resize(true);
            }
        } else if (Terminating(sig) && terminating == 0) {
            terminating = sig;
        }
    }
    if (terminating == 0) return;
    if (ending_) {
        unhandledSignal_ = unhandledSignal_ != 0 ? unhandledSignal_ : terminating;
        return;
    }
    EndBySignal(terminating);
}

void TerminalFrontEnd::EndBySignal(int sig) {
    if (!ending_) {
        ending_ = true;
        endSignal_ = sig;
    }
    throw platform::ProgramExit{platform::SignalExitCode(endSignal_), 0, endSignal_};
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
    tty_.WriteNow(PlainTextTracker::PlainLines(text));
}

// ---- The end ----

void TerminalFrontEnd::Finish(int endedBySignal) {
    // Signals that came after the program's last wait end nothing now; they are passed on.
    const bool bySignal = ending_;
    const bool hungUp = (ending_ && endSignal_ == SIGHUP) || endedBySignal == SIGHUP;
    ending_ = true;
    if (Tty::SignalQueued()) HandleSignals();
    if (!tty_.entered()) return;
    const Frame last = ResolveMachineFrame(output_.depth());
    tty_.FlushPending(500);
    if (!hungUp) tty_.DrainInput();
    tty_.Leave();
    // The closing screen stays on the main screen, with the shell's prompt where the cursor is.
    // A signal stops the program wherever its cursor stands: then the whole screen stays, with
    // the prompt below it.
    std::string out;
    if (bySignal) {
        EncodePlainRows(last, kRows, 0, output_.columns(), output_.depth(), out);
    } else {
        EncodePlainRows(last, last.cursorRow - 1, last.cursorColumn - 1, output_.columns(),
                        output_.depth(), out);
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
