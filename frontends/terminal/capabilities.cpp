// The terminal's capabilities from its environment and terminfo (through ncurses' libtinfo, which
// is only asked, never used to draw).
#include "frontends/terminal/capabilities.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>

namespace terminal {

TerminfoFacts LookUpTerminfo(const char* term) {
    TerminfoFacts facts;
    if (term == nullptr || *term == '\0') return facts;
    TERMINAL* const previous = cur_term;
    int error = 0;
    // The size query of setupterm goes to a descriptor that is no terminal: nothing is written.
    if (setupterm(term, -1, &error) != OK) {
        set_curterm(previous);
        return facts;
    }
    facts.found = true;
    const char* const cup = tigetstr("cup");
    facts.cursorAddress = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    const int colors = tigetnum("colors");
    facts.directColor =
        tigetflag("RGB") > 0 || tigetflag("Tc") > 0 || (colors > 0 && colors >= (1 << 24));
    del_curterm(set_curterm(previous));
    return facts;
}

Capabilities Classify(std::string_view term, std::string_view colorTerm, bool inTmux,
                      const TerminfoFacts& facts) {
    Capabilities caps;
    caps.insideTmux = inTmux;
    caps.addressable = term != "dumb" && !(facts.found && !facts.cursorAddress);
    if (term == "linux" || term.starts_with("linux-")) {
        caps.depth = ColorDepth::Console16;
    } else if (colorTerm == "truecolor" || colorTerm == "24bit" || facts.directColor || inTmux) {
        caps.depth = ColorDepth::TrueColor;
    } else {
        caps.depth = ColorDepth::Xterm256;
    }
    return caps;
}

Capabilities DetectCapabilities() {
    const char* term = std::getenv("TERM");
    const char* colorTerm = std::getenv("COLORTERM");
    const char* tmux = std::getenv("TMUX");
    return Classify(term != nullptr ? term : "", colorTerm != nullptr ? colorTerm : "",
                    tmux != nullptr && *tmux != '\0', LookUpTerminfo(term));
}

}  // namespace terminal
