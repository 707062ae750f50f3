// What the front end makes of a terminal: cursor placing and colour depth from TERM, COLORTERM,
// tmux and terminfo, the terminfo entries this machine has, and the locale's character set.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "frontends/terminal/capabilities.h"

namespace {

using terminal::ColorDepth;
using terminal::TerminfoFacts;

TEST(Capabilities, FollowTheNameTheEnvironmentAndTerminfo) {
    const TerminfoFacts xterm{true, true, false};
    const TerminfoFacts direct{true, true, true};
    const TerminfoFacts noCup{true, false, false};
    const TerminfoFacts noColors{true, true, false, false};
    const TerminfoFacts unknown{};
    struct Case {
        const char* term;
        const char* colorTerm;
        bool tmux;
        TerminfoFacts facts;
        bool addressable;
        ColorDepth depth;
    };
    const Case cases[] = {
        {"xterm-256color", "", false, xterm, true, ColorDepth::Xterm256},
        {"xterm-256color", "truecolor", false, xterm, true, ColorDepth::TrueColor},
        {"xterm-256color", "24bit", false, xterm, true, ColorDepth::TrueColor},
        {"xterm-direct", "", false, direct, true, ColorDepth::TrueColor},
        {"tmux-256color", "", true, xterm, true, ColorDepth::TrueColor},
        {"linux", "", false, xterm, true, ColorDepth::Console16},
        {"linux", "truecolor", false, xterm, true, ColorDepth::Console16},
        {"linux-16color", "", false, unknown, true, ColorDepth::Console16},
        {"linuxish", "", false, xterm, true, ColorDepth::Xterm256},
        {"dumb", "", false, noCup, false, ColorDepth::Xterm256},
        {"dumb", "", false, unknown, false, ColorDepth::Xterm256},
        {"glasstty", "", false, noCup, false, ColorDepth::Xterm256},
        {"some-new-term", "", false, unknown, true, ColorDepth::Xterm256},
        // An entry without colours wins over everything that says there are some.
        {"vt100", "", false, noColors, true, ColorDepth::Attributes},
        {"vt220", "truecolor", true, noColors, true, ColorDepth::Attributes},
        {"linux-m", "", false, noColors, true, ColorDepth::Attributes},
        {"", "", false, unknown, true, ColorDepth::Xterm256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " / " + c.colorTerm);
        const auto caps = terminal::Classify(c.term, c.colorTerm, c.tmux, c.facts);
        EXPECT_EQ(caps.addressable, c.addressable);
        EXPECT_EQ(caps.depth, c.depth);
    }
}

// Entries of Debian's ncurses-base, present on every system.
TEST(Capabilities, ReadTheTerminfoEntries) {
    const TerminfoFacts dumb = terminal::LookUpTerminfo("dumb");
    EXPECT_TRUE(dumb.found);
    EXPECT_FALSE(dumb.cursorAddress);
    const TerminfoFacts console = terminal::LookUpTerminfo("linux");
    EXPECT_TRUE(console.found);
    EXPECT_TRUE(console.cursorAddress);
    EXPECT_FALSE(console.directColor);
    EXPECT_TRUE(console.colors);
    const TerminfoFacts xterm = terminal::LookUpTerminfo("xterm-256color");
    EXPECT_TRUE(xterm.cursorAddress);
    EXPECT_TRUE(xterm.colors);
    EXPECT_FALSE(terminal::LookUpTerminfo("no-such-terminal-anywhere").found);
    EXPECT_FALSE(terminal::LookUpTerminfo(nullptr).found);
    // The VT100 and VT220: no colours, line drawing by SO/SI and by ESC ( 0, padding left out.
    const TerminfoFacts vt100 = terminal::LookUpTerminfo("vt100");
    EXPECT_TRUE(vt100.cursorAddress);
    EXPECT_FALSE(vt100.colors);
    EXPECT_EQ(vt100.lineDrawing.enable, "\x1b(B\x1b)0");
    EXPECT_EQ(vt100.lineDrawing.enter, "\x0e");
    EXPECT_EQ(vt100.lineDrawing.leave, "\x0f");
    EXPECT_NE(vt100.lineDrawing.pairs.find("qqrr"), std::string::npos);
    const TerminfoFacts vt220 = terminal::LookUpTerminfo("vt220");
    EXPECT_FALSE(vt220.colors);
    EXPECT_EQ(vt220.lineDrawing.enter, "\x1b(0");
    EXPECT_EQ(vt220.lineDrawing.leave, "\x1b(B");
}

// The locale's character set, from LC_ALL, LC_CTYPE and LANG in that order; a locale the machine
// lacks counts by its name.
TEST(Capabilities, GlyphsFollowTheLocale) {
    struct Case {
        const char* all;
        const char* ctype;
        const char* lang;
        bool utf8;
    };
    const Case cases[] = {
        {"", "", "C.UTF-8", true},
        {"", "", "C", false},
        {"", "", "", false},
        {"C", "", "C.UTF-8", false},
        {"", "C.UTF-8", "C", true},
        {"", "", "xx_NO.utf8", true},  // not on this machine
        {"", "", "xx_NO.ISO-8859-1", false},
    };
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i) {
        if (const char* value = std::getenv(names[i])) saved[i] = value;
    }
    for (const Case& c : cases) {
        const char* values[] = {c.all, c.ctype, c.lang};
        for (int i = 0; i < 3; ++i) ::setenv(names[i], values[i], 1);
        EXPECT_EQ(terminal::LocaleIsUtf8(), c.utf8)
            << "LC_ALL=" << c.all << " LC_CTYPE=" << c.ctype << " LANG=" << c.lang;
    }
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) {
            ::setenv(names[i], saved[i]->c_str(), 1);
        } else {
            ::unsetenv(names[i]);
        }
    }
}

}  // namespace
