// The text console the magazine writes through, in the manner of a Crt unit: colours, cursor,
// text output with line ends and scrolling, clearing, delays and the keyboard.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::console {

// Text colours: foreground 0-15, background 0-7 (TextAttr = bg*16 + fg).
void TextColor(int foreground);
void TextBackground(int background);
std::uint8_t TextAttr();

// Writes CP437 text at the cursor in the current colours, advancing the cursor; past column 80
// it wraps, and below row 25 the screen scrolls up. CR, LF, BS and BEL act as controls.
void Write(std::string_view text);
void Write(char c);
// Writes CP437 text at the cursor like Write, but every byte as its glyph, control bytes 0-31
// included (the video BIOS's write-character service): the cursor only moves on, so no byte of
// the text can move it back, feed a line or scroll the screen except by wrapping. For text that
// comes from a file.
void WriteGlyphs(std::string_view text);
// Writes a number in decimal without padding.
void WriteNumber(long value);
// A line end: column 1 of the next row, scrolling up at row 25.
void WriteLine(std::string_view text = {});

// Cursor position, 1-based. GotoXY outside the screen is ignored.
void GotoXY(int column, int row);
int WhereX();
int WhereY();

// Clears the screen in the current colours; cursor to (1,1).
void ClrScr();

// Waits `ms` milliseconds.
void Delay(unsigned ms);

// True when a key is waiting (including the held-back second byte of an extended key).
// Blocking rule: a test that finds no key gives the front end a moment and returns false; a
// second empty test with no other service called in between is a poll loop that only a key can
// end, so it waits (for a key, a Ctrl-Break or the end of the program) before it returns. A loop
// of `while (!KeyPressed()) {}` therefore sleeps instead of spinning: it is not a bug to mend.
// A mouse event (platform/mouse.h) also ends that wait, and while one waits no test waits: a poll
// loop takes the mouse's events too (an empty MouseEventWaiting test between keeps it a poll loop).
bool KeyPressed();
// Reads one key byte, waiting for it. An extended key gives 0, then its scan code.
std::uint8_t ReadKey();

// Acts on a pending Ctrl-Break: drops the typed-ahead keys, writes "^C" and a line end, and ends
// the program with the Ctrl-Break exit code; nothing when none is pending. The console calls it
// at every key read and output; a front end calls it at the program's other waits.
void CheckBreak();

// Upper-cases a to z; every other byte is returned unchanged.
std::uint8_t UpCase(std::uint8_t c);

// Text output straight into text memory (true, at start) or through the video BIOS.
void SetDirectVideo(bool direct);
bool DirectVideo();

// The row count of the console's screen (25).
int ScreenRows();

// ---- The console's rule for a byte of text, for front ends that follow what Write does ----

// What writing one byte does besides moving the cursor.
struct WriteStep {
    bool draws = false;  // the byte is a glyph, drawn in the cell the cursor was on
    bool scrolls =
        false;  // then the screen scrolls up one row (the cursor stays on the bottom row)
};

// Moves the 0-based `column` (0-79) and `row` (0-24) as Write does for `byte`: CR to column 0,
// LF one row down (column kept), BS one column left but not past the first, BEL nowhere; any
// other byte is a glyph, and the cursor goes one column on, past the last column to the start of
// the next row. A line feed on the bottom row scrolls instead. Write follows it, and so does a
// front end that keeps its own copy of what plain text leaves on the screen.
WriteStep StepCursor(std::uint8_t byte, int& column, int& row);

}  // namespace platform::console
