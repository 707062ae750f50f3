// Frame building for the terminal front end: resolving the emulated screen and encoding the
// difference between two frames as terminal bytes.
#include "frontends/terminal/presenter.h"

#include <cstdlib>
#include <string_view>

namespace terminal {

namespace {

constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kFullBlock = 0xDB;

// The longest run of unchanged cells the encoder considers rewriting instead of moving over.
constexpr int kMaxRewrittenGap = 8;

bool FgVisible(const Cell& c) {
    return c.glyph != kBlank;
}
// Without colours the background is reverse video, which shows under a full block too.
bool BgVisible(const Cell& c, ColorDepth depth) {
    return c.glyph != kFullBlock || depth == ColorDepth::Attributes;
}

void AppendNumber(std::string& out, unsigned value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) out += digits[--n];
}

// The console numbers its colours as ANSI does (1 red, 4 blue), the VGA the other way round
// (1 blue, 4 red): bits 0 and 2 swap.
unsigned ConsoleNumber(unsigned textColor) {
    return (textColor & 0xA) | (textColor & 1) << 2 | (textColor & 4) >> 2;
}

// "38;2;R;G;B" / "48;5;N" / "22;34": one layer's colour, without the CSI and the final byte.
void AppendColor(std::string& out, unsigned layer, std::uint32_t key, ColorDepth depth) {
    if (depth == ColorDepth::Console16) {
        // The console shows a bright foreground for bold, and 90-97 would leave bold on; the
        // background has eight colours (its bit 3 is the blink bit).
        if (layer == 38)
            out += (key & 8) != 0 ? "1;3" : "22;3";
        else
            out += '4';
        AppendNumber(out, ConsoleNumber(key) & 7);
        return;
    }
    AppendNumber(out, layer);
    if (depth == ColorDepth::TrueColor) {
        out += ";2;";
        AppendNumber(out, (key >> 16) & 0xFF);
        out += ';';
        AppendNumber(out, (key >> 8) & 0xFF);
        out += ';';
        AppendNumber(out, key & 0xFF);
    } else {
        out += ";5;";
        AppendNumber(out, key & 0xFF);
    }
}

// The SGR of `pen` without colours: a reset, then bold, blink and reverse as it has them (a VT100
// has no way to turn one of them off alone).
void AppendAttributes(const Pen& pen, std::string& out) {
    out += "\x1b[0";
    if (pen.fg != 0) out += ";1";
    if (pen.blink) out += ";5";
    if (pen.bg != 0) out += ";7";
    out += 'm';
}

// Draws `cell` at the terminal's cursor, preceded by one SGR when the pen does not already show
// the cell's visible colours, and by a switch of the character set when the glyph needs one.
void AppendCell(const Cell& cell, const Encoding& encoding, Pen& pen, std::string& out) {
    const ColorDepth depth = encoding.depth;
    const bool fgOk =
        !FgVisible(cell) || (pen.known && pen.fg == cell.fg && pen.blink == cell.blink);
    const bool bgOk = !BgVisible(cell, depth) || (pen.known && pen.bg == cell.bg);
    if (!pen.known || !fgOk || !bgOk) {
        // What the cell does not show is taken from the pen, so that later cells match more often.
        Pen want = pen;
        want.known = true;
        want.fg = (FgVisible(cell) || !pen.known) ? cell.fg : pen.fg;
        want.blink = FgVisible(cell) ? cell.blink : (pen.known && pen.blink);
        want.bg = (BgVisible(cell, depth) || !pen.known) ? cell.bg : pen.bg;
        if (depth == ColorDepth::Attributes) {
            AppendAttributes(want, out);
        } else {
            out += "\x1b[";
            if (!pen.known) {
                out += want.blink ? "0;5;" : "0;";
            } else if (want.blink != pen.blink) {
                out += want.blink ? "5;" : "25;";
            }
            AppendColor(out, 38, want.fg, depth);
            out += ';';
            AppendColor(out, 48, want.bg, depth);
            out += 'm';
        }
        pen = want;
    }
    const Glyphs& glyphs = *encoding.glyphs;
    if (glyphs.InLineDrawing(cell.glyph) != pen.lineDrawing) {
        pen.lineDrawing = !pen.lineDrawing;
        out += pen.lineDrawing ? glyphs.lineDrawing().enter : glyphs.lineDrawing().leave;
    }
    out += glyphs.Text(cell.glyph);
}

// Leaves the line-drawing set if the pen is in it: every frame and every line ends outside it.
void LeaveLineDrawing(const Encoding& encoding, Pen& pen, std::string& out) {
    if (!pen.lineDrawing) return;
    out += encoding.glyphs->lineDrawing().leave;
    pen.lineDrawing = false;
}

// Cursor to (row, column), 1-based.
void AppendMoveTo(std::string& out, int row, int column) {
    out += "\x1b[";
    AppendNumber(out, static_cast<unsigned>(row));
    if (column != 1) {
        out += ';';
        AppendNumber(out, static_cast<unsigned>(column));
    }
    out += 'H';
}

// The console's palette entries of `next` that differ from `shown` (all of them for none):
// ESC ] P, the entry's hex digit, six hex digits of colour, no terminator.
void AppendConsolePalette(const Frame* shown, const Frame& next, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned color = 0; color < 16; ++color) {
        const std::uint32_t rgb = next.palette[color];
        if (shown != nullptr && shown->palette[color] == rgb) continue;
        out += "\x1b]P";
        out += kHex[ConsoleNumber(color)];
        for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(rgb >> shift) & 0xF];
    }
}

