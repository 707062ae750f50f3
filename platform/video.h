// The video hardware the magazine programs directly: text memory, the VGA ports and the video BIOS.
//
// Reference (what a real VGA does and what this emulation keeps):
//   text memory  0xB000:0000 (mode 7) and 0xB800:0000 (colour), 32 KiB each; a cell is the CP437
//                character byte then the attribute byte (bg*16 + fg, bit 7 blink)
//   0x3C7        DAC read index: the next reads of 0x3C9 start at that entry
//   0x3C8        DAC write index: the next writes of 0x3C9 start at that entry
//   0x3C9        DAC data: red, green, blue of one entry, then the next entry; low 6 bits kept
//   0x3DA        input status: bit 3 vertical retrace, bit 0 display disabled (h or v blank),
//                following the frame timing of platform/display.h
//   int 10h      0x01 set cursor shape (CH start, CL end), 0x02 set cursor position (DH row, DL
//   col),
//                0x03 read cursor (DH, DL, CH, CL), 0x0F mode (AL) and page (BH), 0x1C and 0x12
//                probes
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"

namespace platform {

// The 80x25 text screen: every front end, the console, the ANSI driver and the tools use these.
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kCellBytes = 2;                         // character, attribute
inline constexpr int kRowBytes = kTextColumns * kCellBytes;  // 160
inline constexpr int kPageCells = kTextColumns * kTextRows;  // 2000
inline constexpr int kPageBytes = kPageCells * kCellBytes;   // 4000

// The VGA ports the magazine programs.
inline constexpr std::uint16_t kDacReadIndexPort = 0x3C7;
inline constexpr std::uint16_t kDacWriteIndexPort = 0x3C8;
inline constexpr std::uint16_t kDacDataPort = 0x3C9;
inline constexpr std::uint16_t kInputStatusPort = 0x3DA;
inline constexpr std::uint8_t kStatusDisplayDisabled = 0x01;  // bit 0 of the input status
inline constexpr std::uint8_t kStatusVerticalRetrace = 0x08;  // bit 3 of the input status

// The DAC: 256 entries of red, green and blue, 6 bits each.
inline constexpr int kDacEntries = 256;

inline constexpr std::uint16_t kColorTextSegment = 0xB800;
inline constexpr std::uint16_t kMonoTextSegment = 0xB000;
inline constexpr std::size_t kTextMemoryBytes = 32 * 1024;

// The 32 KiB of text memory at `segment` (0xB000 or 0xB800), offset 0.
std::uint8_t* TextMemory(std::uint16_t segment);

// The text memory the display shows (0xB000 in mode 7, else 0xB800).
std::uint8_t* DisplayedTextMemory();

// 8-bit port I/O.
// Blocking rule: a read of the input status port (0x3DA) right after another one, with no other
// service called in between, is a retrace poll loop, so it first lets emulated time run (through
// the front end's wait) to the next change of the status bits. A loop that polls for the
// retrace therefore waits instead of spinning, and sees every change of the bits: it is not a
// bug to mend. Other ports answer at once.
std::uint8_t InPort(std::uint16_t port);
void OutPort(std::uint16_t port, std::uint8_t value);

// Interrupts on and off around retrace-timed copies (a no-op besides being a machine event).
void DisableInterrupts();
void EnableInterrupts();

// The registers of a software interrupt call.
struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    std::uint8_t al() const { return ax & 0xFF; }
    std::uint8_t ah() const { return ax >> 8; }
    std::uint8_t bl() const { return bx & 0xFF; }
    std::uint8_t bh() const { return bx >> 8; }
    std::uint8_t cl() const { return cx & 0xFF; }
    std::uint8_t ch() const { return cx >> 8; }
    std::uint8_t dl() const { return dx & 0xFF; }
    std::uint8_t dh() const { return dx >> 8; }
};

// Video BIOS, interrupt 0x10.
void VideoBios(Registers& regs);

// ---- For front ends and tests: the display as it looks now ----

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;  // 6-bit DAC values, 0-63
    bool operator==(const Rgb&) const = default;
};

// The DAC entry that text colour 0-15 shows through (the attribute controller's mapping).
std::uint8_t ColorToDacEntry(int color);

// DAC entry `index` as the display shows it now (6-bit components).
Rgb DacEntry(int index);

// Text colour 0-15 as it looks now.
inline Rgb TextColorRgb(int color) {
    return DacEntry(ColorToDacEntry(color));
}

struct CursorState {
    int column = 1, row = 1;  // 1-based
    std::uint8_t startLine = 6, endLine = 7;
    bool visible() const { return (startLine & 0x20) == 0 && startLine <= endLine; }
    bool operator==(const CursorState&) const = default;
};
CursorState Cursor();

// Counts every write to what the display shows that passes through the platform (console text,
// DAC writes, cursor changes; not the program's own stores into text memory). Only tests read it,
// to prove that a key which changes nothing draws nothing: rewriting the same bytes leaves the
// screen equal, so no comparison of screens can see it. It stays here because the count can only
// be kept where the writes happen.
std::uint64_t DisplayGeneration();

}  // namespace platform
