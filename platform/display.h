// What the display shows and when: the VGA's frame timing in 80x25 text mode, the phases of
// blinking text and of the cursor, the cursor's scan lines, the DAC's 6-bit levels as 8-bit
// ones, and the snapshot of the screen every front end presents from. Each fact lives here once:
// the emulated retrace, the renderer, the terminal's pacing and the front ends' change tracking
// all read it.
//
// Reference (what a VGA does in 80x25 colour text):
//   frame      70 Hz: 449 lines of 1/31430 s, lines 0-399 shown, the vertical retrace pulse on
//              lines 412-413; each line's last fifth is horizontal blanking
//   blink      blinking characters show as background for 16 frames, then as themselves for 16
//   cursor     scan lines start..end of its cell in the foreground colour, on for 8 frames and off
//              for 8; start > end or bit 5 of start set: no cursor. The video BIOS's cursor
//              emulation first moves shapes given for an 8-line cell (6-7: the underline) to the
//              16-line cell (13-14)
//   colour     a 6-bit DAC level v shows as (v*255+31)/63 of 255
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"
#include "platform/video.h"

namespace platform {

// The raster timing of the VGA in 80x25 text mode, in frames and lines.
struct FrameTiming {
    static constexpr std::uint64_t kFramesPerSecond = 70;
    static constexpr std::uint64_t kLinesPerFrame = 449;
    static constexpr std::uint64_t kVisibleLines = 400;
    static constexpr std::uint64_t kRetraceStart = 412;  // the first line of the retrace pulse
    static constexpr std::uint64_t kRetraceEnd = 414;    // the first line after it
    static constexpr std::uint64_t kCursorFrames = 8;    // the cursor toggles every 8 frames
    static constexpr std::uint64_t kBlinkFrames = 16;    // blinking text every 16
};
static_assert(FrameTiming::kVisibleLines < FrameTiming::kRetraceStart &&
              FrameTiming::kRetraceEnd <= FrameTiming::kLinesPerFrame);

// The number of whole frames (vertical retraces) before emulated time `now`, and the time at
// which frame `frame` starts (rounded up to a whole nanosecond). Exact for any 64-bit time.
std::uint64_t FrameAt(Nanos now);
Nanos FrameStart(std::uint64_t frame);

// The on/off phases of blinking text and of the cursor. "On": blinking text shows, the cursor is
// drawn (when visible).
struct Phase {
    bool blinkOn = true;
    bool cursorOn = true;
    bool operator==(const Phase&) const = default;
};

// The phase at an emulated time, and the first time after `now` at which it changes (the start
// of a frame that is a multiple of 8).
Phase PhaseAt(Nanos now);
Nanos NextPhaseChange(Nanos now);

// The scan lines the VGA draws the cursor on, after the video BIOS's cursor emulation of the
// shape (start, end) set through int 10h function 1. `visible` false: no cursor.
struct CursorLines {
    int first = 0, last = 0;
    bool visible = false;
    bool operator==(const CursorLines&) const = default;
};
CursorLines CursorScanLines(std::uint8_t start, std::uint8_t end);

// A 6-bit DAC level as an 8-bit one: (v*255+31)/63. The one conversion every front end uses.
constexpr std::uint8_t Dac8(std::uint8_t level) {
    return static_cast<std::uint8_t>(((level & 63) * 255 + 31) / 63);
}

// What the display shows, apart from the machine: the 4000-byte page (character, attribute),
// the 16 text colours as the DAC holds them (6-bit), the cursor. Front ends take one at each
// present and keep the one they showed.
struct DisplayState {
    std::array<std::uint8_t, kPageBytes> page{};
    std::array<Rgb, 16> colors{};
    CursorState cursor{};
    bool operator==(const DisplayState&) const = default;
};

// A rectangle of text cells, 0-based: `columns` x `rows` cells from (column, row).
struct CellRect {
    int column = 0, row = 0, columns = 0, rows = 0;
    bool empty() const { return columns <= 0 || rows <= 0; }
    bool operator==(const CellRect&) const = default;
};
inline constexpr CellRect kWholeScreen{0, 0, kTextColumns, kTextRows};

// The machine's displayed screen now, into `out` (a copy: the program may change the machine
// while a front end presents it).
void ReadDisplay(DisplayState& out);
DisplayState CurrentDisplay();

// The phase bits that change `display`'s picture: blinkOn matters only when some cell blinks,
// cursorOn only when the cursor has scan lines. The others come back "on", so two phases that
// give the same picture compare equal.
Phase EffectivePhase(const DisplayState& display, Phase phase);

// True when the picture of `display` depends on the blink or cursor phase, so that whoever shows
// or records it must look again at NextPhaseChange.
bool PhaseMatters(const DisplayState& display);

}  // namespace platform
