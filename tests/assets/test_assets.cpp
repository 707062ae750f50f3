// The built-in pictures hold what the rest of the magazine relies on: their sizes, no blink bit,
// blank regions where labels and text are written, and the sound setup box drawn exactly. Also
// the converter's refusal of bad picture sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/images.h"
#include "platform/cp437.h"
#include "platform/video.h"
#include "tools/imgconv/picture.h"

namespace {

using Image = std::span<const std::uint8_t>;

// One screen cell as stored: the code page 437 glyph byte, then the attribute byte.
struct Cell {
    std::uint8_t ch;
    std::uint8_t attr;
};

Cell At(Image image, int col, int row) {
    // Columns and rows are 1-based here, so (1,1) is offset 0 and each row starts kRowBytes
    // further on.
    const std::size_t at = static_cast<std::size_t>(row - 1) * platform::kRowBytes +
                           static_cast<std::size_t>(col - 1) * platform::kCellBytes;
    return {image[at], image[at + 1]};
}

// The CP437 bytes of a UTF-8 string (every character must exist in code page 437).
std::vector<std::uint8_t> Cp437(std::string_view utf8) {
    std::vector<std::uint8_t> out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        // FromUnicode returns a negative value for characters outside code page 437; the
        // expectation records the failure and conversion continues.
        const int b = cp437::FromUnicode(cp437::NextUtf8(utf8, pos));
        EXPECT_GE(b, 0) << utf8;
        out.push_back(static_cast<std::uint8_t>(b));
    }
    return out;
}

// The row's cells from `col` on, shown as UTF-8, for readable failures.
std::string TextAt(Image image, int col, int row, std::size_t n) {
    std::string out;
    // Reading stops at the last text column, so text that would run past the row comes back
    // shorter and the comparison fails instead of reading the next row.
    for (std::size_t i = 0; i < n && col + static_cast<int>(i) <= platform::kTextColumns; ++i) {
        cp437::AppendUtf8(out, cp437::kToUnicode[At(image, col + static_cast<int>(i), row).ch]);
    }
    return out;
}

// Checks that `text` stands at (col,row) with every cell in `attr`.
void ExpectText(Image image, int col, int row, std::string_view text, std::uint8_t attr) {
    const auto bytes = Cp437(text);
    // The glyphs are compared as UTF-8 so a failure prints readable text rather than byte values.
    EXPECT_EQ(TextAt(image, col, row, bytes.size()), std::string(text))
        << "at (" << col << "," << row << ")";
    // Every cell the text covers must carry the same attribute.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int c = col + static_cast<int>(i);
        EXPECT_EQ(At(image, c, row).attr, attr) << "attribute at (" << c << "," << row << ")";
    }
}

struct Picture {
    const char* name;
    Image bytes;
    // rows counts full text rows; trailer counts extra zero bytes after them, 6 for IntroPicture
    // and 0 for the others.
    int rows;
    int trailer;
};

const Picture kPictures[] = {
    {"SetupScreen", assets::SetupScreen, 22, 0},
    {"MainMenuScreen", assets::MainMenuScreen, 25, 0},
    {"SubMenuScreen", assets::SubMenuScreen, 25, 0},
    {"ViewerScreen", assets::ViewerScreen, 25, 0},
    {"ClosingScreen", assets::ClosingScreen, 23, 0},
    {"IntroPicture", assets::IntroPicture, 72, 6},
};

TEST(Pictures, WholeRowsNoBlinkAndZeroTrailer) {
    for (const Picture& p : kPictures) {
        SCOPED_TRACE(p.name);
        // The size must equal whole rows plus the trailer exactly; ASSERT skips the cell checks
        // when it does not, so the loops never read past the data.
        ASSERT_EQ(p.bytes.size(),
                  static_cast<std::size_t>(p.rows * platform::kRowBytes + p.trailer));
        for (int row = 1; row <= p.rows; ++row) {
            for (int col = 1; col <= platform::kTextColumns; ++col) {
                // Bit 7 of an attribute is the blink bit, and no picture cell may set it.
                EXPECT_EQ(At(p.bytes, col, row).attr & 0x80, 0)
                    << "blink at (" << col << "," << row << ")";
            }
        }
        // The trailer is the last p.trailer bytes; when the trailer is 0 the loop runs no times.
        for (std::size_t i = p.bytes.size() - p.trailer; i < p.bytes.size(); ++i) {
            EXPECT_EQ(p.bytes[i], 0) << "trailer byte " << i;
        }
    }
}

