// The presenter: frames resolved from text pages and palettes, and the bytes that turn one frame
// into the next, checked byte for byte on small cases and on libvterm for random sequences.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "frontends/terminal/presenter.h"
#include "platform/cp437.h"

namespace {

using terminal::ColorDepth;
using terminal::Frame;
using Palette = std::array<platform::Rgb, 16>;

// The standard text palette (6-bit).
Palette StandardPalette() {
    static constexpr std::uint8_t kEntries[16] = {0,  1,  2,  3,  4,  5,  20, 7,
                                                  56, 57, 58, 59, 60, 61, 62, 63};
    Palette p{};
    for (int i = 0; i < 16; ++i) {
        const int e = kEntries[i];
        p[i] = platform::Rgb{static_cast<std::uint8_t>(((e >> 2) & 1) * 42 + ((e >> 5) & 1) * 21),
                             static_cast<std::uint8_t>(((e >> 1) & 1) * 42 + ((e >> 4) & 1) * 21),
                             static_cast<std::uint8_t>((e & 1) * 42 + ((e >> 3) & 1) * 21)};
    }
    return p;
}

struct Page {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(4000);
    explicit Page(std::uint8_t attr = 0x07) {
        for (int i = 0; i < 2000; ++i) {
            bytes[i * 2] = ' ';
            bytes[i * 2 + 1] = attr;
        }
    }
    void Put(int row, int column, std::uint8_t ch, std::uint8_t attr) {  // 1-based
        bytes[((row - 1) * 80 + column - 1) * 2] = ch;
        bytes[((row - 1) * 80 + column - 1) * 2 + 1] = attr;
    }
};

platform::CursorState Hidden() {
    return platform::CursorState{1, 1, 0x20, 0};
}

Frame Resolve(const Page& page, ColorDepth depth = ColorDepth::TrueColor,
              const Palette& palette = StandardPalette(), platform::CursorState cursor = Hidden()) {
    platform::DisplayState display;
    std::copy(page.bytes.begin(), page.bytes.end(), display.page.begin());
    display.colors = palette;
    display.cursor = cursor;
    return terminal::ResolveFrame(display, depth);
}

std::string Encode(const Frame* shown, const Frame& next, terminal::Pen& pen,
                   const terminal::Encoding& encoding) {
    std::string out;
    terminal::EncodeFrame(shown, next, encoding, pen, out);
    return out;
}

std::string Encode(const Frame* shown, const Frame& next, terminal::Pen& pen,
                   ColorDepth depth = ColorDepth::TrueColor) {
    return Encode(shown, next, pen, terminal::Encoding(depth));
}

// A VT100's line-drawing set: SO and SI, every line piece drawn by its own letter.
terminal::LineDrawing Vt100Lines() {
    return {"\x1b(B\x1b)0", "\x0e", "\x0f", "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"};
}

std::string Visible(const std::string& bytes) {
    std::string out;
    for (char c : bytes) out += c == '\x1b' ? std::string("\\e") : std::string(1, c);
    return out;
}

// ---- Small cases, byte for byte ----

TEST(Presenter, WritesOnlyTheChangedCellsWithOneMovePerRun) {
    Page a(0x1F);
    a.Put(3, 11, 'o', 0x1F);
    terminal::Pen pen;
    const Frame shown = Resolve(a);
    Encode(nullptr, shown, pen);  // the terminal now shows `a`, pen white on blue

    Page b = a;
    b.Put(3, 10, 'X', 0x1F);
    b.Put(3, 12, 'Y', 0x1F);  // one unchanged cell between: rewritten, shorter than a move
    b.Put(3, 60, 'Z', 0x1F);  // far along the row: a column move
    b.Put(20, 1, 'W', 0x1F);  // another row: a full move
    EXPECT_EQ(Visible(Encode(&shown, Resolve(b), pen)),
              "\\e[?2026h\\e[3;10HXoY\\e[60GZ\\e[20HW\\e[?2026l");
}

TEST(Presenter, SendsColoursOnlyWhenTheyChange) {
    Page a(0x07);
    terminal::Pen pen;
    const Frame shown = Resolve(a);
    Encode(nullptr, shown, pen);

    Page b = a;
    b.Put(1, 1, 'a', 0x1E);
    b.Put(1, 2, 'b', 0x1E);
    b.Put(1, 3, 'c', 0x4F);
    b.Put(1, 4, 'd', 0x8F | 0x40);  // blinking white on red
    b.Put(1, 5, 'e', 0x07);
    EXPECT_EQ(Visible(Encode(&shown, Resolve(b), pen)),
              "\\e[?2026h\\e[1H"
              "\\e[38;2;255;255;85;48;2;0;0;170mab"
              "\\e[38;2;255;255;255;48;2;170;0;0mc"
              "\\e[5;38;2;255;255;255;48;2;170;0;0md"
              "\\e[25;38;2;170;170;170;48;2;0;0;0me"
              "\\e[?2026l");
}

TEST(Presenter, IgnoresChangesThatCannotBeSeen) {
    Page a(0x07);
    a.Put(5, 5, 0xDB, 0x0C);  // full block: its background is hidden
    terminal::Pen pen;
    const Frame shown = Resolve(a);
    Encode(nullptr, shown, pen);

    Page b = a;
    b.Put(1, 1, ' ', 0x0E);   // blank: another foreground
    b.Put(1, 2, 0x00, 0x87);  // NUL and 0xFF draw blank too, blink unseen
    b.Put(1, 3, 0xFF, 0x0F);
    b.Put(5, 5, 0xDB, 0x3C);  // full block: another background
    EXPECT_EQ(Encode(&shown, Resolve(b), pen), "");

    // The palette entry of a colour on screen changes: every cell using it is redrawn.
    Palette dim = StandardPalette();
    dim[12] = platform::Rgb{30, 0, 0};
    const std::string out = Encode(&shown, Resolve(b, ColorDepth::TrueColor, dim), pen);
    EXPECT_EQ(Visible(out), "\\e[?2026h\\e[5;5H\\e[38;2;121;0;0;48;2;0;0;0m\xE2\x96\x88\\e[?2026l");
}

TEST(Presenter, ShowsMovesAndHidesTheCursor) {
    Page a(0x07);
    terminal::Pen pen;
    const Frame hidden = Resolve(a);
    std::string first = Encode(nullptr, hidden, pen);
    EXPECT_EQ(first.rfind("\x1b[?25l\x1b[?2026l"), first.size() - 14);

    const Frame shownAt = Resolve(a, ColorDepth::TrueColor, StandardPalette(), {7, 24, 6, 7});
    EXPECT_EQ(Visible(Encode(&hidden, shownAt, pen)), "\\e[?2026h\\e[24;7H\\e[?25h\\e[?2026l");
    const Frame moved = Resolve(a, ColorDepth::TrueColor, StandardPalette(), {1, 2, 6, 7});
    EXPECT_EQ(Visible(Encode(&shownAt, moved, pen)), "\\e[?2026h\\e[2H\\e[?2026l");
    EXPECT_EQ(Encode(&moved, moved, pen), "");
    EXPECT_EQ(Visible(Encode(&moved, hidden, pen)), "\\e[?2026h\\e[?25l\\e[?2026l");
}

TEST(Presenter, FallsBackToTheNearestOf256Colours) {
    struct Case {
        platform::Rgb rgb;
        int index;
    };
    const Case cases[] = {
        {{0, 0, 0}, 16},     {{63, 63, 63}, 231}, {{0, 0, 42}, 19},   {{63, 21, 21}, 203},
        {{42, 42, 42}, 248}, {{21, 21, 21}, 240}, {{42, 21, 0}, 130}, {{1, 1, 1}, 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terminal::NearestXterm256(c.rgb), c.index)
            << int{c.rgb.r} << "," << int{c.rgb.g} << "," << int{c.rgb.b};
    }
    Page a(0x07);
    terminal::Pen pen;
    const Frame shown = Resolve(a, ColorDepth::Xterm256);
    Encode(nullptr, shown, pen, ColorDepth::Xterm256);
    Page b = a;
    b.Put(2, 2, 'q', 0x1E);
    EXPECT_EQ(Visible(Encode(&shown, Resolve(b, ColorDepth::Xterm256), pen, ColorDepth::Xterm256)),
              "\\e[?2026h\\e[2;2H\\e[38;5;227;48;5;19mq\\e[?2026l");
    // Colours that map to the same palette index need no new SGR: nothing changes on screen.
    Palette near = StandardPalette();
    near[7] = platform::Rgb{41, 41, 41};
    EXPECT_EQ(Encode(&shown, Resolve(a, ColorDepth::Xterm256, near), pen, ColorDepth::Xterm256),
              "");
}

TEST(Presenter, PrintsPlainRowsUpToTheCursor) {
    Page a(0x07);
    a.Put(1, 1, 'A', 0x07);
    a.Put(2, 1, 'B', 0x1F);
    a.Put(3, 1, 'C', 0x07);
    a.Put(3, 2, 'D', 0x07);
    const Frame frame = Resolve(a);
    std::string out;
    terminal::EncodePlainRows(frame, 2, 1, 80, terminal::Encoding(ColorDepth::TrueColor), out);
    const std::string row1 = "\x1b[0;38;2;170;170;170;48;2;0;0;0mA" + std::string(79, ' ');
    // The rest of row 2 is white on black again: one SGR, the foreground kept for the blanks.
    const std::string row2 =
        "\x1b[0;38;2;255;255;255;48;2;0;0;170mB"
        "\x1b[38;2;255;255;255;48;2;0;0;0m" +
        std::string(79, ' ');
    const std::string row3 = "\x1b[0;38;2;170;170;170;48;2;0;0;0mC";
    EXPECT_EQ(out, row1 + "\x1b[0m\r\n" + row2 + "\x1b[0m\r\n" + row3 + "\x1b[0m\r\n");

    out.clear();
    terminal::EncodePlainRows(frame, 1, 0, 40, terminal::Encoding(ColorDepth::TrueColor),
                              out);  // a narrow terminal
    EXPECT_EQ(out, "\x1b[0;38;2;170;170;170;48;2;0;0;0mA" + std::string(39, ' ') + "\x1b[0m\r\n");
}

// The Linux console: cells by colour number (bright foregrounds through bold, VGA blue as the
// console's 4), fades by its palette alone.
TEST(Presenter, DrawsTheConsoleWithItsSixteenColoursAndFadesThroughItsPalette) {
    Page a(0x07);
    a.Put(1, 1, 'a', 0x1E);  // yellow on blue
    a.Put(1, 2, 'b', 0x41);  // blue on red
    terminal::Pen pen;
    const Frame shown = Resolve(a, ColorDepth::Console16);
    const std::string first = Encode(nullptr, shown, pen, ColorDepth::Console16);
    EXPECT_EQ(Visible(first.substr(0, 106)),
              "\\e[?2026h\\e[0m\\e[2J"
              "\\e]P0000000\\e]P40000aa\\e]P200aa00\\e]P600aaaa\\e]P1aa0000\\e]P5aa00aa"
              "\\e]P3aa5500\\e]P7aaaaaa\\e]P8555555");
    EXPECT_NE(first.find("\x1b]Pfffffff\x1b[1H\x1b[0;1;33;44ma\x1b[22;34;41mb\x1b[22;34;40m "),
              std::string::npos)
        << Visible(first);

    Palette dim = StandardPalette();
    dim[1] = platform::Rgb{0, 0, 21};
    dim[14] = platform::Rgb{30, 30, 10};
    EXPECT_EQ(
        Visible(Encode(&shown, Resolve(a, ColorDepth::Console16, dim), pen, ColorDepth::Console16)),
        "\\e[?2026h\\e]P4000055\\e]Pb797928\\e[?2026l");
}

// Without colours, one rule on each cell's attribute: a background other than black is reverse
// video (under a full block too), a foreground of 9-15 bold, blinking blinks; the DAC is not shown.
TEST(Presenter, ShowsAttributesOnlyWithoutColours) {
    Page a(0x07);
    a.Put(2, 1, 0xDB, 0x07);
    terminal::Pen pen;
    const Frame shown = Resolve(a, ColorDepth::Attributes);
    Encode(nullptr, shown, pen, ColorDepth::Attributes);

    Page b = a;
    b.Put(1, 1, 'a', 0x0B);   // bright cyan: bold
    b.Put(1, 2, 'b', 0x08);   // dark grey: plain
    b.Put(1, 3, 'c', 0x1F);   // white on blue: bold, reverse
    b.Put(1, 4, 'd', 0x70);   // black on grey: reverse
    b.Put(1, 5, 'e', 0x8C);   // blinking light red: bold, blinking
    b.Put(1, 6, ' ', 0x0F);   // a blank in another foreground looks the same
    b.Put(2, 1, 0xDB, 0x17);  // a full block on blue: reverse, so it shows dark
    EXPECT_EQ(
        Visible(Encode(&shown, Resolve(b, ColorDepth::Attributes), pen, ColorDepth::Attributes)),
        "\\e[?2026h\\e[1H\\e[0;1ma\\e[0mb\\e[0;1;7mc\\e[0;7md\\e[0;1;5me"
        "\\e[2H\\e[0;7m\xE2\x96\x88\\e[?2026l");
    Palette dark = StandardPalette();
    for (auto& rgb : dark) rgb = platform::Rgb{0, 0, 0};
    EXPECT_EQ(Encode(&shown, Resolve(a, ColorDepth::Attributes, dark), pen, ColorDepth::Attributes),
              "");
}

// Where the locale is not UTF-8: one 7-bit byte a glyph, box lines from the terminal's
// line-drawing set (the set left at the end of the row) or else from - = | +, the rest the
// nearest ASCII.
TEST(Presenter, DrawsSevenBitGlyphsWithTheTerminalsLineDrawing) {
    Page page(0x07);
    const std::string row =
        "\xC9\xCD\xCD\xBB box \xB3\xC4\xC5 \xB0\xB1\xB2\xDB\xDC\xDF \x82\xE1\x01\xC4";
    for (std::size_t i = 0; i < row.size(); ++i) {
        page.Put(1, static_cast<int>(i) + 1, static_cast<std::uint8_t>(row[i]), 0x07);
    }
    const Frame frame = Resolve(page, ColorDepth::Attributes);
    struct Case {
        const char* name;
        terminal::LineDrawing lines;
        std::string text;
    };
    const Case cases[] = {
        {"VT100", Vt100Lines(), "\x0elqqk\x0f box \x0exqn\x0f .:##_- eBo\x0eq\x0f"},
        {"no line drawing", {}, "+==+ box |-+ .:##_- eBo-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const terminal::Glyphs glyphs(c.lines);
        std::string out;
        terminal::EncodePlainRows(frame, 0, static_cast<int>(row.size()), 80,
                                  terminal::Encoding(ColorDepth::Attributes, glyphs), out);
        EXPECT_EQ(Visible(out), Visible("\x1b[0m" + c.text + "\x1b[0m\r\n"));
    }
    // A frame, too, ends outside the line-drawing set, and a full one enables it first.
    const terminal::Glyphs vt100(Vt100Lines());
    terminal::Pen pen;
    const std::string out =
        Encode(nullptr, frame, pen, terminal::Encoding(ColorDepth::Attributes, vt100));
    EXPECT_EQ(out.find("\x1b[?2026h\x1b[0m\x1b[2J\x1b(B\x1b)0"), 0u) << Visible(out);
    EXPECT_LT(out.rfind('\x0e'), out.rfind('\x0f'));
    // Every glyph is one printable 7-bit byte.
    const terminal::Glyphs ascii(terminal::LineDrawing{});
    for (int b = 0; b < 256; ++b) {
        const std::string_view text = ascii.Text(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(text.size() == 1 && text[0] >= 0x20 && text[0] < 0x7F) << b;
    }
}

// ---- Random frame sequences on libvterm ----

// libvterm as the terminal: what it shows after the encoder's bytes.
class VTerminal {
  public:
    VTerminal() : vt_(vterm_new(terminal::kRows, terminal::kColumns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        static const VTermScreenCallbacks kCallbacks = [] {
            VTermScreenCallbacks c{};
            c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
                if (prop == VTERM_PROP_CURSORVISIBLE) {
                    static_cast<VTerminal*>(user)->cursorVisible_ = value->boolean != 0;
                }
                return 1;
            };
            return c;
        }();
        vterm_screen_set_callbacks(screen_, &kCallbacks, this);
        vterm_screen_reset(screen_, 1);
    }
    ~VTerminal() { vterm_free(vt_); }
    VTerminal(const VTerminal&) = delete;
    VTerminal& operator=(const VTerminal&) = delete;

    // Takes the console's palette sequences (ESC ] P and seven hex digits, which libvterm does
    // not know) out of `bytes` into the console palette, and gives libvterm the rest.
    void Feed(const std::string& bytes) {
        std::string rest;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes.compare(i, 3, "\x1b]P") == 0 && i + 10 <= bytes.size()) {
                const unsigned entry = std::stoul(bytes.substr(i + 3, 1), nullptr, 16);
                consolePalette_[entry] = std::stoul(bytes.substr(i + 4, 6), nullptr, 16);
                i += 9;
            } else {
                rest += bytes[i];
            }
        }
        vterm_input_write(vt_, rest.data(), rest.size());
    }

    // Compares every visible property of every cell and the cursor with `frame`, written with
    // `encoding`; empty if equal.
    std::string Differences(const Frame& frame, const terminal::Encoding& encoding) {
        const ColorDepth depth = encoding.depth;
        const bool attributes = depth == ColorDepth::Attributes;
        std::string report;
        for (int r = 0; r < terminal::kRows && report.size() < 400; ++r) {
            for (int c = 0; c < terminal::kColumns; ++c) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
                const terminal::Cell& want = frame.cells[r * terminal::kColumns + c];
                const char32_t glyph = cell.chars[0] == 0 ? U' ' : cell.chars[0];
                const std::string at =
                    "(" + std::to_string(r + 1) + "," + std::to_string(c + 1) + ")";
                if (glyph != Shown(want.glyph, *encoding.glyphs)) report += at + " glyph ";
                const bool bold = cell.attrs.bold != 0;
                const std::uint32_t fg = attributes ? bold : Key(cell.fg, depth, bold);
                const std::uint32_t bg =
                    attributes ? cell.attrs.reverse : Key(cell.bg, depth, false);
                if (want.glyph != ' ' && (fg != want.fg || (cell.attrs.blink != 0) != want.blink)) {
                    report += at + " fg ";
                }
                if ((want.glyph != 0xDB || attributes) && bg != want.bg) report += at + " bg ";
            }
        }
        if (depth == ColorDepth::Console16) {
            for (unsigned color = 0; color < 16; ++color) {
                if (consolePalette_[ConsoleNumber(color)] != frame.palette[color]) {
                    report += " palette " + std::to_string(color);
                }
            }
        }
        if (cursorVisible_ != frame.cursorVisible) report += " cursor visibility";
        if (frame.cursorVisible) {
            VTermPos pos{};
            vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
            if (pos.row != frame.cursorRow - 1 || pos.col != frame.cursorColumn - 1) {
                report += " cursor position";
            }
        }
        return report;
    }

