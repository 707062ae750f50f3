// fontconv: builds the VGA renderer's 8x16 CP437 font from the IBM VGA 8x16 ROM font as a
// TrueType file (Px_IBM_VGA8.ttf of the Debian package `fonts-pc`), rasterised by FreeType. The
// build runs it; it refuses a font that lacks a glyph, draws outside the 8x16 cell, or whose block
// elements do not fill their cell.
//
//   fontconv FONT.ttf OUT.cpp
//
// Each CP437 byte takes the glyph of the code point cp437::kToUnicode gives it, rendered
// monochrome at 16 pixels and placed on the font's own baseline (the cell's top is the font's
// ascender above it), so the box-drawing and block characters reach the cell's edges. Bytes 0x00
// and 0xFF are blank, as on the VGA.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/cp437.h"
#include "tools/common/files.h"

namespace {

using Glyph = std::array<std::uint8_t, 16>;
constexpr int kCellWidth = 8, kCellHeight = 16;

// The font in FreeType, at 16 pixels; released on every way out.
struct Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

// Renders the glyph of `code` into `glyph`, its baseline `baseline` rows below the cell's top.
// Returns "" or what is wrong with the glyph.
std::string RenderGlyph(FT_Face face, char32_t code, int baseline, Glyph& glyph) {
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0) return "has no glyph";
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
        return "cannot be rendered";
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.rows == 0 || bitmap.width == 0) return "";
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return "is not rendered monochrome";
    glyph = {};
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
        for (unsigned x = 0; x < bitmap.width; ++x) {
            if (((row[x / 8] >> (7 - x % 8)) & 1) == 0) continue;
            const int cellY = baseline - slot->bitmap_top + static_cast<int>(y);
            const int cellX = slot->bitmap_left + static_cast<int>(x);
            if (cellX < 0 || cellX >= kCellWidth || cellY < 0 || cellY >= kCellHeight)
                return "draws outside the 8x16 cell";
            glyph[cellY] |= static_cast<std::uint8_t>(0x80 >> cellX);
        }
    }
    return "";
}

// "" when the block elements fill their cell: the full block every pixel, the left and right
// halves four columns each, and the upper and lower halves whole rows that split the cell
// between them (the VGA's split them 7 and 9 rows); else what is wrong.
std::string CheckBlocks(const std::array<Glyph, 256>& font) {
    for (int row = 0; row < kCellHeight; ++row) {
        if (font[0xDB][row] != 0xFF) return "0xDB (full block) does not fill the cell";
        if (font[0xDD][row] != 0xF0) return "0xDD (left half block) is not the left 4 columns";
        if (font[0xDE][row] != 0x0F) return "0xDE (right half block) is not the right 4 columns";
    }
    const Glyph& upper = font[0xDF];
    const Glyph& lower = font[0xDC];
    int split = 0;
    while (split < kCellHeight && upper[split] == 0xFF) ++split;
    bool splits = split > 0 && split < kCellHeight;
    for (int row = 0; row < kCellHeight; ++row) {
        const bool top = row < split;
        splits = splits && upper[row] == (top ? 0xFF : 0) && lower[row] == (top ? 0 : 0xFF);
    }
    if (!splits) return "0xDF and 0xDC (upper and lower half blocks) do not split the cell";
    return "";
}

// The font file is about 100 KB; this bounds what the tool holds.
constexpr std::size_t kMaxSourceBytes = 16u << 20;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: fontconv FONT.ttf OUT.cpp\n";
        return 2;
    }
    const std::string source = argv[1];
    std::string bytes;
    if (const std::string why = tools::ReadRegularFile(source, kMaxSourceBytes, bytes);
        !why.empty()) {
        std::cerr << source << ": cannot be read: " << why << "\n";
        return 1;
    }
    Face font;
    if (FT_Init_FreeType(&font.library) != 0 ||
        FT_New_Memory_Face(font.library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), 0, &font.face) != 0 ||
        FT_Set_Pixel_Sizes(font.face, 0, kCellHeight) != 0) {
        std::cerr << source << ": is not a font FreeType can render at 16 pixels\n";
        return 1;
    }
    // The ascender in whole pixels: where the baseline lies below the cell's top.
    const int baseline = static_cast<int>((font.face->size->metrics.ascender + 32) >> 6);

    std::array<Glyph, 256> glyphs{};
    bool ok = true;
    for (int b = 1; b < 255; ++b) {
        const char32_t code = cp437::kToUnicode[b];
        if (const std::string why = RenderGlyph(font.face, code, baseline, glyphs[b]);
            !why.empty()) {
            std::cerr << source << ": CP437 byte 0x" << std::hex << b << " (U+" << std::uppercase
                      << static_cast<unsigned>(code) << std::dec << std::nouppercase << ") " << why
                      << '\n';
            ok = false;
        }
    }
    if (const std::string why = ok ? CheckBlocks(glyphs) : ""; !why.empty()) {
        std::cerr << source << ": block element " << why << '\n';
        ok = false;
    }
    if (!ok) return 1;

    std::ostringstream out;
    out << "// Generated by tools/fontconv from " << source << ": do not edit.\n"
        << "#include \"frontends/vga/font.h\"\n\n"
        << "namespace vga {\n\n"
        << "// clang-format off\n"
        << "const std::array<std::array<std::uint8_t, 16>, 256> kFont = {{\n";
    for (int b = 0; b < 256; ++b) {
        out << "    {{";
        for (int row = 0; row < kCellHeight; ++row) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out << (row == 0 ? "" : ",") << "0x" << kHex[glyphs[b][row] >> 4]
                << kHex[glyphs[b][row] & 15];
        }
        out << "}},  // 0x" << std::hex << (b < 16 ? "0" : "") << b << std::dec << '\n';
    }
    out << "}};\n"
        << "// clang-format on\n\n"
        << "}  // namespace vga\n";

    if (const std::string why = tools::WriteFileAtomically(argv[2], out.str()); !why.empty()) {
        std::cerr << argv[2] << ": cannot be written: " << why << "\n";
        return 1;
    }
    return 0;
}
