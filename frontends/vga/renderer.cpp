// The text screen rendered as the VGA draws it.
#include <algorithm>
#include <cstring>

#include "frontends/vga/font.h"
#include "frontends/vga/vga.h"

namespace vga {

namespace {

// A colour as the 4 bytes R, G, B, A of the frame.
struct Pixel {
    // The bytes are in frame order, so a pixel goes to the frame with one 4-byte copy.
    std::uint8_t bytes[4];
};

// Each DAC level is widened to 8 bits by Dac8, and alpha is always opaque.
Pixel ToPixel(platform::Rgb rgb) {
    return Pixel{{platform::Dac8(rgb.r), platform::Dac8(rgb.g), platform::Dac8(rgb.b), 255}};
}

}  // namespace

const std::array<std::uint8_t, 16>& Glyph(std::uint8_t ch) {
    return kFont[ch];
}

void RenderCells(const platform::DisplayState& display, platform::Phase phase,
                 const platform::CellRect& cells, std::uint8_t* rgba) {
    // The 16 colours are converted once per call rather than once per pixel.
    Pixel colors[16];
    for (int c = 0; c < 16; ++c) colors[c] = ToPixel(display.colors[c]);
    const platform::CursorLines cursor =
        platform::CursorScanLines(display.cursor.startLine, display.cursor.endLine);
    // The cursor's row and column count from 1, and cells count from 0. Row 2, column 3 gives cell
    // 80 + 2 = 82.
    const int cursorCell =
        (display.cursor.row - 1) * platform::kTextColumns + display.cursor.column - 1;
    // The range check keeps a cursor placed off the screen from matching any cell.
    const bool drawCursor = cursor.visible && phase.cursorOn && display.cursor.row >= 1 &&
                            display.cursor.row <= platform::kTextRows &&
                            display.cursor.column >= 1 &&
                            display.cursor.column <= platform::kTextColumns;
    constexpr int kRowStride = kFrameWidth * 4;

    // The requested rectangle is clipped to the 80x25 screen, so negative or oversized bounds draw
    // only the cells that exist.
    const int firstRow = std::max(cells.row, 0);
    const int lastRow = std::min(cells.row + cells.rows, platform::kTextRows);
    const int firstColumn = std::max(cells.column, 0);
    const int lastColumn = std::min(cells.column + cells.columns, platform::kTextColumns);
    for (int row = firstRow; row < lastRow; ++row) {
        for (int column = firstColumn; column < lastColumn; ++column) {
            const int cell = row * platform::kTextColumns + column;
            // The page holds two bytes per cell: the character, then its attribute.
            const std::uint8_t ch = display.page[cell * 2];
            const std::uint8_t attr = display.page[cell * 2 + 1];
            const Pixel fg = colors[attr & 15];
            // Only bits 4-6 are used, since bit 7 means blink and not a bright background.
            const Pixel bg = colors[(attr >> 4) & 7];
            // In the blink's off phase, a blinking character shows only its background, though the
            // cursor is still drawn over it.
            const bool hidden = (attr & 0x80) != 0 && !phase.blinkOn;
            const bool lineGraphic = ch >= 0xC0 && ch <= 0xDF;
            const std::array<std::uint8_t, 16>& glyph = kFont[ch];
            const bool cursorHere = drawCursor && cell == cursorCell;

            // Cell (row, column) starts at pixel row row × 16 and pixel column column × 9.
            std::uint8_t* out = rgba + row * kCellHeight * kRowStride + column * kCellWidth * 4;
            for (int y = 0; y < kCellHeight; ++y, out += kRowStride) {
                // Bits 8..0: the nine columns, the 9th (bit 0) copied from the 8th for line
                // graphics.
                unsigned bits = hidden ? 0u : static_cast<unsigned>(glyph[y]) << 1;
                // Bit 1 holds the font's 8th column, and it is repeated into the 9th.
                if (lineGraphic) bits |= (bits >> 1) & 1u;
                // The cursor's scan lines are filled across all nine columns in the foreground
                // colour, replacing the glyph.
                if (cursorHere && y >= cursor.first && y <= cursor.last) bits = 0x1FF;
                std::uint8_t* px = out;
                // The loop counts down from bit 8 so the leftmost pixel, bit 8, is written first.
                for (int x = 8; x >= 0; --x, px += 4) {
                    std::memcpy(px, ((bits >> x) & 1u) != 0 ? fg.bytes : bg.bytes, 4);
                }
            }
        }
    }
}

void Render(const platform::DisplayState& display, platform::Phase phase, std::uint8_t* rgba) {
    RenderCells(display, phase, platform::kWholeScreen, rgba);
}

void RenderFrame(std::uint8_t* rgba, platform::Phase phase) {
    Render(platform::CurrentDisplay(), phase, rgba);
}

std::vector<std::uint8_t> RenderShot(const Look& look) {
    // The screen is rendered at the native 720x400 and then scaled to the look's output size.
    std::vector<std::uint8_t> frame(kFrameBytes);
    RenderFrame(frame.data(), platform::Phase{});
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(OutputWidth(look)) *
                                   static_cast<std::size_t>(OutputHeight(look)) * 4);
    ScaleFrame(look, frame.data(), rgba.data());
    return rgba;
}

}  // namespace vga
