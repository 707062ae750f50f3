// Terminal input bytes to PC keystrokes.
//
// Reference, the forms decoded (xterm and the terminals that follow it):
//   arrows      CSI A/B/C/D, SS3 A/B/C/D              Home  CSI H, SS3 H, CSI 1~, CSI 7~
//   End         CSI F, SS3 F, CSI 4~, CSI 8~            PgUp/PgDn  CSI 5~ / CSI 6~
//   Insert/Del  CSI 2~ / CSI 3~                        F1-F4  SS3 P/Q/R/S, CSI P/Q/R/S, CSI 11~-14~
//   F5-F10      CSI 15~ 17~ 18~ 19~ 20~ 21~
//   modifiers   CSI 1;<m>X, CSI <n>;<m>~ (m - 1: Shift 1, Alt 2, Ctrl 4): Alt+F1..F10 are keys of
//               their own, any other modified key is the plain key
//   paste       CSI 200~ text CSI 201~, dropped whole but for Ctrl-C; over without its end after a
//               second without a byte
//   mouse       SGR CSI < b;x;y M (pressed) or m (released), and X10 CSI M Cb Cx Cy (bytes of
//               value + 32; a release is button 3): b is the button in bits 0-1 (0 left, 1
//               middle, 2 right), Shift/Meta/Ctrl in bits 2-4 (ignored), 32 a motion with a
//               button held, 64/65 the wheel up/down. Mouse events of the left and right buttons
//               and the wheel's up and down; the middle button, the wheel's sideways turns and
//               the buttons past 128 mean nothing here
//   status      CSI 0 n (ready) and CSI 3 n (malfunction), the answers to CSI 5 n, are a status
//               report event, also inside a paste
// ESC then a printable byte is Alt+key; ESC then a control byte is Esc and that key; ESC alone
// for 25 ms is Esc. A CSI or SS3 sequence no key sends is read to its final byte and dropped.
#include "frontends/terminal/key_decoder.h"

#include <array>

#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace terminal {
namespace {

namespace keys = platform::keys;

constexpr std::uint8_t kCtrlC = 0x03, kBs = 0x08, kTab = 0x09, kLf = 0x0A, kCr = 0x0D;
constexpr std::uint8_t kEsc = 0x1B, kDel = 0x7F;

// The scan code a PC (US) keyboard gives with printable character `c` (20h-7Eh).
std::uint8_t ScanOfChar(std::uint8_t c) {
    return platform::keys::ForChar(static_cast<char>(c)) >> 8;
}

// Ctrl with the keys of 1Ch-1Fh: Ctrl-\ Ctrl-] Ctrl-^ Ctrl-_.
constexpr std::array<std::uint16_t, 4> kCtrlPunctuation = {0x2B1C, 0x1B1D, 0x071E, 0x0C1F};

// The keystroke of a printable character (20h-7Eh).
std::uint16_t CharKey(std::uint8_t c) {
    return static_cast<std::uint16_t>(ScanOfChar(c) << 8 | c);
}

// ESC and a printable character: Alt with a letter or digit is ASCII 0 and the Alt scan code;
// with anything else the PC gives the plain key.
std::uint16_t AltKey(std::uint8_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return static_cast<std::uint16_t>(ScanOfChar(c) << 8);
    }
    if (c >= '1' && c <= '9') return static_cast<std::uint16_t>((0x78 + c - '1') << 8);
    if (c == '0') return 0x8100;
    return CharKey(c);
}

// The F-key number of a `CSI n~` code, or 0.
int FunctionOfTilde(int n) {
    if (n >= 11 && n <= 15) return n - 10;
    if (n >= 17 && n <= 21) return n - 11;
    return 0;
}

}  // namespace

void KeyDecoder::Feed(const std::uint8_t* bytes, std::size_t count, std::uint64_t nowMs,
                      std::vector<KeyEvent>& out) {
    Tick(nowMs, out);  // an ESC that waited long enough was a key of its own
    if (count > 0) lastByteAtMs_ = nowMs;
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] == kEsc) escapeAtMs_ = nowMs;
        Byte(bytes[i], out);
    }
}

void KeyDecoder::Tick(std::uint64_t nowMs, std::vector<KeyEvent>& out) {
    if (const std::uint64_t deadline = EscapeDeadline(); deadline != 0 && nowMs >= deadline) {
        // What a person typed: Esc alone, or Alt+[ / Alt+O that merely look like a sequence start.
        if (state_ == State::Escape) {
            Emit(keys::Esc, out);
        } else {
            Emit(ss3_ ? AltKey('O') : CharKey('['), out);
        }
        state_ = State::Ground;
    }
    if (pasting_ && nowMs >= lastByteAtMs_ + kPasteGapMs) {
        pasting_ = false;  // its end got lost: what came was dropped, what comes is typing
        state_ = State::Ground;
    }
}

