// The terminal device: termios, the enter and leave strings, the restore after a crash, the
// output queue and the input drain at exit.
#include "frontends/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include "frontends/host/clock.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace terminal {

namespace {

// Entering and leaving full-screen mode: alternate screen, no autowrap (the last cell of the last
// row must not scroll), hidden cursor, bracketed paste, underline cursor shape; the mouse
// reported while a button is held (1002) with SGR coordinates (1006), the other mouse reporting
// modes an earlier program may have left on switched off, and alternate scroll mode on (where
// the terminal reports no mouse, the wheel sends arrow keys), its previous state saved and
// restored on leaving.
constexpr std::string_view kEnter =
    "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?2004h\x1b[4 q"
    "\x1b[?1000l\x1b[?1003l\x1b[?1005l\x1b[?1015l\x1b[?1002h\x1b[?1006h"
    "\x1b[?1007s\x1b[?1007h";
// The Linux console's palette, rewritten for fades, goes back to its own first (ESC ] R has no
// terminator, so an escape sequence must follow it on terminals that would read it as a string).
#define ZUK_LEAVE                                                                        \
    "\x1b[0m\x1b[r\x1b[?7h\x1b[?2004l\x1b[?1002l\x1b[?1006l\x1b[0 q\x1b[?25h\x1b[?1007r" \
    "\x1b[?1049l"
#define ZUK_RESET_PALETTE "\x1b]R"
constexpr std::string_view kLeave = ZUK_LEAVE;
constexpr std::string_view kLeaveConsole = ZUK_RESET_PALETTE ZUK_LEAVE;
// After a crash a frame may have been cut short: CAN ends an escape sequence in progress, the
// synchronized update is closed and the character set is the usual one again (SI, and ESC ( B),
// before the usual leave string.
#define ZUK_CANCEL_FRAME "\x18\x1b[?2026l\x0f\x1b(B"
constexpr char kCrashLeave[] = ZUK_CANCEL_FRAME ZUK_LEAVE;
constexpr char kCrashLeaveConsole[] = ZUK_CANCEL_FRAME ZUK_RESET_PALETTE ZUK_LEAVE;
constexpr std::string_view kCancelFrame = ZUK_CANCEL_FRAME;
#undef ZUK_CANCEL_FRAME
#undef ZUK_LEAVE
#undef ZUK_RESET_PALETTE

using host::HostNow;
using platform::kNanosPerMs;

// State the crash cleanup reaches: only what it needs.
int gTty = -1;
struct termios gSaved {};
volatile std::sig_atomic_t gSavedValid = 0;
volatile std::sig_atomic_t gEntered = 0;
volatile std::sig_atomic_t gConsolePalette = 0;

// Writes all of `bytes` to the non-blocking `fd`, waiting for a terminal that does not take them
// until host time `deadline`; false when the terminal is gone or stuck.
bool WriteAll(int fd, const char* bytes, std::size_t count, std::int64_t deadline) {
    std::size_t done = 0;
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

Tty::Tty(int fd, bool consolePalette) : fd_(fd), consolePalette_(consolePalette) {
    // Never blocking: every write waits with a deadline, so a terminal that stopped reading (a
    // stopped client, a frozen connection) cannot hold the program, not even on its way out. The
    // open file description is this program's own, so the shell's is not touched.
    if (const int flags = ::fcntl(fd_, F_GETFL); flags >= 0)
        ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    gConsolePalette = consolePalette ? 1 : 0;
    if (::tcgetattr(fd_, &gSaved) == 0) gSavedValid = 1;
    gTty = fd;
}

Tty::~Tty() {
    Leave();
    gTty = -1;
}

void Tty::RestoreAfterCrash() {
    if (gEntered == 0 || gTty < 0) return;
    [[maybe_unused]] const ssize_t n =
        gConsolePalette != 0 ? ::write(gTty, kCrashLeaveConsole, sizeof kCrashLeaveConsole - 1)
                             : ::write(gTty, kCrashLeave, sizeof kCrashLeave - 1);
    if (gSavedValid != 0) ::tcsetattr(gTty, TCSANOW, &gSaved);
}

void Tty::ApplyRawMode() {
    if (gSavedValid == 0) return;
    struct termios raw = gSaved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VINTR] = _POSIX_VDISABLE;  // Ctrl-C arrives as byte 3: Ctrl-Break
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSANOW, &raw);
}

void Tty::Enter() {
    ApplyRawMode();
    // Input raises SIGIO, so that a program blocked in a read notices Ctrl-C.
    ::fcntl(fd_, F_SETOWN, ::getpid());
    if (const int flags = ::fcntl(fd_, F_GETFL); flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_ASYNC);
    entered_ = true;
    gEntered = 1;
    Write(kEnter, 1000);
}

void Tty::Reenter() {
    ApplyRawMode();
    Write(kEnter, 1000);
}

void Tty::Leave() {
    if (!entered_) return;
    if (!FlushPending(500)) Write(kCancelFrame, 200);  // a frame cut short
    Write(consolePalette_ ? kLeaveConsole : kLeave, 1000);
    // Without waiting for the output to drain (TCSAFLUSH would, for ever on a stalled terminal):
    // the modes change at once, and what was typed and not read goes.
    if (gSavedValid != 0) {
        ::tcflush(fd_, TCIFLUSH);
        ::tcsetattr(fd_, TCSANOW, &gSaved);
    }
    if (const int flags = ::fcntl(fd_, F_GETFL); flags >= 0)
        ::fcntl(fd_, F_SETFL, flags & ~O_ASYNC);
    entered_ = false;
    gEntered = 0;
}

void Tty::Suspend() {
    Leave();
    struct sigaction action {};
    struct sigaction ours {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTSTP, &action, &ours);
    ::raise(SIGTSTP);  // stops here until SIGCONT
    ::sigaction(SIGTSTP, &ours, nullptr);
}

void Tty::QuerySize(int& columns, int& rows) const {
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    } else {
        columns = platform::kTextColumns;
        rows = platform::kTextRows;
    }
}

void Tty::Queue(std::string_view bytes) {
    pending_ += bytes;
    TryDrain();
}

void Tty::TryDrain() {
    while (pendingOffset_ < pending_.size()) {
        const ssize_t n =
            ::write(fd_, pending_.data() + pendingOffset_, pending_.size() - pendingOffset_);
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

bool Tty::Write(std::string_view bytes, int timeoutMs) {
    std::int64_t deadline = HostNow() + timeoutMs * kNanosPerMs;
    if (lastDeadline_ != 0 && lastDeadline_ < deadline) deadline = lastDeadline_;
    return WriteAll(fd_, bytes.data(), bytes.size(), deadline);
}

void Tty::LimitWrites(int timeoutMs) {
    lastDeadline_ = HostNow() + timeoutMs * kNanosPerMs;
}

bool Tty::FlushPending(int timeoutMs) {
    const bool ok = Write(std::string_view(pending_).substr(pendingOffset_), timeoutMs);
    pending_.clear();
    pendingOffset_ = 0;
    return ok;
}

void Tty::WriteNow(std::string_view bytes) {
    Write(bytes, 1000);
}

void Tty::DrainInput(int timeoutMs) {
    WriteNow("\x1b[6n");
    std::int64_t deadline = HostNow() + timeoutMs * kNanosPerMs;
    if (lastDeadline_ != 0 && lastDeadline_ < deadline) deadline = lastDeadline_;
    std::string tail;
    for (;;) {
        const std::int64_t left = deadline - HostNow();
        if (left <= 0) return;
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left / kNanosPerMs) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        char buffer[256];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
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

}  // namespace terminal
