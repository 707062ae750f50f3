// The glyph tables: UTF-8 from the CP437 table, and the 7-bit ones from the terminal's
// line-drawing set and the nearest ASCII characters.
#include "frontends/terminal/glyphs.h"

#include <string>

#include "platform/cp437.h"

namespace terminal {

namespace {

// The nearest ASCII character of the glyphs outside 20h-7Eh, 16 a row.
// clang-format off
constexpr std::string_view kNearestLow =
    " oo****oooooodd*"   // 00h  blank, faces, suits, bullets, male/female, notes, sun
    "><|!PS=|^v><L-^v";  // 10h  triangles, arrows, pilcrow, section, bar, right angle
constexpr char kNearestDelete = '^';  // 7Fh, the house
constexpr std::string_view kNearestHigh =
    "CueaaaaceeeiiiAA"   // 80h  accented letters
    "EaAooouuyOUcLYPf"   // 90h  accented letters, cent, pound, yen, peseta, florin
    "aiounNao?--//!<>"   // A0h  accented letters, ordinals, inverted marks, not, halves, quotes
    ".:#|++++++|+++++"   // B0h  shades, box lines
    "++++-++++++++=++"   // C0h  box lines
    "+++++++++++#_||-"   // D0h  box lines, full and half blocks
    "aBGnEoutOOOd8oen"   // E0h  Greek letters, infinity, intersection
    "=+><()/~o..vn2* ";  // F0h  signs, degree, dots, root, superscripts, square, blank
// clang-format on
static_assert(kNearestLow.size() == 0x20 && kNearestHigh.size() == 0x80);

// The VT100 line-drawing character of the box lines B3h-DAh.
constexpr std::uint8_t kFirstLine = 0xB3;
constexpr std::string_view kLinePieces = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
static_assert(kLinePieces.size() == 0xDA - kFirstLine + 1);

}  // namespace

char NearestAscii(std::uint8_t glyph) {
    if (glyph >= 0x20 && glyph < 0x7F) return static_cast<char>(glyph);
    if (glyph < 0x20) return kNearestLow[glyph];
    if (glyph == 0x7F) return kNearestDelete;
    return kNearestHigh[glyph - 0x80];
}

const Glyphs& Glyphs::Unicode() {
    static const Glyphs table = [] {
        Glyphs g;
        for (int b = 0; b < 256; ++b) {
            std::string s;
            const bool blank = b == 0x00 || b == 0xFF;
            cp437::AppendUtf8(s, blank ? U' ' : cp437::kToUnicode[b]);
            g.length_[b] = static_cast<std::uint8_t>(s.size());
            s.copy(g.bytes_[b].data(), s.size());
        }
        return g;
    }();
    return table;
}

Glyphs::Glyphs(const LineDrawing& set) : set_(set) {
    char terminals[128] = {};  // the terminal's character for each VT100 one
    for (std::size_t i = 0; i + 1 < set.pairs.size(); i += 2) {
        const auto vt100 = static_cast<unsigned char>(set.pairs[i]);
        if (vt100 < 128) terminals[vt100] = set.pairs[i + 1];
    }
    for (int b = 0; b < 256; ++b) {
        plain_[b] = NearestAscii(static_cast<std::uint8_t>(b));
        const bool line = b >= kFirstLine && b < kFirstLine + static_cast<int>(kLinePieces.size());
        const char drawn = line && !set.enter.empty()
                               ? terminals[static_cast<unsigned char>(kLinePieces[b - kFirstLine])]
                               : 0;
        lineDrawn_[b] = drawn != 0;
        bytes_[b][0] = drawn != 0 ? drawn : plain_[b];
        length_[b] = 1;
    }
}

std::string_view Glyphs::Plain(std::uint8_t glyph) const {
    return lineDrawn_[glyph] ? std::string_view(&plain_[glyph], 1) : Text(glyph);
}

}  // namespace terminal
