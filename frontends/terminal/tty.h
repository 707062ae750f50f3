// The user's terminal as a device: its modes (raw input, alternate screen), the strings that enter
// and leave full-screen mode, what puts the terminal back after a crash, and the
// non-blocking output queue. Knows nothing of frames,
// keys or the emulated clock; the terminal front end drives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace terminal {

class Tty {
  public:
    // Takes `fd` (an open /dev/tty, not owned) and saves its modes. Nothing is written to the
    // terminal here. `consolePalette`: the frames rewrite the Linux console's palette, and every
    // way out resets it. One Tty at a time.
    explicit Tty(int fd, bool consolePalette = false);
    // Leaves full-screen mode if still in it.
    ~Tty();

    // Puts the terminal of the Tty that exists back as it was (the leave string, after a frame
    // cut short, and the saved modes), with async-signal-safe calls only: the crash cleanup
    // (host::CrashCleanup) that the terminal front end gives the host's signal handlers.
    static void RestoreAfterCrash();

    Tty(const Tty&) = delete;
    Tty& operator=(const Tty&) = delete;

    int fd() const { return fd_; }

    // Raw mode, non-blocking, alternate screen, hidden cursor, bracketed paste.
    void Enter();
    // Writes what is still queued (or cancels a frame cut short), then the leave string, and puts
    // the saved modes back.
    void Leave();
    // Raw mode and the enter string again, after a stop the front end did not cause (SIGSTOP).
    void Reenter();
    // Ctrl-Z: leaves and stops until continued; the caller enters again.
    void Suspend();
    bool entered() const { return entered_; }

    // The window's size in cells, or 80x25 when it cannot be known.
    void QuerySize(int& columns, int& rows) const;

    // Output through the non-blocking queue: Queue appends and writes what the terminal takes
    // now; TryDrain writes more; FlushPending waits up to `timeoutMs` for the rest (false: the
    // terminal is gone or stuck; the queue is emptied either way).
    void Queue(std::string_view bytes);
    void TryDrain();
    bool HasPending() const { return pending_.size() > pendingOffset_; }
    bool FlushPending(int timeoutMs);
    // Writes `bytes` at once, waiting up to a second for the terminal.
    void WriteNow(std::string_view bytes);
    // From now on every write (and the input drain) ends within `timeoutMs` together: the way
    // out of the program, which must end even when the terminal stopped reading.
    void LimitWrites(int timeoutMs);

    // Reads and drops what the terminal still sends, up to the answer to a cursor position
    // request (or `timeoutMs`), so that late keys and answers never reach the shell.
    void DrainInput(int timeoutMs);

  private:
    void ApplyRawMode();
    bool Write(std::string_view bytes, int timeoutMs);

    int fd_;
    bool consolePalette_;
    bool entered_ = false;
    std::string pending_;
    std::size_t pendingOffset_ = 0;
    std::int64_t lastDeadline_ = 0;  // LimitWrites's host time, 0 for none
};

}  // namespace terminal
