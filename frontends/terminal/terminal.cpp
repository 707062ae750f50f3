// The terminal front end: tty modes, signals, the real-time wait loop, keys and frame output.
// Every terminal control sequence of the program is written here or in the presenter.
#include "frontends/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace terminal {

namespace {

using platform::Nanos;

// Entering and leaving full-screen mode: alternate screen, no autowrap (the last cell of the last
// row must not scroll), hidden cursor, bracketed paste, underline cursor shape.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?2004h\x1b[4 q";
#define ZUK_LEAVE "\x1b[0m\x1b[r\x1b[?7h\x1b[?2004l\x1b[0 q\x1b[?25h\x1b[?1049l"
constexpr std::string_view kLeave = ZUK_LEAVE;
// After a crash a frame may have been cut short: CAN ends an escape sequence in progress and the
// synchronized update is closed before the usual leave string.
constexpr char kCrashLeave[] = "\x18\x1b[?2026l" ZUK_LEAVE;
constexpr std::string_view kCancelFrame = "\x18\x1b[?2026l";
#undef ZUK_LEAVE

constexpr std::int64_t kNanosPerMs = 1'000'000;
constexpr std::int64_t kFrameNanos = 1'000'000'000 / 70;
// A timed wait ending within this of the host time returns at once instead of sleeping.
constexpr std::int64_t kSleepThreshold = 3 * kNanosPerMs / 2;
// A program this far behind the host clock is re-anchored rather than hurried.
constexpr std::int64_t kMaxLag = 30 * kNanosPerMs;
// How often the fast path looks for screen changes and undrained output.
constexpr std::int64_t kCheckInterval = kNanosPerMs;

constexpr int kQueuedSignals[] = {SIGWINCH, SIGTERM, SIGHUP,  SIGINT,
                                  SIGQUIT,  SIGTSTP, SIGCONT, SIGPIPE};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

bool Terminating(int sig) {
    return sig == SIGTERM || sig == SIGHUP || sig == SIGINT || sig == SIGQUIT || sig == SIGPIPE;
}

// State the signal handlers reach: only what they need, set before they are installed.
int gSelfPipe[2] = {-1, -1};
int gTty = -1;
struct termios gSaved {};
volatile std::sig_atomic_t gSavedValid = 0;
volatile std::sig_atomic_t gEntered = 0;
volatile std::sig_atomic_t gSignalQueued = 0;

extern "C" void QueueSignal(int sig) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(gSelfPipe[1], &byte, 1);
    gSignalQueued = 1;
    // A program busy between waits (a long read, a picture streaming) notices this in its loop.
    if (Terminating(sig)) platform::RequestTermination(sig);
    errno = savedErrno;
}

// Runs with the default action already restored (SA_RESETHAND) and the signal not blocked
// (SA_NODEFER): puts the terminal back with async-signal-safe calls only, then dies of `sig`.
extern "C" void OnCrash(int sig) {
    if (gEntered != 0 && gTty >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(gTty, kCrashLeave, sizeof kCrashLeave - 1);
        if (gSavedValid != 0) ::tcsetattr(gTty, TCSANOW, &gSaved);
    }
    ::raise(sig);
}

std::int64_t HostNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

ColorDepth DetectColorDepth() {
    const char* colorTerm = std::getenv("COLORTERM");
    const char* tmux = std::getenv("TMUX");
    if (tmux != nullptr && *tmux != '\0') return ColorDepth::TrueColor;
    if (colorTerm != nullptr &&
        (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0)) {
        return ColorDepth::TrueColor;
    }
    return ColorDepth::Xterm256;
}

