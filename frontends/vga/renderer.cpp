// The text screen rendered as the VGA draws it.
#include <algorithm>
#include <cstring>

#include "frontends/vga/font.h"
#include "frontends/vga/vga.h"

namespace vga {

namespace {

using platform::Nanos;

constexpr Nanos kNanosPerSecond = 1'000'000'000;
constexpr std::uint64_t kFramesPerSecond = 70;
constexpr std::uint64_t kCursorFrames = 8;  // the cursor toggles every 8 frames
constexpr std::uint64_t kBlinkFrames = 16;  // blinking text every 16

// A colour as the 4 bytes R, G, B, A of the frame.
struct Pixel {
    std::uint8_t bytes[4];
};

Pixel ToPixel(platform::Rgb rgb) {
    return Pixel{{Dac8(rgb.r), Dac8(rgb.g), Dac8(rgb.b), 255}};
}

}  // namespace

std::uint64_t FrameAt(Nanos t) {
    return t / kNanosPerSecond * kFramesPerSecond +
           t % kNanosPerSecond * kFramesPerSecond / kNanosPerSecond;
}

// Rounded up to a whole nanosecond.
Nanos FrameStart(std::uint64_t frame) {
    return frame / kFramesPerSecond * kNanosPerSecond +
           (frame % kFramesPerSecond * kNanosPerSecond + kFramesPerSecond - 1) / kFramesPerSecond;
}

const std::array<std::uint8_t, 16>& Glyph(std::uint8_t ch) {
    return kFont[ch];
}

CursorLines CursorScanLines(std::uint8_t start, std::uint8_t end) {
    constexpr int kLast = kCellHeight - 1;  // the cell's last scan line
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

Phase PhaseAt(Nanos now) {
    const std::uint64_t frame = FrameAt(now);
    return Phase{(frame / kBlinkFrames) % 2 == 0, (frame / kCursorFrames) % 2 == 0};
}

Nanos NextPhaseChange(Nanos now) {
    const std::uint64_t next = (FrameAt(now) / kCursorFrames + 1) * kCursorFrames;
    return FrameStart(next);
}

Screen MachineScreen() {
    Screen screen;
    screen.page = platform::DisplayedTextMemory();
    for (int c = 0; c < 16; ++c) screen.colors[c] = platform::TextColorRgb(c);
    screen.cursor = platform::Cursor();
    return screen;
}

Phase EffectivePhase(const Screen& screen, Phase phase) {
    Phase effective;
    const CursorLines lines = CursorScanLines(screen.cursor.startLine, screen.cursor.endLine);
    if (lines.visible) effective.cursorOn = phase.cursorOn;
    if (!phase.blinkOn) {
        for (int i = 0; i < platform::kPageCells; ++i) {
            if ((screen.page[i * 2 + 1] & 0x80) != 0) {
                effective.blinkOn = false;
                break;
            }
        }
    }
    return effective;
}

void Render(const Screen& screen, Phase phase, std::uint8_t* rgba) {
    Pixel colors[16];
    for (int c = 0; c < 16; ++c) colors[c] = ToPixel(screen.colors[c]);
    const CursorLines cursor = CursorScanLines(screen.cursor.startLine, screen.cursor.endLine);
    const int cursorCell =
        (screen.cursor.row - 1) * platform::kTextColumns + screen.cursor.column - 1;
    const bool drawCursor = cursor.visible && phase.cursorOn && screen.cursor.row >= 1 &&
                            screen.cursor.row <= platform::kTextRows && screen.cursor.column >= 1 &&
                            screen.cursor.column <= platform::kTextColumns;
    constexpr int kRowStride = kFrameWidth * 4;

    for (int cell = 0; cell < platform::kPageCells; ++cell) {
        const std::uint8_t ch = screen.page[cell * 2];
        const std::uint8_t attr = screen.page[cell * 2 + 1];
        const Pixel fg = colors[attr & 15];
        const Pixel bg = colors[(attr >> 4) & 7];
        const bool hidden = (attr & 0x80) != 0 && !phase.blinkOn;
        const bool lineGraphic = ch >= 0xC0 && ch <= 0xDF;
        const std::array<std::uint8_t, 16>& glyph = kFont[ch];
        const bool cursorHere = drawCursor && cell == cursorCell;

        std::uint8_t* out = rgba + (cell / platform::kTextColumns) * kCellHeight * kRowStride +
                            (cell % platform::kTextColumns) * kCellWidth * 4;
        for (int y = 0; y < kCellHeight; ++y, out += kRowStride) {
            // Bits 8..0: the nine columns, the 9th (bit 0) copied from the 8th for line graphics.
            unsigned bits = hidden ? 0u : static_cast<unsigned>(glyph[y]) << 1;
            if (lineGraphic) bits |= (bits >> 1) & 1u;
            if (cursorHere && y >= cursor.first && y <= cursor.last) bits = 0x1FF;
            std::uint8_t* px = out;
            for (int x = 8; x >= 0; --x, px += 4) {
                std::memcpy(px, ((bits >> x) & 1u) != 0 ? fg.bytes : bg.bytes, 4);
            }
        }
    }
}

void RenderFrame(std::uint8_t* rgba, Phase phase) {
    Render(MachineScreen(), phase, rgba);
}

}  // namespace vga
