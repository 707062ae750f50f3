// What the front end makes of a terminal: cursor placing and colour depth from TERM, COLORTERM,
// tmux and terminfo, and the terminfo entries this machine has.
#include <gtest/gtest.h>

#include "frontends/terminal/capabilities.h"

namespace {

using terminal::ColorDepth;
using terminal::TerminfoFacts;

TEST(Capabilities, FollowTheNameTheEnvironmentAndTerminfo) {
    const TerminfoFacts xterm{true, true, false};
    const TerminfoFacts direct{true, true, true};
    const TerminfoFacts noCup{true, false, false};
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
    EXPECT_TRUE(terminal::LookUpTerminfo("xterm-256color").cursorAddress);
    EXPECT_FALSE(terminal::LookUpTerminfo("no-such-terminal-anywhere").found);
    EXPECT_FALSE(terminal::LookUpTerminfo(nullptr).found);
}

}  // namespace
