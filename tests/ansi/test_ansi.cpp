// The ANSI console driver: tables of byte strings and the text page and cursor they leave.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/ansi_driver.h"
#include "platform/cp437.h"

namespace {

using std::string_literals::operator""s;

// 80 columns by 25 rows at two bytes a cell makes the 4000-byte page.
constexpr int kColumns = 80;
constexpr int kRows = 25;

// A powered-on console: a blank page in 07h, the driver's state, the shared cursor.
struct Console {
    // Each cell is a glyph byte followed by its attribute byte.
    std::vector<std::uint8_t> page;  // exactly 4000 bytes, so a stray write is caught by ASan
    platform::ansi::Driver driver;
    platform::ansi::Cursor cursor;
    Console() {
        // Blank page: a space glyph in attribute 07h in every cell.
        for (int i = 0; i < kRows * kColumns; ++i) {
            page.push_back(' ');
            page.push_back(0x07);
        }
    }
    void Write(const std::string& bytes) {
        // The driver and cursor persist between calls, so a sequence may be split across several
        // Write calls.
        platform::ansi::FeedBytes(driver, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                  bytes.size(), page.data(), cursor);
    }
    // Cell offset is (row*80+column)*2; for row 1, column 2 that is 164, with the attribute at
    // 165.
    std::uint8_t Glyph(int row, int column) const { return page[(row * kColumns + column) * 2]; }
    std::uint8_t Attr(int row, int column) const { return page[(row * kColumns + column) * 2 + 1]; }
    // Row `row` as UTF-8, trailing spaces removed.
    std::string Row(int row) const {
        std::string bytes;
        for (int column = 0; column < kColumns; ++column)
            bytes += static_cast<char>(Glyph(row, column));
        // On an all-space row find_last_not_of returns npos, and npos+1 wraps to 0, so the whole
        // row is erased and the row reads as "".
        bytes.erase(bytes.find_last_not_of(' ') + 1);
        // The page holds code page 437 bytes, while the expected rows are written as UTF-8.
        return cp437::ToUtf8(bytes);
    }
};

// Everything the driver leaves behind, to compare two ways of feeding the same bytes.
std::string StateDump(const Console& c) {
    // The page bytes come first, then the cursor and driver fields as comma-separated numbers,
    // then the raw parameter buffer, so two dumps are equal only if every piece of state matches.
    std::string dump(c.page.begin(), c.page.end());
    const auto& d = c.driver;
    for (int v : {c.cursor.column, c.cursor.row, int{d.attr}, int{d.wrap}, int{d.state},
                  int{d.paramIndex}, int{d.quote}, d.saved.column, d.saved.row, int{d.carpos}}) {
        dump += std::to_string(v) + ",";
    }
    dump.append(reinterpret_cast<const char*>(d.params), sizeof d.params);
    return dump;
}

std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        // ESC is spelled out, other control and high bytes become \xNN, and the result is cut to
        // 120 characters so long inputs stay readable in the trace.
        if (b == 0x1B) {
            out += "ESC";
        } else if (b < 0x20 || b >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out.size() > 120 ? out.substr(0, 120) + "..." : out;
}

struct RowText {
    int row;
    std::string text;  // UTF-8, trailing blanks omitted
};
struct CellCheck {
    int row, column;
    // -1 in glyph or attr skips that part of the check.
    int glyph;  // -1: any
    int attr;   // -1: any
};
struct Case {
    const char* name;
    std::string input;
    std::vector<RowText> rows;  // rows not listed must be blank
    // Zero-based cursor position after the input; row 25 is allowed, as the CUD-below-the-bottom
    // cases show.
    int column, row;            // the cursor afterwards
    std::vector<CellCheck> cells = {};
};

std::string Repeat(char c, int n) {
    return std::string(static_cast<std::size_t>(n), c);
}

// kCsi is ESC followed by '[', the opener of every control sequence in the table.
const std::string kEsc = "\x1b";
const std::string kCsi = "\x1b[";

// clang-format off
const std::vector<Case> kCases = {
    // Control bytes and glyphs.
    {"plain text", "Hello", {{0, "Hello"}}, 5, 0},
    {"CR returns to column 0", "Hello\rJ", {{0, "Jello"}}, 1, 0},
    {"LF keeps the column", "AB\nC", {{0, "AB"}, {1, "  C"}}, 3, 1},
    {"CR LF", "AB\r\nC", {{0, "AB"}, {1, "C"}}, 1, 1},
    {"BEL draws nothing", "A\aB", {{0, "AB"}}, 2, 0},
    {"BS is non-destructive", "ABC\b\bX", {{0, "AXC"}}, 2, 0},
    {"BS at column 0 stays", "\bA", {{0, "A"}}, 1, 0},
    {"other control bytes are glyphs", "\x01\x02\x0b\x0c\x0e\x1f\x7f", {{0, "☺☻♂♀♫▼⌂"}}, 7, 0},
    {"NUL is a glyph", "A\0B"s, {{0, "A"s + '\0' + "B"}}, 3, 0, {{0, 1, 0x00, 0x07}}},
    {"high bytes are glyphs", "\xb0\xb1\xb2\xdb\xc9\xcd\xbb", {{0, "░▒▓█╔═╗"}}, 7, 0},
    {"Ctrl-Z is dropped", "A\x1a" "B", {{0, "AB"}}, 2, 0},
    {"Ctrl-Z inside a sequence is dropped", kCsi + "3\x1a" "1mA",
     {{0, "A"}}, 1, 0, {{0, 0, 'A', 0x04}}},

    // TAB: spaces up to the next multiple of 8 of DOS's column count.
    {"TAB from column 0", "\tX", {{0, "        X"}}, 9, 0},
    {"TAB from column 3", "abc\tX", {{0, "abc     X"}}, 9, 0},
    {"TAB on a tab stop gives 8", "abcdefgh\tX", {{0, "abcdefgh        X"}}, 17, 0},
    {"TAB counts escape bytes", kCsi + "31mA\tB", {{0, "A   B"}}, 5, 0},
    {"TAB after a cursor move", kCsi + "10C\tX", {{0, Repeat(' ', 14) + "X"}}, 15, 0},
    {"TAB after CR", "abc\r\tX", {{0, "        X"}}, 9, 0},
    {"TAB after LF counts on", kCsi + "5Cab\n\tX",
     {{0, "     ab"}, {1, Repeat(' ', 10) + "X"}}, 11, 1},
    {"TAB after BS", "abc\b\tX", {{0, "ab      X"}}, 9, 0},
    {"BS at count 0 wraps the byte", "\b\tX", {{0, " X"}}, 2, 0},
    {"DEL does not count", "\x7f\tX", {{0, "⌂        X"}}, 10, 0},
    {"TAB inside a sequence ends it", kCsi + "\t31mA", {{0, Repeat(' ', 7) + "31mA"}}, 11, 0},

    // The parser.
    {"ESC x shows x", kEsc + "xA", {{0, "xA"}}, 2, 0},
    {"ESC ESC [ starts a sequence", kEsc + kCsi + "5CX", {{0, "     X"}}, 6, 0},
    {"unknown final byte is drawn", kCsi + "2XA", {{0, "XA"}}, 2, 0},
    {"unknown final byte after parameters", kCsi + "5;5ZA", {{0, "ZA"}}, 2, 0},
    {"ESC inside a sequence is drawn", kCsi + "1" + kCsi + "2CX", {{0, "←[2CX"}}, 5, 0},
    {"CR inside a sequence is executed", "AB" + kCsi + "1;3\rC", {{0, "CB"}}, 1, 0},
    {"LF inside a sequence is executed", "A" + kCsi + "5\nB", {{0, "A"}, {1, " B"}}, 2, 1},
    {"= is ignored", kCsi + "=5CX", {{0, "     X"}}, 6, 0},
    {"? is ignored anywhere", kCsi + "2?;?3=HX", {{1, "  X"}}, 3, 1},
    {"quoted string consumed", kCsi + "0;59;\"dir\";13pX", {{0, "X"}}, 1, 0},
    {"quoted string holds ESC and letters", kCsi + "'a" + kCsi + ";b'pY", {{0, "Y"}}, 1, 0},
    {"quote of the other kind inside", kCsi + "\"it's\"pZ", {{0, "Z"}}, 1, 0},
    {"many parameters reuse the last slot", kCsi + Repeat(';', 40) + "5CX", {{0, " X"}}, 2, 0},

    // Cursor moves.
    {"CUU n", kCsi + "10;10H" + kCsi + "3AX", {{6, Repeat(' ', 9) + "X"}}, 10, 6},
    {"CUU missing means 1", kCsi + "5;1H" + kCsi + "AX", {{3, "X"}}, 1, 3},
    {"CUU 0 means 1", kCsi + "5;1H" + kCsi + "0AX", {{3, "X"}}, 1, 3},
    {"CUU stops at row 1", kCsi + "3;1H" + kCsi + "9AX", {{0, "X"}}, 1, 0},
    {"CUD n", kCsi + "3BX", {{3, "X"}}, 1, 3},
    {"CUF missing means 1", kCsi + "CX", {{0, " X"}}, 2, 0},
    {"CUF 0 means 1", kCsi + "0CX", {{0, " X"}}, 2, 0},
    {"CUF counts mod 256", kCsi + "300CX", {{0, Repeat(' ', 44) + "X"}}, 45, 0},
    {"CUF 256 is 0, which means 1", kCsi + "256CX", {{0, " X"}}, 2, 0},
    {"CUF stops at column 80", kCsi + "200CX", {{0, Repeat(' ', 79) + "X"}}, 0, 1},
    {"CUF never wraps", kCsi + "80C" + kCsi + "5C", {}, 79, 0},
    {"CUB n", "ABCDE" + kCsi + "2DX", {{0, "ABCXE"}}, 4, 0},
    {"CUB stops at column 1", "AB" + kCsi + "9DX", {{0, "XB"}}, 1, 0},
    {"CUB never wraps back", "\n" + kCsi + "D", {}, 0, 1},
    {"CUP home", "ABC" + kCsi + "HX", {{0, "XBC"}}, 1, 0},
    {"CUP row only", kCsi + "5HX", {{4, "X"}}, 1, 4},
    {"CUP column only", kCsi + ";5HX", {{0, "    X"}}, 5, 0},
    {"HVP", kCsi + "5;10fX", {{4, Repeat(' ', 9) + "X"}}, 10, 4},
    {"CUP 0;0 is home", "AB" + kCsi + "0;0HX", {{0, "XB"}}, 1, 0},
    {"CUP row above 25 is ignored", kCsi + "3;3H" + kCsi + "26;1HX", {{2, "  X"}}, 3, 2},
    {"CUP column above 80 is 80", kCsi + "2;200HX", {{1, Repeat(' ', 79) + "X"}}, 0, 2},
    {"CUP row mod 256", kCsi + "281;2HX", {{24, " X"}}, 2, 24},
    {"CUP clears the second parameter", kCsi + "5;5H" + kCsi + "3HX", {{2, "X"}}, 1, 2},

    // Erasing.
    {"ED clears in the current attribute and homes", kCsi + "44mABC" + kCsi + "5;5H" + kCsi + "2JX",
     {{0, "X"}}, 1, 0, {{0, 0, 'X', 0x17}, {0, 1, ' ', 0x17}, {24, 79, ' ', 0x17}}},
    {"ED ignores its parameter", "ABC" + kCsi + "5;5H" + kCsi + "1J" + kCsi + "J" + kCsi + "0JX",
     {{0, "X"}}, 1, 0},
    {"EL clears to the end of the row", "ABCDEF" + kCsi + "3D" + kCsi + "41m" + kCsi + "K",
     {{0, "ABC"}}, 3, 0,
     {{0, 2, 'C', 0x07}, {0, 3, ' ', 0x47}, {0, 79, ' ', 0x47}, {1, 0, ' ', 0x07}}},
    {"EL ignores its parameter", "ABCDEF" + kCsi + "3D" + kCsi + "1K" + kCsi + "2K",
     {{0, "ABC"}}, 3, 0},

    // Save and restore, and the commands that change nothing.
    {"save and restore", kCsi + "5;5H" + kCsi + "s" + kCsi + "HA" + kCsi + "uB",
     {{0, "A"}, {4, "    B"}}, 5, 4},
    {"restore without a save goes home", kCsi + "5;5H" + kCsi + "uX", {{0, "X"}}, 1, 0},
    {"status report has no effect", "A" + kCsi + "6nB", {{0, "AB"}}, 2, 0},
    {"key reassignment, q and R have no effect",
     kCsi + "0;68;\"dir\";13pA" + kCsi + "1qB" + kCsi + "0qC" + kCsi + "5;5RD",
     {{0, "ABCD"}}, 4, 0},

    // Modes.
    {"mode 3 clears in 07h and homes", kCsi + "44mABC" + kCsi + "=3hX",
     {{0, "X"}}, 1, 0, {{0, 0, 'X', 0x17}, {0, 1, ' ', 0x07}, {24, 79, ' ', 0x07}}},
    {"mode 2 reset also clears", "ABC" + kCsi + "=2lX", {{0, "X"}}, 1, 0},
    {"other video modes are ignored", "AB" + kCsi + "=1h" + kCsi + "=13lC", {{0, "ABC"}}, 3, 0},
    {"?25h is not a mode", "A" + kCsi + "?25hB" + kCsi + "?25lC", {{0, "ABC"}}, 3, 0},
    {"wrap off overwrites column 80", kCsi + "=7l" + Repeat('.', 78) + "ABCDE",
     {{0, Repeat('.', 78) + "AE"}}, 79, 0},
    {"wrap off without =", kCsi + "7l" + Repeat('.', 81), {{0, Repeat('.', 80)}}, 79, 0},
    {"wrap on again", kCsi + "=7l" + kCsi + "=7h" + Repeat('.', 81),
     {{0, Repeat('.', 80)}, {1, "."}}, 1, 1},

    // Wrap and scroll.
    {"80 glyphs wrap at once", Repeat('a', 80), {{0, Repeat('a', 80)}}, 0, 1},
    {"80 glyphs and CR LF leave an empty line", Repeat('a', 80) + "\r\nB",
     {{0, Repeat('a', 80)}, {2, "B"}}, 1, 2},
    {"the bottom-right cell scrolls", "A" + kCsi + "25;80HX", {{23, Repeat(' ', 79) + "X"}}, 0, 24},
    {"LF at the bottom scrolls", "A\r\nB" + kCsi + "25;1H\nX", {{0, "B"}, {24, "X"}}, 1, 24},
    {"scroll fills in the current attribute", kCsi + "25;1HA" + kCsi + "44m\n",
     {{23, "A"}}, 1, 24,
     {{23, 0, 'A', 0x07}, {23, 1, ' ', 0x07}, {24, 0, ' ', 0x17}, {24, 79, ' ', 0x17}}},

    // Cursor-down below the bottom row.
    {"CUD at the bottom goes one row below", kCsi + "25;1HA" + kCsi + "B", {{24, "A"}}, 1, 25},
    {"a glyph below the bottom scrolls it into view", kCsi + "25;1HA" + kCsi + "BX",
     {{23, "A"}, {24, " X"}}, 2, 24},
    {"LF below the bottom scrolls once", kCsi + "25;1HA" + kCsi + "B\nX",
     {{23, "A"}, {24, " X"}}, 2, 24},
    {"CR below the bottom", kCsi + "25;1HA" + kCsi + "B\rX", {{23, "A"}, {24, "X"}}, 1, 24},
    {"EL below the bottom clears nothing", kCsi + "25;1HA" + kCsi + "B" + kCsi + "D" + kCsi + "K",
     {{24, "A"}}, 0, 25},
    {"CUU from below the bottom", kCsi + "25;1HA" + kCsi + "B" + kCsi + "AX", {{24, "AX"}}, 2, 24},
    {"CUD stops one row below the page", kCsi + "99BX", {{24, "X"}}, 1, 24},
    {"wrap from below the bottom", kCsi + "25;80H" + kCsi + "BX",
     {{23, Repeat(' ', 79) + "X"}}, 0, 24},
    {"restore below the bottom",
     kCsi + "25;1H" + kCsi + "B" + kCsi + "s" + kCsi + "H" + kCsi + "uX",
     {{24, "X"}}, 1, 24},
};
// clang-format on

// Feeds `input` three ways (whole, byte by byte through Feed, split in two at every position)
// and requires the same state from each.
Console FeedAllWays(const std::string& input, const char* name) {
    // The single whole-buffer write is the reference that every other feeding method must match.
    Console whole;
    whole.Write(input);
    const std::string expected = StateDump(whole);

    Console single;
    // Feed takes one byte at a time, bypassing FeedBytes, to check that both entry points agree.
    for (unsigned char b : input) {
        platform::ansi::Feed(single.driver, b, single.page.data(), single.cursor);
    }
    EXPECT_EQ(StateDump(single), expected) << name << ": byte by byte differs";
    // Splits run from 1 to size-1, because a split at 0 or at size is the whole write again.
    for (std::size_t split = 1; split < input.size(); ++split) {
        Console two;
        two.Write(input.substr(0, split));
        two.Write(input.substr(split));
        EXPECT_EQ(StateDump(two), expected) << name << ": split at " << split << " differs";
    }
    // Only the whole-buffer console is returned; the other feeds are checked against it here and
    // then discarded.
    return whole;
}

TEST(AnsiDriver, Table) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + "  input: " + Printable(c.input));
        const Console console = FeedAllWays(c.input, c.name);
        // All 25 rows start as "", and listed rows overwrite theirs, so any row left out must come
        // out blank.
        std::vector<std::string> expected(kRows);
        // A row index listed twice keeps the last text.
        for (const RowText& r : c.rows) expected[r.row] = r.text;
        for (int row = 0; row < kRows; ++row) {
            EXPECT_EQ(console.Row(row), expected[row]) << "row " << row;
        }
        EXPECT_EQ(console.cursor.column, c.column) << "cursor column";
        EXPECT_EQ(console.cursor.row, c.row) << "cursor row";
        for (const CellCheck& cell : c.cells) {
            // Cell checks add what Row cannot show: attributes, and glyphs such as NUL that are
            // hard to write as text.
            if (cell.glyph >= 0) {
                EXPECT_EQ(console.Glyph(cell.row, cell.column), cell.glyph)
                    << "glyph at row " << cell.row << " column " << cell.column;
            }
            if (cell.attr >= 0) {
                EXPECT_EQ(console.Attr(cell.row, cell.column), cell.attr)
                    << "attribute at row " << cell.row << " column " << cell.column;
            }
        }
    }
}