std::uint64_t KeyDecoder::EscapeDeadline() const {
    const bool pending = state_ == State::Escape || (state_ == State::Sequence && length_ == 0);
    return pending ? escapeAtMs_ + escapeWaitMs_ : 0;
}

std::uint64_t KeyDecoder::Deadline() const {
    const std::uint64_t escape = EscapeDeadline();
    if (!pasting_) return escape;
    const std::uint64_t paste = lastByteAtMs_ + kPasteGapMs;
    return escape != 0 && escape < paste ? escape : paste;
}

void KeyDecoder::Emit(std::uint16_t keystroke, std::vector<KeyEvent>& out) {
    if (pasting_) return;  // pasted text is not typing: a pasted line would act as keys
    out.push_back({KeyEvent::Keystroke, keystroke});
}

void KeyDecoder::Byte(std::uint8_t byte, std::vector<KeyEvent>& out) {
    switch (state_) {
        case State::Ground:
            GroundByte(byte, out);
            return;
        case State::Escape:
            if (byte == '[' || byte == 'O') {
                state_ = State::Sequence;
                ss3_ = byte == 'O';
                foreign_ = false;
                sgrMouse_ = false;
                length_ = 0;
                paramCount_ = 0;
                params_[0] = 0;
                return;
            }
            state_ = State::Ground;
            if (byte >= 0x20 && byte < 0x7F) {
                Emit(AltKey(byte), out);
            } else if (byte >= 0x80) {
                GroundByte(byte, out);  // Alt with a character the PC has no Alt code for
            } else {
                Emit(keys::Esc, out);
                GroundByte(byte, out);
            }
            return;
        case State::Sequence:
            SequenceByte(byte, out);
            return;
        case State::MouseReport:
            mouseBytes_[3 - mouseLeft_] = byte;
            if (--mouseLeft_ > 0) return;
            state_ = State::Ground;
            MouseReport(mouseBytes_[0] - 32, mouseBytes_[1] - 32, mouseBytes_[2] - 32, false, out);
            return;
        case State::Utf8:
            if ((byte & 0xC0) != 0x80) {  // the character broke off: drop it
                state_ = State::Ground;
                GroundByte(byte, out);
                return;
            }
            codePoint_ = codePoint_ << 6 | (byte & 0x3F);
            if (--utf8Left_ > 0) return;
            state_ = State::Ground;
            {
                constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
                const bool valid = codePoint_ >= kSmallest[utf8Length_] && codePoint_ <= 0x10FFFF &&
                                   (codePoint_ < 0xD800 || codePoint_ > 0xDFFF);
                const int cp437 = valid ? cp437::FromUnicode(codePoint_) : -1;
                // As typed with Alt and the keypad: the character, no scan code.
                if (cp437 >= 0) Emit(static_cast<std::uint16_t>(cp437), out);
            }
            return;
    }
}

void KeyDecoder::GroundByte(std::uint8_t byte, std::vector<KeyEvent>& out) {
    if (byte >= 0x20 && byte < 0x7F) {
        Emit(CharKey(byte), out);
    } else if (byte >= 0x80) {
        utf8Length_ = byte >= 0xC2 && byte <= 0xDF   ? 2
                      : byte >= 0xE0 && byte <= 0xEF ? 3
                      : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                     : 0;
        if (utf8Length_ == 0) return;  // not a lead byte
        utf8Left_ = static_cast<std::uint8_t>(utf8Length_ - 1);
        codePoint_ = byte & (0x7F >> utf8Length_);
        state_ = State::Utf8;
    } else if (byte == kEsc) {
        state_ = State::Escape;
    } else if (byte == kCr || byte == kLf) {
        Emit(keys::Enter, out);
    } else if (byte == kTab) {
        Emit(keys::Tab, out);
    } else if (byte == kCtrlC) {
        out.push_back({KeyEvent::Break, 0});  // even in a paste: the way out always works
    } else if (pasting_) {
        // no other control byte of pasted text is typing
    } else if (byte == kBs || byte == kDel) {
        Emit(keys::Backspace, out);
    } else if (byte >= 0x01 && byte <= 0x1A) {  // Ctrl-A..Ctrl-Z with the letter's scan code
        Emit(static_cast<std::uint16_t>(ScanOfChar(static_cast<std::uint8_t>('A' + byte - 1)) << 8 |
                                        byte),
             out);
    } else if (byte >= 0x1C && byte <= 0x1F) {
        Emit(kCtrlPunctuation[byte - 0x1C], out);
    }  // NUL (Ctrl-Space) has no keystroke of its own here
}