// Writes all of `bytes`, waiting up to `timeoutMs` for a terminal that does not take them; false
// when the terminal is gone or stuck.
bool WriteAll(int fd, const char* bytes, std::size_t count, int timeoutMs) {
    std::size_t done = 0;
    const std::int64_t deadline = HostNow() + timeoutMs * kNanosPerMs;
    while (done < count) {
        const ssize_t n = ::write(fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const std::int64_t left = deadline - HostNow();
        if (left <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left / kNanosPerMs) + 1);
    }
    return true;
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(int ttyFd) : tty_(ttyFd), depth_(DetectColorDepth()) {
    plainGlyphs_.fill(' ');
    gTty = ttyFd;
    if (gSelfPipe[0] < 0 && ::pipe2(gSelfPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        gSelfPipe[0] = gSelfPipe[1] = -1;
    }
    if (::tcgetattr(tty_, &gSaved) == 0) gSavedValid = 1;
    int slot = 0;
    for (int sig : kQueuedSignals) {
        struct sigaction action {};
        action.sa_handler = QueueSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(sig, &action, &previous_[slot++]);
    }
    for (int sig : kCrashSignals) {
        struct sigaction action {};
        action.sa_handler = OnCrash;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(sig, &action, &previous_[slot++]);
    }
}

TerminalFrontEnd::~TerminalFrontEnd() {
    Leave();
    int slot = 0;
    for (int sig : kQueuedSignals) ::sigaction(sig, &previous_[slot++], nullptr);
    for (int sig : kCrashSignals) ::sigaction(sig, &previous_[slot++], nullptr);
    gTty = -1;
}

// ---- Terminal modes ----

void TerminalFrontEnd::ApplyRawMode() {
    if (gSavedValid == 0) return;
    struct termios raw = gSaved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VINTR] = _POSIX_VDISABLE;  // Ctrl-C arrives as byte 3: Ctrl-Break
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(tty_, TCSANOW, &raw);
}

void TerminalFrontEnd::Enter() {
    ApplyRawMode();
    const int flags = ::fcntl(tty_, F_GETFL);
    if (flags >= 0) ::fcntl(tty_, F_SETFL, flags | O_NONBLOCK);
    entered_ = true;
    gEntered = 1;
    WriteAll(tty_, kEnter.data(), kEnter.size(), 1000);
    pen_ = Pen{};
    fullRepaint_ = true;
    QuerySize();
}

void TerminalFrontEnd::Leave() {
    if (!entered_) return;
    if (!FlushPending(500)) {
        WriteAll(tty_, kCancelFrame.data(), kCancelFrame.size(), 200);  // a frame cut short
    }
    pending_.clear();
    pendingOffset_ = 0;
    WriteAll(tty_, kLeave.data(), kLeave.size(), 1000);
    if (gSavedValid != 0) ::tcsetattr(tty_, TCSAFLUSH, &gSaved);
    const int flags = ::fcntl(tty_, F_GETFL);
    if (flags >= 0) ::fcntl(tty_, F_SETFL, flags & ~O_NONBLOCK);
    entered_ = false;
    gEntered = 0;
}

void TerminalFrontEnd::QuerySize() {
    winsize size{};
    if (::ioctl(tty_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns_ = size.ws_col;
        rows_ = size.ws_row;
    } else {
        columns_ = kColumns;
        rows_ = kRows;
    }
    const bool small = columns_ < kColumns || rows_ < kRows;
    if (small && entered_) ShowSizeNotice();
    if (!small && tooSmall_) fullRepaint_ = true;
    tooSmall_ = small;
}

void TerminalFrontEnd::ShowSizeNotice() {
    std::string notice = "Please make this window at least 80x25 (it is " +
                         std::to_string(columns_) + "x" + std::to_string(rows_) + ").";
    if (static_cast<int>(notice.size()) > columns_ - 1) notice.resize(std::max(columns_ - 1, 0));
    // The terminal's content is unknown from here on: repaint everything once it is large enough.
    fullRepaint_ = true;
    pen_ = Pen{};
    frameBuffer_ = "\x1b[?2026h\x1b[0m\x1b[2J\x1b[H\x1b[?25l" + notice + "\x1b[?2026l";
    pending_ += frameBuffer_;
    TryDrain();
}

// ---- Time ----

std::int64_t TerminalFrontEnd::HostOf(Nanos emulated) const {
    return anchorHost_ + static_cast<std::int64_t>(emulated - anchorEmulated_);
}

Nanos TerminalFrontEnd::EmulatedOf(std::int64_t host) const {
    return anchorEmulated_ + static_cast<Nanos>(host - anchorHost_);
}

// ---- The wait ----

Nanos TerminalFrontEnd::Wait(const platform::WaitRequest& request) {
    std::int64_t host = HostNow();
    if (!everEntered_) {
        everEntered_ = true;
        Enter();
    }
    if (!anchored_) {
        anchored_ = true;
        anchorEmulated_ = request.now;
        anchorHost_ = host;
    }
    if (gSignalQueued != 0) HandleSignals();
    if (ending_) {
        // The program's exit path runs after a signal: no sleeping, and nobody presses a key.
        if (request.until == platform::kForever) EndBySignal(endSignal_);
        return request.until;
    }
    // A program that fell far behind the host clock (it was slow, or stopped) goes on from now.
    if (host - HostOf(request.now) > kMaxLag) {
        anchorEmulated_ = request.now;
        anchorHost_ = host;
    }
    if (request.until == platform::kForever) return Block(request, -1);

    if (request.keyPoll) {
        const bool keys = ReadInput(host) | TickDecoder(host);
        std::int64_t wake = -1;
        ServiceOutput(host, false, wake);
        if (keys) return request.now;
    }
    const std::int64_t target = HostOf(request.until);
    if (target - host <= kSleepThreshold) {
        if (host >= nextCheckHost_) {
            nextCheckHost_ = host + kCheckInterval;
            std::int64_t wake = -1;
            ServiceOutput(host, false, wake);
        }
        return request.until;
    }
    return Block(request, target);
}

// Sleeps in poll() until `hostTarget` (-1: until a key), taking keys, signals, resizes and output
// as they come. Returns the emulated time at which the program goes on.
Nanos TerminalFrontEnd::Block(const platform::WaitRequest& request, std::int64_t hostTarget) {
    for (;;) {
        const std::int64_t host = HostNow();
        if (hostTarget >= 0 && host >= hostTarget) return request.until;
        std::int64_t wake = hostTarget;
        ServiceOutput(host, hostTarget < 0, wake);
        if (const std::uint64_t deadlineMs = decoder_.Deadline(); deadlineMs != 0) {
            const auto deadline = static_cast<std::int64_t>(deadlineMs) * kNanosPerMs;
            wake = wake < 0 ? deadline : std::min(wake, deadline);
        }
        pollfd fds[2] = {
            {tty_, static_cast<short>(POLLIN | (pending_.size() > pendingOffset_ ? POLLOUT : 0)),
             0},
            {gSelfPipe[0], POLLIN, 0},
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
        if (gSignalQueued != 0 || (ready > 0 && (fds[1].revents & POLLIN) != 0)) HandleSignals();
        const std::int64_t after = HostNow();
        bool keys = false;
        if (ready > 0 && (fds[0].revents & POLLOUT) != 0) TryDrain();
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            keys |= ReadInput(after);
        }
        keys |= TickDecoder(after);
        if (request.forKey && keys) {
            const Nanos at = std::max(request.now, EmulatedOf(after));
            return std::min(at, request.until);
        }
    }
}

// ---- Keys ----

// Reads what the terminal sent (non-blocking) into the decoder. True when a key or Ctrl-Break
// reached the program.
bool TerminalFrontEnd::ReadInput(std::int64_t host) {
    if (!entered_) return false;
    std::uint8_t buffer[512];
    const auto nowMs = static_cast<std::uint64_t>(host / kNanosPerMs);
    bool delivered = false;
    for (;;) {
        const ssize_t n = ::read(tty_, buffer, sizeof buffer);
        if (n > 0) {
            decoder_.Feed(buffer, static_cast<std::size_t>(n), nowMs, events_);
            delivered |= Deliver();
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
    return Deliver();
}

bool TerminalFrontEnd::Deliver() {
    const bool any = !events_.empty();
    for (const KeyEvent& event : events_) {
        if (event.kind == KeyEvent::Break) {
            platform::RaiseBreak();
        } else {
            platform::PushKeystroke(event.keystroke);
        }
    }
    events_.clear();
    return any;
}

// ---- Signals ----

void TerminalFrontEnd::HandleSignals() {
    gSignalQueued = 0;
    int terminating = 0;
    unsigned char signals[64];
    for (;;) {
        const ssize_t n = ::read(gSelfPipe[0], signals, sizeof signals);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            const int sig = signals[i];
            if (sig == SIGWINCH) {
                QuerySize();
            } else if (sig == SIGTSTP) {
                Suspend();
            } else if (sig == SIGCONT) {
                // Continued after a stop we did not see coming (SIGSTOP): take the terminal
                // again. After our own suspension Suspend() has done so already.
                if (resumed_) {
                    resumed_ = false;
                } else if (entered_) {
                    ApplyRawMode();
                    WriteAll(tty_, kEnter.data(), kEnter.size(), 1000);
                    pen_ = Pen{};
                    fullRepaint_ = true;
                    QuerySize();
                }
            } else if (Terminating(sig) && terminating == 0) {
                terminating = sig;
            }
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
    throw platform::ProgramExit{128 + endSignal_, 0, endSignal_};
}

// Ctrl-Z: give the terminal back, stop, and take it again when continued.
void TerminalFrontEnd::Suspend() {
    const bool wasEntered = entered_;
    Leave();
    struct sigaction action {};
    struct sigaction ours {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTSTP, &action, &ours);
    ::raise(SIGTSTP);  // stops here until SIGCONT
    ::sigaction(SIGTSTP, &ours, nullptr);
    resumed_ = true;
    if (wasEntered) Enter();
}

// ---- Output ----

bool TerminalFrontEnd::ScreenChanged() const {
    if (platform::DisplayGeneration() != shownGeneration_) return true;
    return std::memcmp(platform::DisplayedTextMemory(), shownPage_.data(), shownPage_.size()) != 0;
}

// Presents the screen when it changed and the terminal can take it: at once before a blocking
// wait, else once a frame time has passed since the last present (setting `wake` to that time).
void TerminalFrontEnd::ServiceOutput(std::int64_t host, bool beforeBlocking, std::int64_t& wake) {
    if (!entered_ || tooSmall_) return;
    if (pending_.size() > pendingOffset_) {
        TryDrain();
        if (pending_.size() > pendingOffset_) return;  // the next frame waits for the terminal
    }
    if (!fullRepaint_ && !ScreenChanged()) return;
    if (!beforeBlocking && host < nextFrameHost_) {
        wake = wake < 0 ? nextFrameHost_ : std::min(wake, nextFrameHost_);
        return;
    }
    Present(host);
}

void TerminalFrontEnd::Present(std::int64_t host) {
    const Frame next = ResolveMachineFrame(depth_);
    frameBuffer_.clear();
    EncodeFrame(fullRepaint_ ? nullptr : &shown_, next, depth_, pen_, frameBuffer_);
    shown_ = next;
    fullRepaint_ = false;
    shownGeneration_ = platform::DisplayGeneration();
    std::memcpy(shownPage_.data(), platform::DisplayedTextMemory(), shownPage_.size());
    nextFrameHost_ = host + kFrameNanos;
    if (frameBuffer_.empty()) return;
    ++stats_.framesPresented;
    stats_.frameBytes += frameBuffer_.size();
    pending_ += frameBuffer_;
    TryDrain();
}

// Writes as much of the pending bytes as the terminal takes now.
void TerminalFrontEnd::TryDrain() {
    while (pendingOffset_ < pending_.size()) {
        const ssize_t n =
            ::write(tty_, pending_.data() + pendingOffset_, pending_.size() - pendingOffset_);
        if (n > 0) {
            pendingOffset_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        pendingOffset_ = pending_.size();  // the terminal is gone: nothing more reaches it
    }
    pending_.clear();
    pendingOffset_ = 0;
}

bool TerminalFrontEnd::FlushPending(int timeoutMs) {
    const bool ok = WriteAll(tty_, pending_.data() + pendingOffset_,
                             pending_.size() - pendingOffset_, timeoutMs);
    pending_.clear();
    pendingOffset_ = 0;
    return ok;
}

void TerminalFrontEnd::WriteNow(std::string_view bytes) {
    WriteAll(tty_, bytes.data(), bytes.size(), 1000);
}

// True while the screen is what the plain text printed so far would leave on a blank screen,
// with the cursor after it: the program has only written lines, nothing it must be shown for.
bool TerminalFrontEnd::StillPlain() const {
    const platform::CursorState cursor = platform::Cursor();
    if (cursor.column != plainColumn_ + 1 || cursor.row != plainRow_ + 1) return false;
    const std::uint8_t* page = platform::DisplayedTextMemory();
    for (int i = 0; i < kCells; ++i) {
        if (page[i * 2] != plainGlyphs_[i]) return false;
    }
    return true;
}

// Follows `text` on the plain screen copy as the console writes it (wrap, line feed, scroll).
void TerminalFrontEnd::TrackPlain(std::string_view text) {
    auto lineFeed = [this] {
        if (plainRow_ < kRows - 1) {
            ++plainRow_;
            return;
        }
        std::memmove(plainGlyphs_.data(), plainGlyphs_.data() + kColumns, kCells - kColumns);
        std::memset(plainGlyphs_.data() + kCells - kColumns, ' ', kColumns);
    };
    for (char ch : text) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b == 7) continue;
        if (b == '\b') {
            if (plainColumn_ > 0) --plainColumn_;
        } else if (b == '\n') {
            lineFeed();
        } else if (b == '\r') {
            plainColumn_ = 0;
        } else {
            plainGlyphs_[plainRow_ * kColumns + plainColumn_] = b;
            if (++plainColumn_ == kColumns) {
                plainColumn_ = 0;
                lineFeed();
            }
        }
    }
}

void TerminalFrontEnd::ConsoleOutput(std::string_view text) {
    if (everEntered_) return;  // in full-screen mode text memory is what the terminal shows
    if (!StillPlain()) {
        // The program draws a picture (it placed the cursor or wrote the screen itself).
        everEntered_ = true;
        Enter();
        return;
    }
    TrackPlain(text);
    // Plain lines, each byte shown as its glyph; only line ends and backspace act as controls,
    // so no byte of the program reaches the terminal raw.
    std::string out;
    for (char ch : text) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b == '\r' || b == '\n' || b == '\b') {
            out += ch;
        } else if (b != 7) {
            cp437::AppendUtf8(out, (b == 0x00 || b == 0xFF) ? U' ' : cp437::kToUnicode[b]);
        }
    }
    WriteNow(out);
}

// Reads and drops what the terminal still sends, up to the answer to a cursor position request
// (or 200 ms), so that late keys never reach the shell.
void TerminalFrontEnd::DrainInput() {
    WriteNow("\x1b[6n");
    const std::int64_t deadline = HostNow() + 200 * kNanosPerMs;
    std::string tail;
    for (;;) {
        const std::int64_t left = deadline - HostNow();
        if (left <= 0) return;
        pollfd p{tty_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left / kNanosPerMs) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        char buffer[256];
        const ssize_t n = ::read(tty_, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;
        tail.append(buffer, static_cast<std::size_t>(n));
        // The report: ESC [ digits ; digits R.
        for (std::size_t at = tail.find("\x1b["); at != std::string::npos;
             at = tail.find("\x1b[", at + 1)) {
            std::size_t i = at + 2;
            while (i < tail.size() && ((tail[i] >= '0' && tail[i] <= '9') || tail[i] == ';')) ++i;
            if (i < tail.size() && tail[i] == 'R' && i > at + 2) return;
        }
        if (tail.size() > 64) tail.erase(0, tail.size() - 64);
    }
}

void TerminalFrontEnd::Finish(int endedBySignal) {
    // Signals that came after the program's last wait end nothing now; they are passed on.
    const bool hungUp = (ending_ && endSignal_ == SIGHUP) || endedBySignal == SIGHUP;
    ending_ = true;
    if (gSignalQueued != 0) HandleSignals();
    if (!entered_) return;
    const Frame last = ResolveMachineFrame(depth_);
    FlushPending(500);
    if (!hungUp) DrainInput();
    Leave();
    // The closing screen stays on the main screen, with the shell's prompt where the cursor is.
    std::string out;
    EncodePlainRows(last, last.cursorRow - 1, last.cursorColumn - 1, columns_, depth_, out);
    WriteNow(out);
}

// ---- The program's run ----

int RunInTerminal(void (*entry)(), const char* programName) {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        std::fprintf(stderr, "%s: no terminal to run in: start it from a terminal window\n",
                     programName);
        return 1;
    }
    platform::MachineConfig config;
    config.stdoutFd = ::isatty(STDOUT_FILENO) ? -1 : STDOUT_FILENO;
    platform::ProgramResult result;
    int unhandled = 0;
    {
        TerminalFrontEnd frontEnd(tty);
        platform::ResetMachine(config);
        platform::AttachFrontEnd(&frontEnd);
        result = platform::RunProgram(entry);
        platform::AttachFrontEnd(nullptr);
        frontEnd.Finish(result.signal);
        unhandled = frontEnd.UnhandledSignal();
    }
    ::close(tty);
    // What the program could not say on its screen, now that the terminal is the shell's again.
    for (const std::string& line : result.messages)
        std::fprintf(stderr, "%s: %s\n", programName, line.c_str());
    const int sig = result.signal != 0 ? result.signal : unhandled;
    if (sig != 0) {
        // Die of the signal, so that the shell sees how the program ended.
        std::signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        ::raise(sig);
        return 128 + sig;
    }
    return result.code;
}

}  // namespace terminal
