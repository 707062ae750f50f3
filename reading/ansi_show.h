// The ANSI art show: an ANSI section streamed to standard output, then the marquee until a key.
#pragma once

#include <cstdint>

namespace reading {

// The byte that ends the ANSI section being shown (1-5), set by a menu entry.
extern std::uint8_t AnsiTerminator;

// Shows the ANSI section SectionName, runs the marquee until a key, then slides snapshot slot 1
// back in and frees it. Called by the menus with slot 1 saved and SectionName, AnsiTerminator set.
void ShowAnsi();

void ResetAnsiShowState();

}  // namespace reading