void KeyDecoder::SequenceByte(std::uint8_t byte, std::vector<KeyEvent>& out) {
    if (byte >= 0x40 && byte < 0x7F) {
        state_ = State::Ground;
        Finish(byte, out);
        return;
    }
    if (byte < 0x20 || byte >= 0x7F) {  // not part of a sequence: it broke off
        if (length_ == 0 && !pasting_) Emit(ss3_ ? AltKey('O') : CharKey('['), out);
        state_ = State::Ground;
        GroundByte(byte, out);
        return;
    }
    if (length_ < 255) ++length_;
    if (byte >= '0' && byte <= '9') {
        if (paramCount_ == 0) paramCount_ = 1;
        std::uint16_t& param = params_[paramCount_ - 1];
        const int value = param * 10 + (byte - '0');
        param = static_cast<std::uint16_t>(value < 9999 ? value : 9999);  // no key needs more
    } else if (byte == ';') {
        if (paramCount_ == 0) paramCount_ = 1;
        if (paramCount_ < std::size(params_)) {
            params_[paramCount_++] = 0;
        } else {
            foreign_ = true;
        }
    } else {  // ':' sub-parameters, '<' '=' '>' '?' private markers, intermediate bytes
        if (byte == '<' && length_ == 1 && !ss3_) sgrMouse_ = true;
        foreign_ = true;
    }
}

// A mouse report: button code `code` at the terminal's cell (column, row); `released` for the
// SGR form's 'm' (the X10 form reports a release as button 3, of the button last pressed).
void KeyDecoder::MouseReport(int code, int column, int row, bool released,
                             std::vector<KeyEvent>& out) {
    using platform::MouseButton;
    using Kind = platform::MouseEvent::Kind;
    if (code < 0 || column < 1 || row < 1) return;  // X10 bytes below 32: no report
    code &= ~0x1C;                                  // Shift, Meta, Ctrl
    KeyEvent event{KeyEvent::Mouse, 0};
    event.column = column;
    event.row = row;
    if (code >= 128 || code == 66 || code == 67) return;  // more buttons, the wheel sideways
    if (code >= 64) {
        if (released) return;
        event.mouse = Kind::Wheel;
        event.notches = code == 64 ? -1 : 1;
    } else if (code >= 32) {
        event.mouse = Kind::Move;
    } else {
        int button = code;
        if (button == 3) {
            released = true;
            button = pressedButton_;
        }
        if (!released) pressedButton_ = static_cast<std::uint8_t>(button);
        if (button == 1) return;  // the middle button
        event.mouse = released ? Kind::Release : Kind::Press;
        event.button = button == 2 ? MouseButton::Right : MouseButton::Left;
    }
    out.push_back(event);
}

void KeyDecoder::Finish(std::uint8_t final, std::vector<KeyEvent>& out) {
    const int first = paramCount_ >= 1 ? params_[0] : 0;
    if (!ss3_ && !foreign_ && final == 'n' && paramCount_ <= 1 && (first == 0 || first == 3)) {
        out.push_back({KeyEvent::StatusReport, 0});  // the front end paces its frames by it
        return;
    }
    if (pasting_) {  // inside a paste only its end counts (and no mouse report is read there)
        if (!ss3_ && !foreign_ && final == '~' && first == 201) pasting_ = false;
        return;
    }
    if (sgrMouse_) {
        if ((final == 'M' || final == 'm') && paramCount_ == 3)
            MouseReport(first, params_[1], params_[2], final == 'm', out);
        return;
    }
    if (foreign_) return;
    if (!ss3_ && final == 'M' && paramCount_ == 0) {
        state_ = State::MouseReport;
        mouseLeft_ = 3;
        return;
    }
    const int modifier = paramCount_ >= 2 && params_[1] >= 1 ? params_[1] - 1 : 0;
    const bool alt = (modifier & 2) != 0;
    int function = 0;
    std::uint16_t key = 0;
    if (final == '~') {
        if (ss3_) return;
        switch (first) {
            case 1:
            case 7:
                key = keys::Home;
                break;
            case 2:
                key = keys::Insert;
                break;
            case 3:
                key = keys::Delete;
                break;
            case 4:
            case 8:
                key = keys::End;
                break;
            case 5:
                key = keys::PgUp;
                break;
            case 6:
                key = keys::PgDn;
                break;
            case 200:
                pasting_ = true;
                return;
            default:
                function = FunctionOfTilde(first);
                break;
        }
    } else {
        // Keys send these with no first parameter or 1; anything else (a cursor position
        // report, CSI row;col R) is no key.
        if (first > 1) return;
        switch (final) {
            case 'A':
                key = keys::Up;
                break;
            case 'B':
                key = keys::Down;
                break;
            case 'C':
                key = keys::Right;
                break;
            case 'D':
                key = keys::Left;
                break;
            case 'H':
                key = keys::Home;
                break;
            case 'F':
                key = keys::End;
                break;
            case 'P':
            case 'Q':
            case 'R':
            case 'S':
                function = final - 'P' + 1;
                break;
            default:
                break;
        }
    }
    if (function != 0) key = alt ? keys::AltFunction(function) : keys::Function(function);
    if (key != 0) Emit(key, out);
}

}  // namespace terminal
