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

// What writing one byte does at the cursor (0-based `column`, `row`): the console's own wrap and
// scroll rules, pure, so that a front end following the console's output applies the very same.
struct CharStep {
    bool draws = false;    // the byte's glyph is placed at (column, row) before the cursor moves
    bool scrolls = false;  // then the screen scrolls up one row
    int column = 0;        // the cursor afterwards
    int row = 0;
};
CharStep StepChar(std::uint8_t c, int column, int row);

}  // namespace platform::console
