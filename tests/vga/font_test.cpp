// The renderer's font is the IBM VGA's ROM font: a few glyphs whose VGA shapes are well known,
// all 256 against FreeType's own rendering of the font file, and fontconv's refusals of fonts
// that would not draw the VGA's screen.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frontends/vga/vga.h"
#include "platform/cp437.h"

namespace {

namespace fs = std::filesystem;

// A glyph as 16 rows of '#' (ink) and '.'.
std::vector<std::string> Picture(const std::array<std::uint8_t, 16>& glyph) {
    std::vector<std::string> rows;
    for (std::uint8_t bits : glyph) {
        std::string row;
        for (int x = 7; x >= 0; --x) row += ((bits >> x) & 1) != 0 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(Font, WellKnownGlyphsHaveTheirVgaShapes) {
    // The glyphs side by side, one row of the cell per line: the VGA's two-pixel stems and its
    // letters' baseline on row 11, the broken bar of the IBM set, the box corner's lines on
    // column 3-4 and row 7 running to the cell's edges, the half blocks splitting the cell 7:9.
    const std::uint8_t chars[] = {'a', 'g', '|', 0xDA, 0xDF, 0xDC};
    // clang-format off
    const char* const rows[16] = {
        // a      g        |        0xDA     0xDF     0xDC
        "........ ........ ........ ........ ######## ........",
        "........ ........ ........ ........ ######## ........",
        "........ ........ ...##... ........ ######## ........",
        "........ ........ ...##... ........ ######## ........",
        "........ ........ ...##... ........ ######## ........",
        ".####... .###.##. ...##... ........ ######## ........",
        "....##.. ##..##.. ........ ........ ######## ........",
        ".#####.. ##..##.. ...##... ...##### ........ ########",
        "##..##.. ##..##.. ...##... ...##... ........ ########",
        "##..##.. ##..##.. ...##... ...##... ........ ########",
        "##..##.. ##..##.. ...##... ...##... ........ ########",
        ".###.##. .#####.. ...##... ...##... ........ ########",
        "........ ....##.. ........ ...##... ........ ########",
        "........ ##..##.. ........ ...##... ........ ########",
        "........ .####... ........ ...##... ........ ########",
        "........ ........ ........ ...##... ........ ########",
    };
    // clang-format on
    for (std::size_t i = 0; i < std::size(chars); ++i) {
        std::vector<std::string> want;
        for (const char* row : rows) want.push_back(std::string(row).substr(i * 9, 8));
        EXPECT_EQ(Picture(vga::Glyph(chars[i])), want) << "glyph 0x" << std::hex << int{chars[i]};
    }
}

// FreeType's monochrome rendering of the font file's glyph for `code` at 16 pixels, straight
// into an 8x16 cell whose bottom is the font's descender below the baseline.
std::array<std::uint8_t, 16> FreeTypeCell(FT_Library library, FT_Face face, char32_t code) {
    std::array<std::uint8_t, 16> cell{};
    const FT_UInt index = FT_Get_Char_Index(face, code);
    EXPECT_NE(index, 0u) << "U+" << std::hex << static_cast<unsigned>(code);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0) return cell;
    std::array<unsigned char, 16> buffer{};  // one byte a row: 8 pixels
    FT_Bitmap bitmap{};
    bitmap.rows = 16;
    bitmap.width = 8;
    bitmap.pitch = 1;
    bitmap.buffer = buffer.data();
    bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
    bitmap.num_grays = 2;
    FT_Outline_Translate(&face->glyph->outline, 0, -face->size->metrics.descender);
    EXPECT_EQ(FT_Outline_Get_Bitmap(library, &face->glyph->outline, &bitmap), 0);
    for (int row = 0; row < 16; ++row) cell[row] = buffer[row];
    return cell;
}

TEST(Font, EveryGlyphIsFreeTypesMonochromeRenderingOfTheFontFileAtSixteenPixels) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, ZUK_VGA_FONT, 0, &face), 0) << ZUK_VGA_FONT;
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 16), 0);
    ASSERT_EQ(face->size->metrics.ascender - face->size->metrics.descender, 16 * 64);
    for (int ch = 0; ch < 256; ++ch) {
        const std::array<std::uint8_t, 16> want =
            ch == 0x00 || ch == 0xFF ? std::array<std::uint8_t, 16>{}
                                     : FreeTypeCell(library, face, cp437::kToUnicode[ch]);
        EXPECT_EQ(Picture(vga::Glyph(static_cast<std::uint8_t>(ch))), Picture(want))
            << "glyph 0x" << std::hex << ch;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// fontconv, as the build runs it, refuses what would not draw the VGA's screen: it says why,
// fails, and writes nothing.
TEST(Fontconv, RefusesAFontThatWouldNotDrawTheScreen) {
    const fs::path fonts = fs::path(ZUK_VGA_FONT).parent_path();
    struct Case {
        fs::path font;
        const char* says;
    };
    const Case cases[] = {
        {"/nonexistent/font.ttf", "cannot be read"},
        {fs::path(ZUK_SOURCE_DIR) / "README.md", "is not a font FreeType can render"},
        // The 9-pixel VGA font draws its line graphics' 9th column in the glyph.
        {fonts / "Px_IBM_VGA9.ttf", "CP437 byte 0xc0 (U+2514) draws outside the 8x16 cell"},
        // The EGA's 8x14 font: its full block is 14 rows high.
        {fonts / "Px_IBM_EGA8.ttf", "block element 0xDB (full block) does not fill the cell"},
    };
    char name[] = "/tmp/zukfontconv.XXXXXX";
    const fs::path work = ::mkdtemp(name);
    for (const Case& c : cases) {
        const fs::path out = work / "font.cpp";
        const std::string command = "'" FONTCONV_PATH "' '" + c.font.string() + "' '" +
                                    out.string() + "' 2>'" + (work / "said").string() + "'";
        const int status = std::system(command.c_str());
        std::string said;
        if (std::FILE* f = std::fopen((work / "said").c_str(), "r")) {
            for (int ch; (ch = std::fgetc(f)) != EOF;) said += static_cast<char>(ch);
            std::fclose(f);
        }
        SCOPED_TRACE(c.font);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(out));
    }
    fs::remove_all(work);
}

}  // namespace