// SGR: each parameter ANDs and ORs the attribute byte.
TEST(AnsiDriver, SelectGraphicRendition) {
    struct SgrCase {
        std::string params;
        std::uint8_t before, after;
    };
    // clang-format off
    const std::vector<SgrCase> cases = {
        {"",          0x4F, 0x07},  // empty = one parameter 0 = reset
        {"0",         0x4F, 0x07},
        {"1",         0x07, 0x0F},
        {"1;1",       0x07, 0x0F},  // bold is idempotent
        {"4",         0x07, 0x01},  // underline: blue foreground
        {"1;4",       0x47, 0x49},  // intensity and background kept
        {"5",         0x07, 0x87},
        {"7",         0x07, 0x70},  // reverse: black on grey, not a swap
        {"7",         0x1E, 0x78},  // ... intensity kept
        {"5;7",       0x07, 0xF0},
        {"7;31",      0x07, 0x74},
        {"8",         0x07, 0x00},
        {"8",         0x9E, 0x88},  // concealed keeps intensity and blink
        {"30",        0x0F, 0x08},
        {"31",        0x07, 0x04},
        {"32",        0x07, 0x02},
        {"33",        0x07, 0x06},
        {"34",        0x07, 0x01},
        {"35",        0x07, 0x05},
        {"36",        0x07, 0x03},
        {"37",        0x00, 0x07},
        {"40",        0x97, 0x87},  // blink kept
        {"41",        0x07, 0x47},
        {"42",        0x07, 0x27},
        {"43",        0x07, 0x67},
        {"44",        0x07, 0x17},
        {"45",        0x07, 0x57},
        {"46",        0x07, 0x37},
        {"47",        0x07, 0x77},
        {"1;31",      0x07, 0x0C},
        {"31;1",      0x07, 0x0C},  // order does not matter for bold
        {"5;44",      0x07, 0x97},
        {"44;5",      0x07, 0x97},
        {"2;22;25;27;39;49", 0x8F, 0x8F},  // nothing switches bold or blink off
        {"38;5;200",  0x07, 0x87},  // 38 and 200 ignored, 5 blinks
        {"286",       0x07, 0x00},  // 286 mod 256 = 30
        {";1",        0x4F, 0x0F},  // reset, then bold
        {"1;",        0x07, 0x07},  // bold, then reset
        {"0;1;33;44", 0x70, 0x1E},
        {"=1",        0x07, 0x0F},
    };
    // clang-format on
    for (const SgrCase& c : cases) {
        // A fresh console for each case, with the attribute set directly so each case starts from
        // its own before value.
        Console console;
        console.driver.attr = c.before;
        // The 'A' after 'm' puts a glyph on the page, so the check below sees that the new
        // attribute is used for drawing and not only stored.
        console.Write(kCsi + c.params + "mA");
        EXPECT_EQ(console.driver.attr, c.after) << "ESC[" << c.params << "m from " << int{c.before};
        EXPECT_EQ(console.Attr(0, 0), c.after) << "glyph after ESC[" << c.params << "m";
    }
}