// Rectangles that the program writes into: every cell a space in one of the given attributes.
struct Region {
    const char* what;
    Image image;
    int col1, row1, col2, row2;
    // Allowed attributes for the blank cells; for example, the label panels accept either 00h or
    // 08h.
    std::initializer_list<std::uint8_t> attrs;
};

TEST(Pictures, RegionsOthersWriteIntoAreBlank) {
    // clang-format off
    const Region regions[] = {
        {"main menu label panel",   assets::MainMenuScreen,  2,  2, 17,  9, {0x00, 0x08}},
        {"submenu label panel",     assets::SubMenuScreen,  47,  5, 79, 13, {0x00, 0x08}},
        {"setup heading, left",     assets::SetupScreen,     5, 13,  5, 13, {0x00, 0x08}},
        {"setup heading, right",    assets::SetupScreen,    29, 13, 29, 13, {0x00, 0x08}},
        {"setup list, left",        assets::SetupScreen,     5, 15,  5, 21, {0x00, 0x08}},
        {"setup list, right",       assets::SetupScreen,    29, 15, 29, 21, {0x00, 0x08}},
        {"viewer text area",        assets::ViewerScreen,    9,  6, 72, 20, {0x1F}},
        {"viewer title field",      assets::ViewerScreen,   12,  2, 60,  2, {0x70}},
        {"viewer author field",     assets::ViewerScreen,   12,  3, 60,  3, {0x70}},
        {"viewer position field",   assets::ViewerScreen,   65, 23, 76, 23, {0x7F}},
    };
    // clang-format on
    for (const Region& r : regions) {
        for (int row = r.row1; row <= r.row2; ++row) {
            for (int col = r.col1; col <= r.col2; ++col) {
                const Cell cell = At(r.image, col, row);
                // The cell's attribute must be one of the region's listed values.
                const bool attrOk =
                    std::find(r.attrs.begin(), r.attrs.end(), cell.attr) != r.attrs.end();
                // Both conditions are checked together, so each failure message reports the
                // character and the attribute.
                EXPECT_TRUE(cell.ch == ' ' && attrOk)
                    << r.what << ": (" << col << "," << row << ") holds char " << int(cell.ch)
                    << " attr " << int(cell.attr);
            }
        }
    }
}

TEST(Pictures, SetupBoxHeadingListAndFrame) {
    const Image s = assets::SetupScreen;
    // Top border, divider and bottom border of the setup box all span columns 4 to 30 in attribute
    // 08h.
    ExpectText(s, 4, 12, "┌─────────────────────────┐", 0x08);
    ExpectText(s, 4, 14, "├─────────────────────────┤", 0x08);
    ExpectText(s, 4, 22, "└─────────────────────────┘", 0x08);
    for (int row = 13; row <= 21; ++row) {
        // Row 14 is the divider line, already checked whole with its ├ and ┤ ends.
        if (row == 14) continue;
        ExpectText(s, 4, row, "│", 0x08);
        ExpectText(s, 30, row, "│", 0x08);
    }
    // The heading text and the digits are bright (0Fh), while the brackets and slash stay dim
    // (08h).
    ExpectText(s, 6, 13, "Select Sound Card", 0x0F);
    ExpectText(s, 24, 13, "[", 0x08);
    ExpectText(s, 25, 13, "1", 0x0F);
    ExpectText(s, 26, 13, "/", 0x08);
    ExpectText(s, 27, 13, "4", 0x0F);
    ExpectText(s, 28, 13, "]", 0x08);
    // Seven device rows padded to 23 cells, filling rows 15 to 21 from column 6, the rows the
    // device dialog moves its highlight over.
    const char* labels[] = {"   Gravis Ultrasound   ", "   SoundBlaster 1.0    ",
                            "   SoundBlaster 2.0    ", "   SoundBlaster Pro    ",
                            "   SoundBlaster 16     ", "   Pro Audio Spectrum  ",
                            "   No Sound            "};
    for (int i = 0; i < 7; ++i) ExpectText(s, 6, 15 + i, labels[i], 0x07);
}

