// The "plain text before full screen" tracker: until the program draws a picture, what it writes
// through the console goes to the terminal as ordinary lines. The tracker keeps the screen those
// lines leave on a blank machine (by the console's own wrap and scroll rules) and tells when the
// machine's screen is something else: the program placed the cursor or wrote the screen itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "frontends/terminal/glyphs.h"
#include "platform/video.h"

namespace terminal {

class PlainTextTracker {
  public:
    PlainTextTracker() { glyphs_.fill(' '); }

    // True while the machine's screen is what the plain text so far leaves on a blank screen,
    // with the cursor after it.
    bool StillPlain() const;
    // Follows `text` (CP437) as the console writes it.
    void Track(std::string_view text);

    // `text` as plain lines for the terminal: each byte as its glyph in `glyphs` (outside the
    // line-drawing set); only line ends and backspace act as controls (bell is dropped), so no
    // byte of the program reaches it raw.
    static std::string PlainLines(std::string_view text, const Glyphs& glyphs);

  private:
    std::array<std::uint8_t, platform::kPageCells> glyphs_{};
    int column_ = 0;  // the cursor after the text, 0-based
    int row_ = 0;
};

}  // namespace terminal
