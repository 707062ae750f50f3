// Frame building for the terminal front end: the emulated 80x25 screen resolved to what a terminal
// shows (glyph, colours, blink, cursor), and the bytes that turn one such frame into the next.
// Pure: no file descriptors, no clock; the terminal front end owns the writing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "frontends/terminal/glyphs.h"
#include "platform/display.h"

namespace terminal {

inline constexpr int kColumns = platform::kTextColumns;
inline constexpr int kRows = platform::kTextRows;
inline constexpr int kCells = kColumns * kRows;

// How colours reach the terminal.
enum class ColorDepth : std::uint8_t {
    TrueColor,  // 24-bit SGR, semicolon form
    Xterm256,   // the nearest of xterm's 256-colour palette (cube and grey ramp)
    // The Linux console: its 16 colours by number, and its palette rewritten to the 16 text
    // colours as the DAC shows them (ESC ] P), so fades are exact there too.
    Console16,
    // No colours (a VT100): by the cell's attribute alone, a background other than black is
    // reverse video and a foreground of 9-15 bold; the DAC is not shown.
    Attributes,
};

// How frames reach a terminal: its colour depth and its glyphs.
struct Encoding {
    explicit Encoding(ColorDepth d, const Glyphs& g = Glyphs::Unicode()) : depth(d), glyphs(&g) {}
    ColorDepth depth;
    const Glyphs* glyphs;
};

// One cell as the terminal shows it. Colours are keys in the frame's colour depth: 0xRRGGBB for
// true colour, the palette index for 256 colours, the text colour (0-15) for the console, and for
// attributes 1 or 0: bold in the foreground, reverse video in the background.
struct Cell {
    std::uint8_t glyph = ' ';  // CP437 byte; the blank glyphs 0x00 and 0xFF are stored as ' '
    bool blink = false;
    std::uint32_t fg = 0;
    std::uint32_t bg = 0;
};

struct Frame {
    std::array<Cell, kCells> cells{};
    int cursorColumn = 1;  // 1-based
    int cursorRow = 1;
    bool cursorVisible = false;
    // The 16 text colours as 0xRRGGBB; the console's palette, the other depths do not use it.
    std::array<std::uint32_t, 16> palette{};
};

// The SGR state the terminal is in, as far as the encoder knows it.
struct Pen {
    bool known = false;  // false after the terminal reset its attributes or nothing was written yet
    bool blink = false;
    std::uint32_t fg = 0;
    std::uint32_t bg = 0;
    bool lineDrawing = false;  // in the line-drawing set (known: the encoder leaves it each frame)
};

// The xterm-256 palette index nearest to a 6-bit DAC colour (16-255 only: the cube and the grey
// ramp, never the user's 16 system colours). Cached per colour.
std::uint8_t NearestXterm256(platform::Rgb rgb);

// The colour key of a 6-bit DAC colour in `depth`: 0xRRGGBB, or the 256-colour index. (The
// console's keys are text colour numbers, not colours.)
std::uint32_t ColorKey(platform::Rgb rgb, ColorDepth depth);

// Resolves what the display shows (the text page through the 16 text colours as the DAC shows
// them: fg = attr & 15, bg = (attr >> 4) & 7, bit 7 blink) to what the terminal shows.
Frame ResolveFrame(const platform::DisplayState& display, ColorDepth depth);

// True when the terminal would show `a` and `b` the same: the foreground and blink of a blank and,
// in colour, the background of a full block are not visible.
bool SameLook(const Cell& a, const Cell& b, ColorDepth depth);

// Appends to `out` the bytes that turn the terminal showing `shown` into showing `next`, wrapped
// in a synchronized update: only changed cells, one SGR per colour change, a cursor move per run.
// `shown == nullptr` clears the terminal and draws every cell (enabling the line-drawing set
// first). For the console the palette entries that changed come first. Appends nothing when the
// two frames look the same. `pen` is the terminal's SGR state, updated; the line-drawing set is
// left by the end of the frame. `left` and `top` place the screen in a larger window (cells of
// margin before it).
void EncodeFrame(const Frame* shown, const Frame& next, const Encoding& encoding, Pen& pen,
                 std::string& out, int left = 0, int top = 0);

// Appends the rows of `frame` as ordinary lines for the main screen: each row's cells with
// colour-on-change, then an attribute reset and CR LF. Draws rows 1..`rows` and, when `lastColumns`
// is nonzero, the first `lastColumns` cells of row `rows + 1` as a line of its own. At most
// `width` cells of each row.
void EncodePlainRows(const Frame& frame, int rows, int lastColumns, int width,
                     const Encoding& encoding, std::string& out);

}  // namespace terminal
