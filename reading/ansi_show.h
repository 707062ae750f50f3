// The ANSI art show: an ANSI section streamed to standard output, then the marquee until a key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace reading {

struct AnsiShowState {
    // The byte that ends the ANSI section being shown (1-5), set by a menu entry.
    std::uint8_t AnsiTerminator = 0;
};
// `AnsiShow = {}` puts it back to its value at program start.
extern AnsiShowState AnsiShow;

// The banner turning under the picture: frame k is this text rotated left by k characters.
inline constexpr std::string_view kMarqueeText = " Expand Your Horizons ";
inline constexpr int kMarqueeFrames = 22;
static_assert(kMarqueeText.size() == kMarqueeFrames);

// Frame `k` (0-21) of the marquee.
std::string MarqueeFrame(int k);

// Shows the ANSI section SectionName, runs the marquee until a key or a click, then slides
// snapshot slot 1 back in and frees it. Called by the menus with slot 1 saved and SectionName,
// AnsiTerminator set.
void ShowAnsi();

// Waits 100 ms, then puts the cursor where the next marquee frame goes (31, 24). Used by ShowAnsi.
void MarqueeStep();

}  // namespace reading
