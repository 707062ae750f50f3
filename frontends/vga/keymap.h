// The PC keyboard as the BIOS reports it, for the front ends that get keys as physical key
// positions: the window (SDL scancodes) and the browser (DOM KeyboardEvent.code). One row per key
// of a US keyboard; the keystroke words are what int 16h function 0 gives (scan code << 8 |
// ASCII), with the PC's rules for the modifiers: Ctrl+letter is 1-26, Alt+letter and Alt+digit
// are 0 + scan code, Shift/Ctrl/Alt+F1..F10 have scan codes 0x54/0x5E/0x68 on; a combination the
// standard BIOS call does not return (Alt+Esc, Ctrl+Up, ...) is 0.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/keyboard.h"

namespace vga {

// The row for one key: the name each front end gives it, followed by its four keystroke words. A
// word of 0 means that combination yields no keystroke. Lookups are linear searches that stop at
// the first match, so if a DOM code or scancode appeared twice, the later row could never be
// reached.
struct KeyRow {
    // Compared whole and case-sensitively against the code the browser passes in. It must point to
    // storage that lives as long as the table, which the string literals here do.
    const char* domCode;                    // KeyboardEvent.code
    // The rows are not sorted by this number (Enter is 40 but comes after Slash at 56), and
    // nothing depends on their order because the search is linear. Pause (72) and the modifier
    // keys have no row.
    int sdlScancode;                        // SDL_Scancode: the key's USB HID usage
    // Each word is scan << 8 | ASCII, as K builds it. For example, Shift on KeyA gives K(0x1E,
    // 'A') = 0x1E41. Ctrl on a digit is 0 except for 2 and 6. Alt on a digit uses scan codes 0x78
    // to 0x81 instead of the key's own, and Alt on punctuation and the editing keys is 0.
    std::uint16_t plain, shift, ctrl, alt;  // keystroke with no modifier / Shift / Ctrl / Alt
};

namespace detail {
namespace keys = platform::keys;
// The keystroke of a scan code and an ASCII byte.
constexpr std::uint16_t K(std::uint8_t scan, std::uint8_t ascii) {
    // The uint8_t arguments are promoted to int before the shift, so `scan << 8` keeps all its
    // bits, and the cast narrows the result back to 16 bits. For example, K(0x1E, 'a') = 0x1E00 |
    // 0x61 = 0x1E61.
    return static_cast<std::uint16_t>(scan << 8 | ascii);
}
// A gray key (arrows, Home, ...): 0 then its scan code, with or without Shift.
constexpr std::uint16_t Gray(std::uint8_t scan) {
    // Gray(0x77) = 0x7700, the word for Ctrl+Home in the table. The low byte is 0, so the key
    // carries no ASCII character.
    return K(scan, 0);
}
}  // namespace detail

// clang-format off
inline constexpr std::array<KeyRow, 73> kKeyTable = {{
    // DOM code        SDL   plain                      Shift                     Ctrl                    Alt
    {"KeyA",            4,  detail::K(0x1E, 'a'),      detail::K(0x1E, 'A'),     detail::K(0x1E, 1),     detail::K(0x1E, 0)},
    {"KeyB",            5,  detail::K(0x30, 'b'),      detail::K(0x30, 'B'),     detail::K(0x30, 2),     detail::K(0x30, 0)},
    {"KeyC",            6,  detail::K(0x2E, 'c'),      detail::K(0x2E, 'C'),     detail::K(0x2E, 3),     detail::K(0x2E, 0)},
    {"KeyD",            7,  detail::K(0x20, 'd'),      detail::K(0x20, 'D'),     detail::K(0x20, 4),     detail::K(0x20, 0)},
    {"KeyE",            8,  detail::K(0x12, 'e'),      detail::K(0x12, 'E'),     detail::K(0x12, 5),     detail::K(0x12, 0)},
    {"KeyF",            9,  detail::K(0x21, 'f'),      detail::K(0x21, 'F'),     detail::K(0x21, 6),     detail::K(0x21, 0)},
    {"KeyG",           10,  detail::K(0x22, 'g'),      detail::K(0x22, 'G'),     detail::K(0x22, 7),     detail::K(0x22, 0)},
    {"KeyH",           11,  detail::K(0x23, 'h'),      detail::K(0x23, 'H'),     detail::K(0x23, 8),     detail::K(0x23, 0)},
    {"KeyI",           12,  detail::K(0x17, 'i'),      detail::K(0x17, 'I'),     detail::K(0x17, 9),     detail::K(0x17, 0)},
    {"KeyJ",           13,  detail::K(0x24, 'j'),      detail::K(0x24, 'J'),     detail::K(0x24, 10),    detail::K(0x24, 0)},
    {"KeyK",           14,  detail::K(0x25, 'k'),      detail::K(0x25, 'K'),     detail::K(0x25, 11),    detail::K(0x25, 0)},
    {"KeyL",           15,  detail::K(0x26, 'l'),      detail::K(0x26, 'L'),     detail::K(0x26, 12),    detail::K(0x26, 0)},
    {"KeyM",           16,  detail::K(0x32, 'm'),      detail::K(0x32, 'M'),     detail::K(0x32, 13),    detail::K(0x32, 0)},
    {"KeyN",           17,  detail::K(0x31, 'n'),      detail::K(0x31, 'N'),     detail::K(0x31, 14),    detail::K(0x31, 0)},
    {"KeyO",           18,  detail::K(0x18, 'o'),      detail::K(0x18, 'O'),     detail::K(0x18, 15),    detail::K(0x18, 0)},
    {"KeyP",           19,  detail::K(0x19, 'p'),      detail::K(0x19, 'P'),     detail::K(0x19, 16),    detail::K(0x19, 0)},
    {"KeyQ",           20,  detail::K(0x10, 'q'),      detail::K(0x10, 'Q'),     detail::K(0x10, 17),    detail::K(0x10, 0)},
    {"KeyR",           21,  detail::K(0x13, 'r'),      detail::K(0x13, 'R'),     detail::K(0x13, 18),    detail::K(0x13, 0)},
    {"KeyS",           22,  detail::K(0x1F, 's'),      detail::K(0x1F, 'S'),     detail::K(0x1F, 19),    detail::K(0x1F, 0)},
    {"KeyT",           23,  detail::K(0x14, 't'),      detail::K(0x14, 'T'),     detail::K(0x14, 20),    detail::K(0x14, 0)},
    {"KeyU",           24,  detail::K(0x16, 'u'),      detail::K(0x16, 'U'),     detail::K(0x16, 21),    detail::K(0x16, 0)},
    {"KeyV",           25,  detail::K(0x2F, 'v'),      detail::K(0x2F, 'V'),     detail::K(0x2F, 22),    detail::K(0x2F, 0)},
    {"KeyW",           26,  detail::K(0x11, 'w'),      detail::K(0x11, 'W'),     detail::K(0x11, 23),    detail::K(0x11, 0)},
    {"KeyX",           27,  detail::K(0x2D, 'x'),      detail::K(0x2D, 'X'),     detail::K(0x2D, 24),    detail::K(0x2D, 0)},
    {"KeyY",           28,  detail::K(0x15, 'y'),      detail::K(0x15, 'Y'),     detail::K(0x15, 25),    detail::K(0x15, 0)},
    {"KeyZ",           29,  detail::K(0x2C, 'z'),      detail::K(0x2C, 'Z'),     detail::K(0x2C, 26),    detail::K(0x2C, 0)},
    {"Digit1",         30,  detail::K(0x02, '1'),      detail::K(0x02, '!'),     0,                      detail::K(0x78, 0)},
    {"Digit2",         31,  detail::K(0x03, '2'),      detail::K(0x03, '@'),     detail::K(0x03, 0),     detail::K(0x79, 0)},
    {"Digit3",         32,  detail::K(0x04, '3'),      detail::K(0x04, '#'),     0,                      detail::K(0x7A, 0)},
    {"Digit4",         33,  detail::K(0x05, '4'),      detail::K(0x05, '$'),     0,                      detail::K(0x7B, 0)},
    {"Digit5",         34,  detail::K(0x06, '5'),      detail::K(0x06, '%'),     0,                      detail::K(0x7C, 0)},
    {"Digit6",         35,  detail::K(0x07, '6'),      detail::K(0x07, '^'),     detail::K(0x07, 0x1E),  detail::K(0x7D, 0)},
    {"Digit7",         36,  detail::K(0x08, '7'),      detail::K(0x08, '&'),     0,                      detail::K(0x7E, 0)},
    {"Digit8",         37,  detail::K(0x09, '8'),      detail::K(0x09, '*'),     0,                      detail::K(0x7F, 0)},
    {"Digit9",         38,  detail::K(0x0A, '9'),      detail::K(0x0A, '('),     0,                      detail::K(0x80, 0)},
    {"Digit0",         39,  detail::K(0x0B, '0'),      detail::K(0x0B, ')'),     0,                      detail::K(0x81, 0)},
    {"Minus",          45,  detail::K(0x0C, '-'),      detail::K(0x0C, '_'),     detail::K(0x0C, 0x1F),  detail::K(0x82, 0)},
    {"Equal",          46,  detail::K(0x0D, '='),      detail::K(0x0D, '+'),     0,                      detail::K(0x83, 0)},
    {"BracketLeft",    47,  detail::K(0x1A, '['),      detail::K(0x1A, '{'),     detail::K(0x1A, 0x1B),  0},
    {"BracketRight",   48,  detail::K(0x1B, ']'),      detail::K(0x1B, '}'),     detail::K(0x1B, 0x1D),  0},
    {"Backslash",      49,  detail::K(0x2B, '\\'),     detail::K(0x2B, '|'),     detail::K(0x2B, 0x1C),  0},
    {"Semicolon",      51,  detail::K(0x27, ';'),      detail::K(0x27, ':'),     0,                      0},
    {"Quote",          52,  detail::K(0x28, '\''),     detail::K(0x28, '"'),     0,                      0},
    {"Backquote",      53,  detail::K(0x29, '`'),      detail::K(0x29, '~'),     0,                      0},
    {"Comma",          54,  detail::K(0x33, ','),      detail::K(0x33, '<'),     0,                      0},
    {"Period",         55,  detail::K(0x34, '.'),      detail::K(0x34, '>'),     0,                      0},
    {"Slash",          56,  detail::K(0x35, '/'),      detail::K(0x35, '?'),     0,                      0},
    {"Enter",          40,  detail::keys::Enter,       detail::keys::Enter,      detail::K(0x1C, 0x0A),  0},
    {"NumpadEnter",    88,  detail::keys::Enter,       detail::keys::Enter,      detail::K(0x1C, 0x0A),  0},
    {"Escape",         41,  detail::keys::Esc,         detail::keys::Esc,        detail::keys::Esc,      0},
    {"Backspace",      42,  detail::keys::Backspace,   detail::keys::Backspace,  detail::K(0x0E, 0x7F),  0},
    {"Tab",            43,  detail::keys::Tab,         detail::K(0x0F, 0),       0,                      0},
    {"Space",          44,  detail::keys::Space,       detail::keys::Space,      detail::keys::Space,    detail::keys::Space},
    {"F1",             58,  detail::keys::Function(1), detail::K(0x54, 0),       detail::K(0x5E, 0),     detail::keys::AltFunction(1)},
    {"F2",             59,  detail::keys::Function(2), detail::K(0x55, 0),       detail::K(0x5F, 0),     detail::keys::AltFunction(2)},
    {"F3",             60,  detail::keys::Function(3), detail::K(0x56, 0),       detail::K(0x60, 0),     detail::keys::AltFunction(3)},
    {"F4",             61,  detail::keys::Function(4), detail::K(0x57, 0),       detail::K(0x61, 0),     detail::keys::AltFunction(4)},
    {"F5",             62,  detail::keys::Function(5), detail::K(0x58, 0),       detail::K(0x62, 0),     detail::keys::AltFunction(5)},
    {"F6",             63,  detail::keys::Function(6), detail::K(0x59, 0),       detail::K(0x63, 0),     detail::keys::AltFunction(6)},
    {"F7",             64,  detail::keys::Function(7), detail::K(0x5A, 0),       detail::K(0x64, 0),     detail::keys::AltFunction(7)},
    {"F8",             65,  detail::keys::Function(8), detail::K(0x5B, 0),       detail::K(0x65, 0),     detail::keys::AltFunction(8)},
    {"F9",             66,  detail::keys::Function(9), detail::K(0x5C, 0),       detail::K(0x66, 0),     detail::keys::AltFunction(9)},
    {"F10",            67,  detail::keys::Function(10),detail::K(0x5D, 0),       detail::K(0x67, 0),     detail::keys::AltFunction(10)},
    {"Insert",         73,  detail::keys::Insert,      detail::keys::Insert,     0,                      0},
    {"Home",           74,  detail::keys::Home,        detail::keys::Home,       detail::Gray(0x77),     0},
    {"PageUp",         75,  detail::keys::PgUp,        detail::keys::PgUp,       detail::Gray(0x84),     0},
    {"Delete",         76,  detail::keys::Delete,      detail::keys::Delete,     0,                      0},
    {"End",            77,  detail::keys::End,         detail::keys::End,        detail::Gray(0x75),     0},
    {"PageDown",       78,  detail::keys::PgDn,        detail::keys::PgDn,       detail::Gray(0x76),     0},
    {"ArrowRight",     79,  detail::keys::Right,       detail::keys::Right,      detail::Gray(0x74),     0},
    {"ArrowLeft",      80,  detail::keys::Left,        detail::keys::Left,       detail::Gray(0x73),     0},
    {"ArrowDown",      81,  detail::keys::Down,        detail::keys::Down,       0,                      0},
    {"ArrowUp",        82,  detail::keys::Up,          detail::keys::Up,         0,                      0},
}};
// clang-format on

// The keystroke for a key pressed with the given modifiers (Alt wins over Ctrl, Ctrl over
// Shift), or 0 when the key gives none or is not in the table. Modifier keys alone give 0.
std::uint16_t KeystrokeForDomCode(std::string_view code, bool shift, bool ctrl, bool alt);
// The SDL counterpart of KeystrokeForDomCode. It uses the same modifier priority and the same 0
// for a key with no row or a combination the row leaves empty.
std::uint16_t KeystrokeForSdlScancode(int scancode, bool shift, bool ctrl, bool alt);

// True for the presses that act as Ctrl-Break: Ctrl+C and Ctrl+Pause (the Break key), without Alt.
bool IsCtrlBreakDomCode(std::string_view code, bool ctrl, bool alt);
// The same test keyed by SDL scancode: 6 for C and 72 for Pause. Shift is ignored here too.
bool IsCtrlBreakSdlScancode(int scancode, bool ctrl, bool alt);

}  // namespace vga