// The driver's state lives across writes: the attribute and a sequence split between them.
TEST(AnsiDriver, StateSurvivesWrites) {
    Console console;
    // The sequence is split after "1;3"; the next write's "3" completes parameter 33, so 1 sets
    // intensity (07h to 0Fh) and 33 sets foreground 6, giving 0Eh.
    console.Write(kCsi + "1;3");
    // The cursor is saved at column 1, row 0, just after the 'A'.
    console.Write("3mA" + kCsi + "s");
    // After CR LF the 'B' is drawn at row 1, and the restore sends the cursor back to column 1,
    // row 0, where 'C' follows 'A'.
    console.Write("\r\nB" + kCsi + "u");
    console.Write("C");
    EXPECT_EQ(console.Row(0), "AC");
    EXPECT_EQ(console.Row(1), "B");
    EXPECT_EQ(console.Attr(0, 0), 0x0E);
    // Both rows carry 0Eh, so the attribute outlives the writes in between.
    EXPECT_EQ(console.Attr(1, 0), 0x0E);
}

// A cursor the console or the BIOS left outside the page is brought back before drawing.
TEST(AnsiDriver, CursorFromOutsideIsClamped) {
    struct Start {
        int column, row;
        int drawnColumn, drawnRow;
    };
    // Each start is clamped to the page before drawing: (-3,-1) to (0,0), column 200 to 79, and
    // row 99 to 24.
    for (const Start s : {Start{-3, -1, 0, 0}, Start{200, 3, 79, 3}, Start{5, 99, 5, 24}}) {
        Console console;
        console.cursor = {s.column, s.row};
        console.Write("X");
        EXPECT_EQ(console.Glyph(s.drawnRow, s.drawnColumn), 'X')
            << "from column " << s.column << " row " << s.row;
    }
}

