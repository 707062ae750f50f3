// The pseudo-terminal runs of the tests and benchmarks, and libvterm as their terminal.
#include "tests/support/pty_terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace zuktest {

namespace {

// The end of a synchronized update; Feed splits the byte stream here so each frame reaches
// libvterm whole before frameEnded runs.
constexpr std::string_view kFrameEnd = "\x1b[?2026l";

// For failures after which no test can go on: prints the errno text and exits with status 1.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "pty_terminal: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

}  // namespace

Nanos MonotonicNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds scaled to nanoseconds plus the remainder: 2 s and 5 ns give 2000000005.
    return static_cast<Nanos>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // A partial write advances past the bytes taken, and the rest is written on the next pass.
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            // Any error other than EINTR or EAGAIN drops the rest silently; EAGAIN on a full
            // non-blocking fd spins until there is room.
            return;
        }
    }
}

// ---- The terminal ----

TerminalScreen::TerminalScreen(int rows, int columns)
    : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    // The lambda captures nothing, so it converts to libvterm's function pointer; `this` is passed
    // as the user pointer so it can reach `answer`.
    vterm_output_set_callback(
        vt_,
        [](const char* bytes, std::size_t count, void* user) {
            auto* self = static_cast<TerminalScreen*>(user);
            if (self->answer) self->answer(std::string_view(bytes, count));
        },
        this);
    screen_ = vterm_obtain_screen(vt_);
    // The alternate screen is enabled before the reset, so programs that switch to it are drawn as
    // a real terminal would draw them.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

TerminalScreen::~TerminalScreen() {
    vterm_free(vt_);
}

void TerminalScreen::Feed(std::string_view bytes) {
    // New bytes are appended to what the last call held back, so a frame end or character split
    // across calls is matched whole.
    pending_ += bytes;
    for (std::size_t at = pending_.find(kFrameEnd); at != std::string::npos;
         at = pending_.find(kFrameEnd)) {
        // Everything up to and including the frame end is written before frameEnded runs, so the
        // callback sees the finished frame.
        vterm_input_write(vt_, pending_.data(), at + kFrameEnd.size());
        pending_.erase(0, at + kFrameEnd.size());
        if (frameEnded) frameEnded();
    }
    // All but a tail that may begin the next frame's end, or that begins a UTF-8 character
    // (libvterm 0.1.4 reads a character split between two writes as U+FFFD when text comes
    // before it).
    std::size_t keep = std::min(pending_.size(), kFrameEnd.size() - 1);
    // Keeps the longest suffix that is a prefix of kFrameEnd, at most 7 bytes. If pending_ ends in
    // "\x1b[?2", keep is 4.
    while (keep > 0 && pending_.compare(pending_.size() - keep, keep, kFrameEnd, 0, keep) != 0)
        --keep;
    // Looks back past continuation bytes for a lead byte. If pending_ ends in E2 96, the lead E2
    // needs 3 bytes but only 2 are present, so at least those 2 are kept.
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, pending_.size()); ++back) {
        const auto b = static_cast<unsigned char>(pending_[pending_.size() - back]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (length > back) keep = std::max(keep, back);
        break;
    }
    vterm_input_write(vt_, pending_.data(), pending_.size() - keep);
    pending_.erase(0, pending_.size() - keep);
}

bool TerminalScreen::Shows(std::string_view text) const {
    // Up to 4 UTF-8 bytes per cell, plus one byte that is left out of the size passed to libvterm.
    // A match must lie within one row.
    std::vector<char> line(static_cast<std::size_t>(columns_) * 4 + 1);
    for (int row = 0; row < rows_; ++row) {
        const std::size_t n = vterm_screen_get_text(screen_, line.data(), line.size() - 1,
                                                    VTermRect{row, row + 1, 0, columns_});
        if (std::string_view(line.data(), n).find(text) != std::string_view::npos) return true;
    }
    return false;
}

// Each cell becomes "CHAR FG/BG bold reverse blink|" in hex and digits, with a newline after each
// row. Colours are converted to RGB, so an indexed colour and the same RGB colour compare equal.
std::string TerminalScreen::Cells() const {
    std::string out;
    char text[64];
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
            vterm_screen_convert_color_to_rgb(screen_, &cell.fg);
            vterm_screen_convert_color_to_rgb(screen_, &cell.bg);
            // An empty cell reads as a space, so it compares equal to a written blank.
            const std::uint32_t ch = cell.chars[0] == 0 ? ' ' : cell.chars[0];
            std::uint32_t fg = cell.fg.rgb.red << 16 | cell.fg.rgb.green << 8 | cell.fg.rgb.blue;
            std::uint32_t bg = cell.bg.rgb.red << 16 | cell.bg.rgb.green << 8 | cell.bg.rgb.blue;
            int bold = cell.attrs.bold, blink = cell.attrs.blink;
            // What cannot be seen: the foreground of a blank, the background of a full block.
            if (!cell.attrs.reverse && ch == ' ') fg = bold = blink = 0;
            if (!cell.attrs.reverse && ch == 0x2588) bg = 0;
            std::snprintf(text, sizeof text, "%X %06X/%06X %d%d%d|", static_cast<unsigned>(ch), fg,
                          bg, bold, static_cast<int>(cell.attrs.reverse), blink);
            out += text;
        }
        out += '\n';
    }
    return out;
}

// ---- Programs on a pty ----

PtyProgram StartOnPty(const std::string& folder, const std::vector<std::string>& argv,
                      const std::vector<std::string>& env, int columns, int rows) {
    // The pty is given the requested size before the child starts, so the program sees it from its
    // first query.
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    PtyProgram program;
    program.pid = ::forkpty(&program.master, nullptr, nullptr, &size);
    if (program.pid < 0) Fail("forkpty");
    if (program.pid == 0) {
        // In the child, any failure exits with 127 through _exit.
        if (::chdir(folder.c_str()) != 0) ::_exit(127);
        for (const std::string& change : env) {
            // Only the first '=' splits, so "A=b=c" sets A to "b=c", and "A" alone unsets A.
            const std::size_t equals = change.find('=');
            if (equals == std::string::npos) {
                ::unsetenv(change.c_str());
            } else {
                ::setenv(change.substr(0, equals).c_str(), change.c_str() + equals + 1, 1);
            }
        }
        // The pointers refer to the caller's argv strings, and execvp needs the list ended by a
        // null pointer.
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::fcntl(program.master, F_SETFD, FD_CLOEXEC);
    ::fcntl(program.master, F_SETFL, ::fcntl(program.master, F_GETFL) | O_NONBLOCK);
    return program;
}

void Process::Open(pid_t p, bool ownChild) {
    pid = p;
    child = ownChild;
    // Called through syscall by number. The pidfd becomes readable once the process ends.
    pidfd = static_cast<int>(::syscall(SYS_pidfd_open, p, 0));
    if (pidfd < 0) Fail("pidfd_open");
    ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
}

void Process::Ended() {
    ended = true;
    endedAt = MonotonicNow();
    // Only a child of our own can be reaped; waitpid fills status, which then holds its exit
    // status.
    if (child) ::waitpid(pid, &status, 0);
    ::close(pidfd);
    pidfd = -1;
}

void Process::Kill() {
    // Does nothing once the process has ended or before Open set a pid.
    if (ended || pid <= 0) return;
    // A process that is not our child is only marked ended, never signalled. A child is killed and
    // then reaped so it leaves no zombie. endedAt is not set here.
    if (child) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ended = true;
    if (pidfd >= 0) ::close(pidfd);
    pidfd = -1;
}

}  // namespace zuktest
