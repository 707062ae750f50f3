// How the glyphs of code page 437 reach the terminal: as UTF-8 where the locale is UTF-8, and
// otherwise in 7-bit bytes only (a byte of 80h-9Fh is a control to an 8-bit terminal): box
// lines from the terminal's line-drawing set (terminfo's acsc), everything else as the nearest
// ASCII character. Decided once at start (DetectCapabilities); the presenter writes them.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace terminal {

// A terminal's line-drawing set, as its terminfo entry gives it (empty strings: it has none).
struct LineDrawing {
    std::string enable;  // `enacs`: makes the set available, once
    std::string enter;   // `smacs`: switches to it
    std::string leave;   // `rmacs`: switches back
    // `acsc`: pairs of the VT100's character for a line piece and the terminal's (lqkxmjtuvwn
    // are the corners, sides, tees and crossing).
    std::string pairs;
};

// The ASCII character that looks most like CP437 glyph `glyph`: itself for 20h-7Eh; an accented
// letter's base letter; - = | + for box lines; . : # # for the shades and the full block; a
// blank for 00h and FFh.
char NearestAscii(std::uint8_t glyph);

class Glyphs {
  public:
    // Every glyph as UTF-8.
    static const Glyphs& Unicode();
    // Every glyph in 7-bit bytes: the box lines in the terminal's line-drawing set where it
    // draws them, the rest (all of them without the set) as NearestAscii.
    explicit Glyphs(const LineDrawing& set);

    // The bytes that draw `glyph`: in the line-drawing set when InLineDrawing(glyph).
    std::string_view Text(std::uint8_t glyph) const {
        return {bytes_[glyph].data(), length_[glyph]};
    }
    bool InLineDrawing(std::uint8_t glyph) const { return lineDrawn_[glyph]; }
    // The glyph without the line-drawing set (for text outside full-screen mode).
    std::string_view Plain(std::uint8_t glyph) const;
    const LineDrawing& lineDrawing() const { return set_; }

  private:
    Glyphs() = default;

    std::array<std::array<char, 4>, 256> bytes_{};
    std::array<std::uint8_t, 256> length_{};
    std::bitset<256> lineDrawn_;
    LineDrawing set_;
    std::array<char, 256> plain_{};  // NearestAscii, for the line-drawn glyphs
};

}  // namespace terminal
