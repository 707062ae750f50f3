// The terminal front end's key decoder: turns the bytes read from the terminal into the BIOS
// keystrokes (scan code << 8 | ASCII) a PC keyboard would have given, Ctrl-C into Ctrl-Break, and
// mouse reports into mouse events, and the terminal's answers to a status request into events of
// their own. It knows the sequences xterm-like terminals send (no terminfo), keeps its state
// between reads so a sequence split across reads decodes the same, and decides a lone ESC by a
// short wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/mouse.h"

namespace terminal {

struct KeyEvent {
    // Mouse: a mouse report. StatusReport: the terminal answered a device status request
    // (CSI 5 n), having taken every byte written before it; no key.
    enum Kind : std::uint8_t { Keystroke, Break, Mouse, StatusReport } kind;
    std::uint16_t keystroke;  // scan << 8 | ASCII; 0 for Break, Mouse and StatusReport
    // Mouse: what the report says, at the terminal's cell (column, row), counted from 1.
    platform::MouseEvent::Kind mouse = platform::MouseEvent::Kind::Press;
    platform::MouseButton button = platform::MouseButton::Left;
    std::int16_t notches = 0;  // Wheel: -1 up, 1 down
    int column = 0, row = 0;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// How long a bracketed paste may go without a byte before it counts as over: a paste whose end
// never comes (a terminal that lost it) must not swallow every key after it.
inline constexpr std::uint64_t kPasteGapMs = 1000;

// How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
inline constexpr std::uint64_t kEscapeWaitMs = 25;
// The same inside tmux: tmux has made that decision already (its escape-time) and writes each
// key's whole sequence at once, so a lone ESC from it is the Esc key; the wait only covers a
// write split by the pty.
inline constexpr std::uint64_t kEscapeWaitInTmuxMs = 3;

class KeyDecoder {
  public:
    explicit KeyDecoder(std::uint64_t escapeWaitMs = kEscapeWaitMs) : escapeWaitMs_(escapeWaitMs) {}

    // The front end's read loop calls this with the bytes of one read made at host time `nowMs`;
    // complete keys are appended to `out` in order.
    void Feed(const std::uint8_t* bytes, std::size_t count, std::uint64_t nowMs,
              std::vector<KeyEvent>& out);
    // The front end calls this when no bytes came by Deadline(): a lone ESC becomes Esc, and a
    // paste without its end is over.
    void Tick(std::uint64_t nowMs, std::vector<KeyEvent>& out);
    // The host time at which Tick must be called (a lone ESC is pending, or a paste is open), or
    // 0 for none.
    std::uint64_t Deadline() const;

  private:
    enum class State : std::uint8_t { Ground, Escape, Sequence, Utf8, MouseReport };

    std::uint64_t EscapeDeadline() const;
    void Byte(std::uint8_t byte, std::vector<KeyEvent>& out);
    void GroundByte(std::uint8_t byte, std::vector<KeyEvent>& out);
    void SequenceByte(std::uint8_t byte, std::vector<KeyEvent>& out);
    void Finish(std::uint8_t final, std::vector<KeyEvent>& out);
    void MouseReport(int code, int column, int row, bool released, std::vector<KeyEvent>& out);
    void Emit(std::uint16_t keystroke, std::vector<KeyEvent>& out);

    std::uint64_t escapeWaitMs_;
    State state_ = State::Ground;
    std::uint64_t escapeAtMs_ = 0;  // when the pending ESC was read
    // The sequence being read: CSI (ESC [) or SS3 (ESC O), its parameters, whether it is one no
    // key sends (a private marker or an intermediate byte), and how many bytes came after the
    // introducer (none: it may still be Alt+[ or Alt+O).
    bool ss3_ = false;
    bool foreign_ = false;
    bool sgrMouse_ = false;  // CSI < ...: an SGR mouse report
    // The three raw bytes of an X10 mouse report (CSI M Cb Cx Cy): how many are still to come,
    // and those read. The button last pressed, which an X10 release does not name.
    std::uint8_t mouseLeft_ = 0;
    std::uint8_t mouseBytes_[3] = {};
    std::uint8_t pressedButton_ = 0;
    std::uint8_t length_ = 0;
    std::uint8_t paramCount_ = 0;
    std::uint16_t params_[4] = {};
    // A UTF-8 character being read.
    std::uint32_t codePoint_ = 0;
    std::uint8_t utf8Left_ = 0;
    std::uint8_t utf8Length_ = 0;
    // Bracketed paste: everything but Ctrl-C is dropped until the closing sequence, or until no
    // byte came for kPasteGapMs.
    bool pasting_ = false;
    std::uint64_t lastByteAtMs_ = 0;
};

}  // namespace terminal