  private:
    // What the terminal shows for `glyph` written in `glyphs`: its Unicode form, or the 7-bit byte
    // sent, which the line-drawing set (DEC's special graphics) turns into a box line.
    static char32_t Shown(std::uint8_t glyph, const terminal::Glyphs& glyphs) {
        if (&glyphs == &terminal::Glyphs::Unicode()) {
            return glyph == ' ' ? U' ' : cp437::kToUnicode[glyph];
        }
        const char sent = glyphs.Text(glyph)[0];
        if (!glyphs.InLineDrawing(glyph)) return static_cast<char32_t>(sent);
        static constexpr std::string_view kPieces = "jklmnqtuvwx";
        static constexpr char32_t kLines[] = {0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x2500,
                                              0x251C, 0x2524, 0x2534, 0x252C, 0x2502};
        const std::size_t at = kPieces.find(sent);
        return at == std::string_view::npos ? U'?' : kLines[at];
    }

    // The console's colour numbers and the VGA's: bits 0 and 2 swapped.
    static unsigned ConsoleNumber(unsigned color) {
        return (color & 0xA) | (color & 1) << 2 | (color & 4) >> 2;
    }

    static std::uint32_t Key(VTermColor color, ColorDepth depth, bool bold) {
        if (depth == ColorDepth::Console16) {
            if (!VTERM_COLOR_IS_INDEXED(&color) || color.indexed.idx > 7) return 0xFFFFFFFF;
            return ConsoleNumber(color.indexed.idx) + (bold ? 8 : 0);
        }
        if (depth == ColorDepth::Xterm256) {
            return VTERM_COLOR_IS_INDEXED(&color) ? color.indexed.idx : 0xFFFFFFFF;
        }
        if (!VTERM_COLOR_IS_RGB(&color)) return 0xFFFFFFFF;
        return std::uint32_t{color.rgb.red} << 16 | std::uint32_t{color.rgb.green} << 8 |
               color.rgb.blue;
    }