TEST(Pictures, ViewerFrameAndGaugeArrows) {
    const Image v = assets::ViewerScreen;
    EXPECT_EQ(TextAt(v, 8, 5, 1), "┌");
    EXPECT_EQ(TextAt(v, 73, 5, 1), "┐");
    // The bottom border is └, 64 dashes and ┘, 66 cells from column 8 to 73.
    EXPECT_EQ(
        TextAt(v, 8, 21, 66), "└" + [] {
            std::string line;
            for (int i = 0; i < 64; ++i) line += "─";
            return line;
        }() + "┘");
    for (int row = 6; row <= 20; ++row) {
        EXPECT_EQ(TextAt(v, 8, row, 1), "│") << "row " << row;
        EXPECT_EQ(TextAt(v, 73, row, 1), "│") << "row " << row;
    }
    // Both arrow forms are accepted for the gauge, at column 77 on rows 9 and 17.
    const std::string up = TextAt(v, 77, 9, 1);
    const std::string down = TextAt(v, 77, 17, 1);
    EXPECT_TRUE(up == "↑" || up == "▲") << up;
    EXPECT_TRUE(down == "↓" || down == "▼") << down;
}

// A small valid source; the error cases below each break one thing in it.
constexpr std::string_view kTiny =
    "# two rows\n"                                                                           // 1
    "name Tiny\n"                                                                            // 2
    "rows 2\n"                                                                               // 3
    "trailer 3\n"                                                                            // 4
    "legend\n"                                                                               // 5
    "a = white on blue   # text\n"                                                           // 6
    "b = 0x07\n"                                                                             // 7
    "chars\n"                                                                                // 8
    "|█▓░ Hello                                                                       |\n"   // 9
    "|                                                                               ☺|\n"   // 10
    "colours\n"                                                                              // 11
    "|aaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb|\n"   // 12
    "|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbba|\n";  // 13

std::string Replace(std::string_view text, std::string_view from, std::string_view to) {
    // Only the first occurrence is replaced; a missing pattern records a failure and the text
    // comes back unchanged.
    std::string out(text);
    const auto pos = out.find(from);
    EXPECT_NE(pos, std::string::npos) << from;
    if (pos != std::string::npos) out.replace(pos, from.size(), to);
    return out;
}

TEST(Imgconv, ConvertsGridsThroughLegendAndCodePage) {
    imgconv::Picture p;
    std::string error;
    // ASSERT stops here on a parse failure, because every later check indexes into p.bytes.
    ASSERT_TRUE(imgconv::ParsePicture(kTiny, "tiny.pic", p, error)) << error;
    EXPECT_EQ(p.name, "Tiny");
    // Two rows plus the 3 trailer bytes from the "trailer 3" header line.
    ASSERT_EQ(p.bytes.size(), 2u * platform::kRowBytes + 3);
    const Image b = p.bytes;
    // █ maps to DBh and gets key 'a', white on blue, which gives attribute 1Fh.
    EXPECT_EQ(At(b, 1, 1).ch, 0xDB);
    EXPECT_EQ(At(b, 1, 1).attr, 0x1F);
    EXPECT_EQ(At(b, 2, 1).ch, 0xB2);
    // 'H' is the fifth cell, the last one keyed 'a'; 'e' is the first keyed 'b', so it gets 07h.
    EXPECT_EQ(At(b, 5, 1).ch, 'H');
    EXPECT_EQ(At(b, 5, 1).attr, 0x1F);
    EXPECT_EQ(At(b, 6, 1).ch, 'e');
    EXPECT_EQ(At(b, 6, 1).attr, 0x07);
    // ☺ in the last cell of row 2 maps to code page byte 01h and takes the final 'a' key.
    EXPECT_EQ(At(b, 80, 2).ch, 0x01);
    EXPECT_EQ(At(b, 80, 2).attr, 0x1F);
    // These indices fall in the zero trailer after the two rows.
    EXPECT_EQ(p.bytes[320], 0);
    EXPECT_EQ(p.bytes[322], 0);
}

