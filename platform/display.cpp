// The display's timing and phases, the cursor's scan lines, and the snapshot of the screen.
#include "platform/display.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {
constexpr std::uint64_t kFps = FrameTiming::kFramesPerSecond;
constexpr int kCellLines = 16;  // the scan lines of a character cell in 80x25 text
}  // namespace

std::uint64_t FrameAt(Nanos t) {
    return t / kNanosPerSecond * kFps + t % kNanosPerSecond * kFps / kNanosPerSecond;
}

Nanos FrameStart(std::uint64_t frame) {
    return frame / kFps * kNanosPerSecond + (frame % kFps * kNanosPerSecond + kFps - 1) / kFps;
}

Phase PhaseAt(Nanos now) {
    const std::uint64_t frame = FrameAt(now);
    return Phase{(frame / FrameTiming::kBlinkFrames) % 2 == 0,
                 (frame / FrameTiming::kCursorFrames) % 2 == 0};
}

Nanos NextPhaseChange(Nanos now) {
    const std::uint64_t next =
        (FrameAt(now) / FrameTiming::kCursorFrames + 1) * FrameTiming::kCursorFrames;
    return FrameStart(next);
}

CursorLines CursorScanLines(std::uint8_t start, std::uint8_t end) {
    constexpr int kLast = kCellLines - 1;  // the cell's last scan line
    int first = start;
    int last = end;
    // The BIOS's cursor emulation: a shape given for the CGA's 8-line cell is moved to the
    // 16-line cell. Bit 5 of the start (with bit 6 clear) is the CGA's "no cursor".
    if ((first & 0x60) == 0x20) return CursorLines{};
    if ((first & 0xE0) == 0 && (last & 0xE0) == 0) {
        if (last < first) {
            // A wrapped shape reaches to the bottom of the cell; end 0 keeps it as it is.
            if (last != 0) {
                first = last;
                last = kLast;
            }
        } else if (last > 3) {
            if (first + 2 < last) {
                // A tall cursor: a block from the top or the middle down to the bottom line.
                if (first > 2) first = (kLast + 1) / 2;
                last = kLast;
            } else {
                // A thin one (the underline): as many lines, ending one above the bottom.
                first = first - last + kLast - 1;
                last = kLast - 1;
            }
        }
    }
    // The CRT controller: lines start..end of the 5-bit registers; none when start > end.
    first &= 0x1F;
    last &= 0x1F;
    if ((start & 0x20) != 0 || first > last || first > kLast) return CursorLines{};
    return CursorLines{first, std::min(last, kLast), true};
}

void ReadDisplay(DisplayState& out) {
    std::memcpy(out.page.data(), DisplayedTextMemory(), kPageBytes);
    for (int c = 0; c < 16; ++c) out.colors[c] = TextColorRgb(c);
    out.cursor = Cursor();
}

DisplayState CurrentDisplay() {
    DisplayState display;
    ReadDisplay(display);
    return display;
}

Phase EffectivePhase(const DisplayState& display, Phase phase) {
    Phase effective;
    if (CursorScanLines(display.cursor.startLine, display.cursor.endLine).visible)
        effective.cursorOn = phase.cursorOn;
    if (!phase.blinkOn) {
        for (int i = 0; i < kPageCells; ++i) {
            if ((display.page[i * 2 + 1] & 0x80) != 0) {
                effective.blinkOn = false;
                break;
            }
        }
    }
    return effective;
}

bool PhaseMatters(const DisplayState& display) {
    return EffectivePhase(display, Phase{false, false}) != Phase{};
}

}  // namespace platform
