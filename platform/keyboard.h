// The BIOS keyboard buffer at 0040:001E-003D: 16 words of (scan code << 8 | ASCII), with the head
// word at 0040:001A and the tail word at 0040:001C. Head == tail means empty; 15 keys fit.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint16_t kKeyboardHead = 0x1A;  // offsets in the BIOS data area (0040:xxxx)
inline constexpr std::uint16_t kKeyboardTail = 0x1C;
inline constexpr std::uint16_t kKeyboardBufferStart = 0x1E;
inline constexpr std::uint16_t kKeyboardBufferEnd = 0x3E;
inline constexpr int kKeyboardRingKeys = 15;  // one slot stays free: head == tail is empty

// A word of the BIOS data area at 0040:offset.
std::uint16_t ReadBiosWord(std::uint16_t offset);
void WriteBiosWord(std::uint16_t offset, std::uint16_t value);

// The keyboard interrupt's work: puts a keystroke into the ring. Returns false (and drops it)
// when the ring is full. Front ends deliver every key through here.
bool PushKeystroke(std::uint16_t keystroke);

// Number of keystrokes waiting in the ring.
int KeystrokesWaiting();

// BIOS int 16h function 0 without the wait: takes the next keystroke (the ring must not be empty).
std::uint16_t TakeKeystroke();

// Discards every keystroke waiting in the ring by copying its tail word (0040:001C) into its head
// word (0040:001A). A second byte the key reader holds back from an extended key is not touched.
// The front end is told, so that keys it still holds back go too.
// Used by the main sequence, the main menu and the ANSI show.
void FlushKeyboard();

// Ctrl-Break: the front end calls this; the console acts on it at its next key read or output.
void RaiseBreak();

// True from RaiseBreak until the console has acted on the Ctrl-Break. A front end's wait for a
// key ends on it as on a key: the program's next step is to end.
bool BreakPending();

// Scan codes: the second byte the key reader gives for an extended key.
namespace scan {
inline constexpr std::uint8_t Up = 0x48, Down = 0x50, Left = 0x4B, Right = 0x4D;
inline constexpr std::uint8_t PgUp = 0x49, PgDn = 0x51, Home = 0x47, End = 0x4F;
}  // namespace scan

// Key bytes the key reader gives for the ASCII keys the magazine tests.
namespace ascii {
inline constexpr std::uint8_t Enter = 13, Esc = 27;
}  // namespace ascii

// Keystrokes of the keys the front ends deliver (scan << 8 | ASCII).
namespace keys {
inline constexpr std::uint16_t Up = scan::Up << 8, Down = scan::Down << 8;
inline constexpr std::uint16_t Left = scan::Left << 8, Right = scan::Right << 8;
inline constexpr std::uint16_t PgUp = scan::PgUp << 8, PgDn = scan::PgDn << 8;
inline constexpr std::uint16_t Home = scan::Home << 8, End = scan::End << 8;
inline constexpr std::uint16_t Enter = 0x1C0D, Esc = 0x011B, Space = 0x3920, Tab = 0x0F09;
inline constexpr std::uint16_t Backspace = 0x0E08, Insert = 0x5200, Delete = 0x5300;
// F1..F10 have scan codes 0x3B..0x44, Alt+F1..Alt+F10 0x68..0x71 (ASCII 0).
inline constexpr std::uint16_t Function(int n) {
    return static_cast<std::uint16_t>((0x3A + n) << 8);
}
inline constexpr std::uint16_t AltFunction(int n) {
    return static_cast<std::uint16_t>((0x67 + n) << 8);
}
// The keystroke a PC keyboard gives for a printable character (ASCII 32-126), or 0 for none.
std::uint16_t ForChar(char c);
}  // namespace keys

}  // namespace platform