    VTerm* vt_;
    VTermScreen* screen_;
    bool cursorVisible_ = true;
    std::array<std::uint32_t, 16> consolePalette_{};  // by the console's colour number
};

// Random screens and the kinds of change the magazine makes: scattered cells, whole rows moved
// (scrolling), palette fades, blink, the cursor. After every frame the terminal must show it, in
// every colour depth, and with 7-bit glyphs through either kind of line-drawing set.
TEST(Presenter, EverySequenceOfFramesEndsOnTheTerminalAsTheLastFrame) {
    const terminal::Glyphs vt100(Vt100Lines());
    terminal::LineDrawing designated = Vt100Lines();
    designated = {"", "\x1b(0", "\x1b(B", designated.pairs};
    const terminal::Glyphs xterm7bit(designated);
    struct Way {
        const char* name;
        terminal::Encoding encoding;
    };
    const Way ways[] = {
        {"true colour", terminal::Encoding(ColorDepth::TrueColor)},
        {"256 colours", terminal::Encoding(ColorDepth::Xterm256)},
        {"console", terminal::Encoding(ColorDepth::Console16)},
        {"attributes", terminal::Encoding(ColorDepth::Attributes)},
        {"attributes, VT100 line drawing", terminal::Encoding(ColorDepth::Attributes, vt100)},
        {"true colour, 7-bit with ESC ( 0", terminal::Encoding(ColorDepth::TrueColor, xterm7bit)},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const terminal::Encoding& encoding = way.encoding;
        const ColorDepth depth = encoding.depth;
        std::mt19937 random(1996);
        auto pick = [&random](int n) { return static_cast<int>(random() % n); };
        const std::uint8_t glyphs[] = {' ',  'a',  'Z',  0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xC4,
                                       0x00, 0xFF, 0x01, 0x7F, 0xE1, 0x1B, 0x9B, 0x07, 0x0D};
        Page page;
        for (int i = 0; i < 2000; ++i) {
            page.bytes[i * 2] = glyphs[pick(sizeof glyphs)];
            page.bytes[i * 2 + 1] = static_cast<std::uint8_t>(pick(256));
        }
        Palette palette = StandardPalette();
        platform::CursorState cursor = Hidden();
        VTerminal vterm;
        terminal::Pen pen;
        Frame shown = Resolve(page, depth, palette, cursor);
        vterm.Feed(Encode(nullptr, shown, pen, encoding));
        ASSERT_EQ(vterm.Differences(shown, encoding), "");
        for (int step = 0; step < 300; ++step) {
            switch (pick(5)) {
                case 0:
                    for (int n = pick(40); n >= 0; --n) {
                        page.Put(1 + pick(25), 1 + pick(80), glyphs[pick(sizeof glyphs)],
                                 static_cast<std::uint8_t>(pick(256)));
                    }
                    break;
                case 1:
                    page.bytes.erase(page.bytes.begin(), page.bytes.begin() + 160);
                    page.bytes.insert(page.bytes.end(), page.bytes.begin(),
                                      page.bytes.begin() + 160);
                    break;
                case 2:
                    for (auto& rgb : palette) {
                        rgb.r = static_cast<std::uint8_t>(rgb.r * 7 / 8);
                        rgb.g = static_cast<std::uint8_t>(rgb.g * 7 / 8);
                        rgb.b = static_cast<std::uint8_t>(rgb.b * 7 / 8);
                    }
                    if (pick(4) == 0) palette = StandardPalette();
                    break;
                case 3:
                    for (int n = pick(200); n >= 0; --n) page.bytes[pick(2000) * 2 + 1] ^= 0x80;
                    break;
                case 4:
                    cursor = pick(2) == 0 ? Hidden()
                                          : platform::CursorState{1 + pick(80), 1 + pick(25), 6, 7};
                    break;
            }
            const Frame next = Resolve(page, depth, palette, cursor);
            vterm.Feed(Encode(&shown, next, pen, encoding));
            ASSERT_EQ(vterm.Differences(next, encoding), "") << "step " << step;
            shown = next;
        }
    }
}

}  // namespace