// Cursor to `column` of the current row, 1-based (absolute, so a terminal that draws a glyph
// wider than one cell is corrected at the next run).
void AppendColumn(std::string& out, int column) {
    out += "\x1b[";
    AppendNumber(out, static_cast<unsigned>(column));
    out += 'G';
}

}  // namespace

std::uint8_t NearestXterm256(platform::Rgb rgb) {
    static std::array<std::uint8_t, 1 << 18> cache{};  // 0: not computed (0-15 are never chosen)
    const unsigned key = (rgb.r & 0x3Fu) << 12 | (rgb.g & 0x3Fu) << 6 | (rgb.b & 0x3Fu);
    if (cache[key] != 0) return cache[key];

    static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    const int c[3] = {platform::Dac8(rgb.r), platform::Dac8(rgb.g), platform::Dac8(rgb.b)};
    auto nearestLevel = [](int v) {
        int best = 0;
        for (int i = 1; i < 6; ++i) {
            if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
        }
        return best;
    };
    auto distance = [&c](int r, int g, int b) {
        return (c[0] - r) * (c[0] - r) + (c[1] - g) * (c[1] - g) + (c[2] - b) * (c[2] - b);
    };
    const int ri = nearestLevel(c[0]), gi = nearestLevel(c[1]), bi = nearestLevel(c[2]);
    int best = 16 + ri * 36 + gi * 6 + bi;
    int bestDistance = distance(kLevels[ri], kLevels[gi], kLevels[bi]);
    for (int g = 0; g < 24; ++g) {
        const int level = 8 + g * 10;
        const int d = distance(level, level, level);
        if (d < bestDistance) {
            bestDistance = d;
            best = 232 + g;
        }
    }
    cache[key] = static_cast<std::uint8_t>(best);
    return cache[key];
}

std::uint32_t ColorKey(platform::Rgb rgb, ColorDepth depth) {
    if (depth == ColorDepth::Xterm256) return NearestXterm256(rgb);
    const std::uint32_t r = platform::Dac8(rgb.r), g = platform::Dac8(rgb.g);
    return r << 16 | g << 8 | platform::Dac8(rgb.b);
}

Frame ResolveFrame(const platform::DisplayState& display, ColorDepth depth) {
    const std::uint8_t* page = display.page.data();
    const std::array<platform::Rgb, 16>& palette = display.colors;
    const platform::CursorState& cursor = display.cursor;
    Frame frame;
    std::array<std::uint32_t, 16> keys{};
    for (int i = 0; i < 16; ++i) {
        frame.palette[i] = ColorKey(palette[i], ColorDepth::TrueColor);
        keys[i] = depth == ColorDepth::Console16 ? static_cast<std::uint32_t>(i)
                                                 : ColorKey(palette[i], depth);
    }
    for (int i = 0; i < kCells; ++i) {
        const std::uint8_t ch = page[i * 2];
        const std::uint8_t attr = page[i * 2 + 1];
        Cell& cell = frame.cells[i];
        cell.glyph = (ch == 0x00 || ch == 0xFF) ? kBlank : ch;
        if (depth == ColorDepth::Attributes) {
            cell.fg = (attr & 15) >= 9 ? 1 : 0;
            cell.bg = (attr & 0x70) != 0 ? 1 : 0;
        } else {
            cell.fg = keys[attr & 15];
            cell.bg = keys[(attr >> 4) & 7];
        }
        cell.blink = (attr & 0x80) != 0;
    }
    frame.cursorColumn = cursor.column;
    frame.cursorRow = cursor.row;
    frame.cursorVisible = cursor.visible();
    return frame;
}

