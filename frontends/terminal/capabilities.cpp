// The terminal's capabilities from its environment and terminfo (through ncurses' libtinfo, which
// is only asked, never used to draw).
#include "frontends/terminal/capabilities.h"

#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <term.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace terminal {

namespace {

// The string capability `name` of the entry set up, its padding ($<...>) left out, or "".
std::string StringCapability(const char* name) {
    // tigetstr gives nullptr for an absent capability and (char*)-1 for a name that is no string
    // capability; both count as "".
    const char* const value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
    std::string out;
    for (const char* p = value; *p != '\0'; ++p) {
        // Padding is skipped up to its '>', which the loop's ++p then steps past: "\E[H$<5>"
        // becomes "\E[H". A "$<" with no later '>' is kept.
        if (p[0] == '$' && p[1] == '<' && std::strchr(p, '>') != nullptr) {
            p = std::strchr(p, '>');
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

TerminfoFacts LookUpTerminfo(const char* term) {
    TerminfoFacts facts;
    // Returns facts with found false and colors true.
    if (term == nullptr || *term == '\0') return facts;
    // The caller's terminal is saved so it is restored on both paths.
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
    // tigetnum returns a negative number when the capability is absent, so a missing entry also
    // gives false here.
    facts.colors = colors >= 2;
    facts.lineDrawing = {StringCapability("enacs"), StringCapability("smacs"),
                         StringCapability("rmacs"), StringCapability("acsc")};
    // set_curterm returns the terminal it replaces, the one setupterm made, which is then freed.
    del_curterm(set_curterm(previous));
    return facts;
}

Capabilities Classify(std::string_view term, std::string_view colorTerm, bool inTmux,
                      const TerminfoFacts& facts) {
    Capabilities caps;
    caps.insideTmux = inTmux;
    // An entry that was not found counts as addressable; only TERM=dumb or an entry without `cup`
    // is not.
    caps.addressable = term != "dumb" && !(facts.found && !facts.cursorAddress);
    caps.lineDrawing = facts.lineDrawing;
    // Checked first: TERM=vt100 with COLORTERM=truecolor still gets Attributes.
    if (facts.found && !facts.colors) {
        caps.depth = ColorDepth::Attributes;
    } else if (term == "linux" || term.starts_with("linux-")) {
        caps.depth = ColorDepth::Console16;
    } else if (colorTerm == "truecolor" || colorTerm == "24bit" || facts.directColor || inTmux) {
        caps.depth = ColorDepth::TrueColor;
    } else {
        caps.depth = ColorDepth::Xterm256;
    }
    return caps;
}

bool LocaleIsUtf8() {
    // newlocale with "" builds the locale from the environment without changing the process's own;
    // locale_t{} means it failed.
    if (const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", locale_t{}); locale != locale_t{}) {
        const bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
        ::freelocale(locale);
        return utf8;
    }
    // A locale this machine does not have: its name says what the user's terminal expects.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* const value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        std::string name = value;
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
    }
    return false;
}

Capabilities DetectCapabilities() {
    const char* term = std::getenv("TERM");
    const char* colorTerm = std::getenv("COLORTERM");
    const char* tmux = std::getenv("TMUX");
    Capabilities caps = Classify(term != nullptr ? term : "", colorTerm != nullptr ? colorTerm : "",
                                 tmux != nullptr && *tmux != '\0', LookUpTerminfo(term));
    caps.unicode = LocaleIsUtf8();
    return caps;
}

}  // namespace terminal