// Random bytes, heavy on the ones that steer the parser: the cursor stays on the page, no write
// leaves it (the page is exactly 4000 bytes for the sanitizer build), and feeding in chunks
// gives the same state as feeding one byte at a time.
TEST(AnsiDriver, RandomBytesStayOnThePage) {
    // A fixed seed makes every run use the same 200 inputs, so a failure can be reproduced.
    std::mt19937 rng(1995);
    // The steering bytes are ESC, the parameter characters, the final letters the driver handles,
    // and the control bytes it treats specially.
    const std::string steering = "\x1b[;0123456789=?\"'ABCDHJKfhlmnpqRsu\r\n\b\t\x07\x1a";
    for (int round = 0; round < 200; ++round) {
        std::string input;
        // Inputs run from 1 to 3000 bytes, long enough to force wraps and scrolls.
        const int length = 1 + static_cast<int>(rng() % 3000);
        for (int i = 0; i < length; ++i) {
            // About one byte in three is fully random; the rest are drawn from the steering set.
            input += rng() % 3 == 0 ? static_cast<char>(rng()) : steering[rng() % steering.size()];
        }
        Console chunks;
        Console single;
        for (std::size_t i = 0; i < input.size();) {
            // Chunks are 1 to 64 bytes, capped by what remains, so sequences get cut at arbitrary
            // points.
            const std::size_t n = std::min<std::size_t>(1 + rng() % 64, input.size() - i);
            chunks.Write(input.substr(i, n));
            i += n;
            ASSERT_GE(chunks.cursor.column, 0);
            ASSERT_LT(chunks.cursor.column, kColumns);
            ASSERT_GE(chunks.cursor.row, 0);
            // Row kRows is allowed, because cursor-down can leave the cursor one row below the
            // page.
            ASSERT_LE(chunks.cursor.row, kRows);
        }
        for (unsigned char b : input) {
            platform::ansi::Feed(single.driver, b, single.page.data(), single.cursor);
        }
        // ASSERT stops the test at the first differing round rather than flooding the log.
        ASSERT_EQ(StateDump(chunks), StateDump(single)) << "round " << round;
    }
}

}  // namespace