bool SameLook(const Cell& a, const Cell& b, ColorDepth depth) {
    if (a.glyph != b.glyph) return false;
    if (FgVisible(a) && (a.fg != b.fg || a.blink != b.blink)) return false;
    if (BgVisible(a, depth) && a.bg != b.bg) return false;
    return true;
}

void EncodeFrame(const Frame* shown, const Frame& next, const Encoding& encoding, Pen& pen,
                 std::string& out, int left, int top) {
    const ColorDepth depth = encoding.depth;
    const std::size_t start = out.size();
    const Pen penBefore = pen;
    out += "\x1b[?2026h";
    const std::size_t bodyStart = out.size();
    if (shown == nullptr) {
        out += "\x1b[0m\x1b[2J";
        out += encoding.glyphs->lineDrawing().enable;
        pen.known = false;
    }
    if (depth == ColorDepth::Console16) AppendConsolePalette(shown, next, out);
    bool cellsWritten = false;
    std::string viaGap, viaMove;
    for (int row = 0; row < kRows; ++row) {
        int nextColumn = -1;  // 0-based column the terminal's cursor writes to next; -1 unknown
        for (int column = 0; column < kColumns; ++column) {
            const int i = row * kColumns + column;
            const Cell& cell = next.cells[i];
            if (shown != nullptr && SameLook(shown->cells[i], cell, depth)) continue;
            cellsWritten = true;
            if (nextColumn == column) {
                AppendCell(cell, encoding, pen, out);
            } else if (nextColumn >= 0 && column - nextColumn <= kMaxRewrittenGap) {
                // A short gap of unchanged cells: rewrite them when that is shorter than a move.
                viaGap.clear();
                Pen gapPen = pen;
                for (int j = nextColumn; j <= column; ++j) {
                    AppendCell(next.cells[row * kColumns + j], encoding, gapPen, viaGap);
                }
                viaMove.clear();
                Pen movePen = pen;
                AppendColumn(viaMove, left + column + 1);
                AppendCell(cell, encoding, movePen, viaMove);
                if (viaGap.size() <= viaMove.size()) {
                    out += viaGap;
                    pen = gapPen;
                } else {
                    out += viaMove;
                    pen = movePen;
                }
            } else {
                if (nextColumn >= 0) {
                    AppendColumn(out, left + column + 1);
                } else {
                    AppendMoveTo(out, top + row + 1, left + column + 1);
                }
                AppendCell(cell, encoding, pen, out);
            }
            // Autowrap is off: after the last column the cursor stays on it.
            nextColumn = column + 1 < kColumns ? column + 1 : -1;
        }
    }
    LeaveLineDrawing(encoding, pen, out);
    const bool wasVisible = shown != nullptr && shown->cursorVisible;
    if (next.cursorVisible) {
        const bool moved = shown == nullptr || shown->cursorColumn != next.cursorColumn ||
                           shown->cursorRow != next.cursorRow;
        if (cellsWritten || moved || !wasVisible) {
            AppendMoveTo(out, top + next.cursorRow, left + next.cursorColumn);
        }
        if (!wasVisible) out += "\x1b[?25h";
    } else if (shown == nullptr || wasVisible) {
        out += "\x1b[?25l";
    }
    if (out.size() == bodyStart) {
        out.resize(start);
        pen = penBefore;
        return;
    }
    out += "\x1b[?2026l";
}

void EncodePlainRows(const Frame& frame, int rows, int lastColumns, int width,
                     const Encoding& encoding, std::string& out) {
    const int cells = width < kColumns ? width : kColumns;
    auto row = [&](int r, int count) {
        Pen pen;
        for (int c = 0; c < count && c < cells; ++c) {
            AppendCell(frame.cells[r * kColumns + c], encoding, pen, out);
        }
        LeaveLineDrawing(encoding, pen, out);
        out += "\x1b[0m\r\n";
    };
    for (int r = 0; r < rows && r < kRows; ++r) row(r, kColumns);
    if (lastColumns > 0 && rows < kRows) row(rows, lastColumns);
}

}  // namespace terminal