TEST(Imgconv, RejectsBadSourcesWithFileAndLine) {
    struct Case {
        const char* what;
        std::string source;
        const char* error;
    };
    // A grid row of 81 'b' cells between the bars, one cell too wide.
    const std::string longRow(std::string("|") + std::string(81, 'b') + "|");
    // clang-format off
    const Case cases[] = {
        {"narrow row",     Replace(kTiny, "Hello ", "Hello"),       "tiny.pic:9: row is 79 cells wide, expected 80"},
        {"wide row",       Replace(kTiny, "|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbba|", longRow),
                                                                     "tiny.pic:13: row is 81 cells wide, expected 80"},
        {"unknown key",    Replace(kTiny, "aaaaab", "aaaaax"),      "tiny.pic:12: column 6: colour key U+0078 'x' is not in the legend"},
        {"not CP437",      Replace(kTiny, "Hello", "Hell€"),        "tiny.pic:9: column 9: character U+20AC is not in code page 437"},
        {"bad UTF-8",      Replace(kTiny, "Hello", "Hell\xff"),     "tiny.pic:9: column 9: character U+FFFD (or malformed UTF-8) is not in code page 437"},
        {"no closing bar", Replace(kTiny, "☺|", "☺"),               "tiny.pic:10: grid row must start and end with '|'"},
        {"too few rows",   Replace(kTiny, "rows 2", "rows 3"),      "tiny.pic:8: 2 character rows, expected 3"},
        {"too many rows",  Replace(kTiny, "rows 2", "rows 1"),      "tiny.pic:10: more than 1 character rows"},
        {"blink bit",      Replace(kTiny, "0x07", "0x87"),          "tiny.pic:7: attribute 0x87 sets bit 7 (blink)"},
        {"bright bg",      Replace(kTiny, "on blue", "on yellow"),  "tiny.pic:6: background 'yellow' is a bright colour (0-7 only)"},
        {"colour name",    Replace(kTiny, "white", "whyte"),        "tiny.pic:6: unknown colour name 'whyte'"},
        {"key twice",      Replace(kTiny, "b = 0x07", "a = 0x07"),  "tiny.pic:7: legend key U+0061 'a' is defined twice"},
        {"no name",        Replace(kTiny, "name Tiny\n", ""),       "tiny.pic:1: missing 'name' line"},
        {"no colours",     std::string(kTiny.substr(0, kTiny.find("colours"))), "tiny.pic:10: missing 'colours' section"},
        {"stray text",     Replace(kTiny, "colours\n", "colours\nhello\n"), "tiny.pic:12: expected a grid row between '|' and '|'"},
        {"unknown header", Replace(kTiny, "rows 2", "rows 2\nwidth 80"), "tiny.pic:4: unknown header line 'width 80'"},
    };
    // clang-format on
    for (const Case& c : cases) {
        imgconv::Picture p;
        std::string error;
        // Each source breaks one rule and must be rejected, with the file name and source line
        // given in the error.
        EXPECT_FALSE(imgconv::ParsePicture(c.source, "tiny.pic", p, error)) << c.what;
        // Only a prefix is compared, so the converter may add text after the expected message.
        EXPECT_EQ(error.substr(0, std::string_view(c.error).size()), c.error) << c.what;
    }
}

}  // namespace
