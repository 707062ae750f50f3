// The ANSI console driver behind standard output: it turns the bytes a program writes to the
// console into characters, colours and cursor moves on the 80x25 text screen, as the DOS console
// with its ANSI driver did (cooked writes: Ctrl-Z dropped, tabs expanded by DOS's own column
// count). The machine feeds it every byte written to standard output while that is the console; the
// benchmark feeds it directly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::ansi {

// The cursor the driver shares with the BIOS and the console, 0-based.
struct Cursor {
    int column = 0;  // 0-79
    int row = 0;     // 0-24 (25 only transiently, after a cursor-down at the bottom)
};

// The driver's resident state; it lives as long as the machine (attribute 07h at power-on).
struct Driver {
    std::uint8_t attr = 0x07;
    bool wrap = true;
    // Parser state and the saved cursor (internal).
    std::uint8_t state = 0;       // text, after ESC, parameters, quoted string
    std::uint8_t paramIndex = 0;  // parameter being read; past the last slot, the last is reused
    std::uint8_t params[16] = {};
    std::uint8_t quote = 0;  // the quote that ends the string being read
    Cursor saved{};
    std::uint8_t carpos = 0;  // DOS's own column count for tab expansion (a byte, as in DOS)
};

// Interprets one byte. `text` is the 4000-byte visible page (80 x 25 cells of char, attribute).
void Feed(Driver& driver, std::uint8_t byte, std::uint8_t* text, Cursor& cursor);

// Interprets `count` bytes (the same as feeding them one by one).
void FeedBytes(Driver& driver, const std::uint8_t* bytes, std::size_t count, std::uint8_t* text,
               Cursor& cursor);

}  // namespace platform::ansi
