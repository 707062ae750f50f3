// What the user's terminal can do, as far as the front end needs to know: whether it can place
// the cursor at all, how colours reach it, and how the glyphs do. Decided once at start from TERM,
// COLORTERM, tmux, the terminal's terminfo entry and the locale.
#pragma once

#include <string_view>

#include "frontends/terminal/glyphs.h"
#include "frontends/terminal/presenter.h"

namespace terminal {

// What the terminfo entry of a terminal says.
struct TerminfoFacts {
    bool found = false;          // the entry exists (false: unknown to this machine)
    bool cursorAddress = false;  // `cup`: the cursor can be placed
    bool directColor = false;    // 24-bit colour: the `RGB` or `Tc` flag, or 2^24 colours
    bool colors = true;          // false: no `colors` (or fewer than two): a VT100, a VT220
    LineDrawing lineDrawing{};   // `enacs`, `smacs`, `rmacs`, `acsc`, without padding
};

// The entry of `term` (nullptr or empty: not found). Reads terminfo; leaves no terminal set up.
TerminfoFacts LookUpTerminfo(const char* term);

struct Capabilities {
    bool addressable = true;  // false: full-screen output cannot work here
    ColorDepth depth = ColorDepth::Xterm256;
    bool insideTmux = false;  // tmux delivers each key whole: a lone ESC needs no long wait
    bool unicode = true;      // the locale is UTF-8: glyphs go as UTF-8, else as 7-bit bytes
    LineDrawing lineDrawing{};  // the terminal's line-drawing set, for 7-bit glyphs
};

// The decision, from the values of TERM and COLORTERM, whether tmux runs the program, and the
// terminfo entry: no cursor placing for TERM=dumb and for an entry without `cup` (a terminal
// terminfo does not know is taken as xterm-like); attributes only for an entry without colours,
// whatever else says otherwise; 16 colours on the Linux console (TERM linux or linux-*), 24-bit
// colour from COLORTERM, terminfo or tmux (which passes it on or converts it), 256 colours
// otherwise. The glyphs are left to the locale (LocaleIsUtf8).
Capabilities Classify(std::string_view term, std::string_view colorTerm, bool inTmux,
                      const TerminfoFacts& facts);

// True when this process's locale (LC_ALL, LC_CTYPE, LANG) has the UTF-8 character set; a locale
// this machine lacks counts by its name. The process's own locale is left as it is.
bool LocaleIsUtf8();

// Classify on this process's environment, with the glyphs of its locale.
Capabilities DetectCapabilities();

}  // namespace terminal
