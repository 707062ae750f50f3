// What the user's terminal can do, as far as the front end needs to know: whether it can place
// the cursor at all, and how colours reach it. Decided once at start from TERM, COLORTERM, tmux
// and the terminal's terminfo entry.
#pragma once

#include <string_view>

#include "frontends/terminal/presenter.h"

namespace terminal {

// What the terminfo entry of a terminal says.
struct TerminfoFacts {
    bool found = false;          // the entry exists (false: unknown to this machine)
    bool cursorAddress = false;  // `cup`: the cursor can be placed
    bool directColor = false;    // 24-bit colour: the `RGB` or `Tc` flag, or 2^24 colours
};

// The entry of `term` (nullptr or empty: not found). Reads terminfo; leaves no terminal set up.
TerminfoFacts LookUpTerminfo(const char* term);

struct Capabilities {
    bool addressable = true;  // false: full-screen output cannot work here
    ColorDepth depth = ColorDepth::Xterm256;
    bool insideTmux = false;  // tmux delivers each key whole: a lone ESC needs no long wait
};

// The decision, from the values of TERM and COLORTERM, whether tmux runs the program, and the
// terminfo entry: no cursor placing for TERM=dumb and for an entry without `cup` (a terminal
// terminfo does not know is taken as xterm-like); 16 colours on the Linux console (TERM linux or
// linux-*), 24-bit colour from COLORTERM, terminfo or tmux (which passes it on or converts it),
// 256 colours otherwise.
Capabilities Classify(std::string_view term, std::string_view colorTerm, bool inTmux,
                      const TerminfoFacts& facts);

// Classify on this process's environment.
Capabilities DetectCapabilities();

}  // namespace terminal
