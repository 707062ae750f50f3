// The key decoder: tables of terminal byte strings and the PC keystrokes they give.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontends/terminal/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"

namespace {

using std::string_literals::operator""s;
using terminal::KeyEvent;
namespace keys = platform::keys;

// In the table, the high byte is the scan code and the low byte the character, so 'a' is 0x1E61
// and 'A' is 0x1E41, both on scan code 1E.
KeyEvent K(std::uint16_t keystroke) {
    return {KeyEvent::Keystroke, keystroke};
}
// Break and status events carry keystroke 0, so they compare equal whatever decoder produced them.
const KeyEvent kBreak{KeyEvent::Break, 0};
const KeyEvent kStatus{KeyEvent::StatusReport, 0};

// Renders bytes for the trace: ESC as "ESC ", other controls and bytes of 0x7F and above as "\xNN
// ", and the rest as themselves, so "\x1b[A\r" reads "ESC [A\x0D ".
std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        if (b == 0x1B) {
            out += "ESC ";
        } else if (b < 0x20 || b >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X ", b);
            out += hex;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

// A mouse event at a cell with the left button unless another is given. The table passes the cells
// exactly as the reports carry them, for example 10,20 for "\x1b[<0;10;20M".
KeyEvent M(platform::MouseEvent::Kind kind, int column, int row,
           platform::MouseButton button = platform::MouseButton::Left) {
    KeyEvent event{KeyEvent::Mouse, 0};
    event.mouse = kind;
    event.button = button;
    event.column = column;
    event.row = row;
    return event;
}
// A wheel event of `notches`; the table gives -1 for button code 64 and +1 for 65.
KeyEvent Wheel(int notches, int column, int row) {
    KeyEvent event = M(platform::MouseEvent::Kind::Wheel, column, row);
    event.notches = static_cast<std::int16_t>(notches);
    return event;
}
using MK = platform::MouseEvent::Kind;
constexpr auto kRight = platform::MouseButton::Right;

// Whole event lists are compared as strings, so a failure prints both lists readably rather than
// as raw structs.
std::string Show(const std::vector<KeyEvent>& events) {
    std::string out;
    for (const KeyEvent& e : events) {
        char text[32];
        if (e.kind == KeyEvent::Break) {
            std::snprintf(text, sizeof text, "Break ");
        } else if (e.kind == KeyEvent::Mouse) {
            // P10,20 (R for the right button), W+1@10,20
            std::snprintf(text, sizeof text, "%c%+d@%d,%d%s ", "PRMW"[static_cast<int>(e.mouse)],
                          e.notches, e.column, e.row,
                          e.button == platform::MouseButton::Right ? "R" : "");
        } else if (e.kind == KeyEvent::StatusReport) {
            std::snprintf(text, sizeof text, "Status ");
        } else {
            // A keystroke prints as four hex digits, for example "1E61 ".
            std::snprintf(text, sizeof text, "%04X ", e.keystroke);
        }
        out += text;
    }
    return out;
}

void Feed(terminal::KeyDecoder& decoder, const std::string& bytes, std::uint64_t nowMs,
          std::vector<KeyEvent>& out) {
    // The decoder takes raw bytes, so the string's chars are reinterpreted as unsigned bytes.
    decoder.Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), nowMs, out);
}

// The keys of `reads` arriving together at time 0, with a late Tick for a trailing ESC.
std::vector<KeyEvent> Decode(const std::vector<std::string>& reads) {
    // Every read arrives at time 0, so no escape wait can expire between reads.
    terminal::KeyDecoder decoder;
    std::vector<KeyEvent> out;
    for (const std::string& read : reads) Feed(decoder, read, 0, out);
    // The Tick at 1000 ms is well past the 25 ms escape wait that EscapeWait tests, so a trailing
    // lone ESC comes out as Esc, as the "trailing lone Esc" case expects.
    decoder.Tick(1000, out);
    return out;
}

// One table row: the name for the trace, the bytes as the terminal sends them, and the events they
// must give.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<KeyEvent> keys;
};

// clang-format off
const std::vector<Case> kCases = {
    // Cursor keys in every form.
    {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D",
     {K(keys::Up), K(keys::Down), K(keys::Right), K(keys::Left)}},
    {"SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD",
     {K(keys::Up), K(keys::Down), K(keys::Right), K(keys::Left)}},
    {"Home", "\x1b[H\x1bOH\x1b[1~\x1b[7~",
     {K(keys::Home), K(keys::Home), K(keys::Home), K(keys::Home)}},
    {"End", "\x1b[F\x1bOF\x1b[4~\x1b[8~", {K(keys::End), K(keys::End), K(keys::End), K(keys::End)}},
    {"PgUp PgDn", "\x1b[5~\x1b[6~", {K(keys::PgUp), K(keys::PgDn)}},
    {"Insert Delete", "\x1b[2~\x1b[3~", {K(keys::Insert), K(keys::Delete)}},

    // Function keys.
    {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS",
     {K(keys::Function(1)), K(keys::Function(2)), K(keys::Function(3)), K(keys::Function(4))}},
    {"F1-F4 CSI n~", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
     {K(keys::Function(1)), K(keys::Function(2)), K(keys::Function(3)), K(keys::Function(4))}},
    {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {K(keys::Function(5)), K(keys::Function(6)), K(keys::Function(7)), K(keys::Function(8)),
      K(keys::Function(9)), K(keys::Function(10))}},
    {"F keys are 3Bh-44h", "\x1bOP\x1b[21~", {K(0x3B00), K(0x4400)}},

    // Modifiers: Alt makes Alt+Fn, everything else gives the plain key.
    {"Alt+F1-F4", "\x1b[1;3P\x1b[1;3Q\x1b[1;3R\x1b[1;3S",
     {K(keys::AltFunction(1)), K(keys::AltFunction(2)), K(keys::AltFunction(3)),
      K(keys::AltFunction(4))}},
    {"Alt+F5-F10 are 6Ch-71h", "\x1b[15;3~\x1b[21;3~", {K(0x6C00), K(0x7100)}},
    {"Alt+F2 as n~", "\x1b[12;3~", {K(keys::AltFunction(2))}},
    {"Shift+Alt and Ctrl+Alt are Alt", "\x1b[17;4~\x1b[18;7~",
     {K(keys::AltFunction(6)), K(keys::AltFunction(7))}},
    {"Shift, Ctrl and Meta F keys are plain", "\x1b[1;2P\x1b[15;5~\x1b[19;9~",
     {K(keys::Function(1)), K(keys::Function(5)), K(keys::Function(8))}},
    {"modified arrows are plain", "\x1b[1;5A\x1b[1;3B\x1b[1;2C\x1b[1;10D",
     {K(keys::Up), K(keys::Down), K(keys::Right), K(keys::Left)}},
    {"modified Home End PgUp Delete", "\x1b[1;5H\x1b[1;3F\x1b[5;5~\x1b[3;3~",
     {K(keys::Home), K(keys::End), K(keys::PgUp), K(keys::Delete)}},

    // Control bytes.
    {"Enter as CR and LF", "\r\n", {K(keys::Enter), K(keys::Enter)}},
    {"Tab", "\t", {K(keys::Tab)}},
    {"Backspace as DEL and BS", "\x7f\x08", {K(keys::Backspace), K(keys::Backspace)}},
    {"Ctrl-C is Break", "\x03", {kBreak}},
    {"Ctrl letters", "\x01\x1a\x11", {K(0x1E01), K(0x2C1A), K(0x1011)}},
    {"Ctrl punctuation", "\x1c\x1d\x1e\x1f", {K(0x2B1C), K(0x1B1D), K(0x071E), K(0x0C1F)}},
    {"NUL gives nothing", "\0a"s, {K(0x1E61)}},

    // Printable characters carry their scan code.
    {"letters", "aAzZ", {K(0x1E61), K(0x1E41), K(0x2C7A), K(0x2C5A)}},
    {"digits and space", "1 0", {K(0x0231), K(0x3920), K(0x0B30)}},
    {"shifted symbols", "!@#$%^&*()", {K(0x0221), K(0x0340), K(0x0423), K(0x0524), K(0x0625),
                                       K(0x075E), K(0x0826), K(0x092A), K(0x0A28), K(0x0B29)}},
    {"punctuation", "-=_+[]{};:'\"`~\\|,.<>/?",
     {K(0x0C2D), K(0x0D3D), K(0x0C5F), K(0x0D2B), K(0x1A5B), K(0x1B5D), K(0x1A7B), K(0x1B7D),
      K(0x273B), K(0x273A), K(0x2827), K(0x2822), K(0x2960), K(0x297E), K(0x2B5C), K(0x2B7C),
      K(0x332C), K(0x342E), K(0x333C), K(0x343E), K(0x352F), K(0x353F)}},

    // ESC followed by a key.
    {"Alt+letter", "\x1b" "a\x1b" "A\x1bx", {K(0x1E00), K(0x1E00), K(0x2D00)}},
    {"Alt+digit", "\x1b" "1\x1b" "9\x1b" "0", {K(0x7800), K(0x8000), K(0x8100)}},
    {"Alt+other printable is the key", "\x1b.\x1b ", {K(0x342E), K(0x3920)}},
    {"Esc then Enter", "\x1b\r", {K(keys::Esc), K(keys::Enter)}},
    {"Esc then Ctrl-C", "\x1b\x03", {K(keys::Esc), kBreak}},
    {"Esc then Backspace", "\x1b\x7f", {K(keys::Esc), K(keys::Backspace)}},
    {"Esc then Tab", "\x1b\t", {K(keys::Esc), K(keys::Tab)}},
    {"Esc Esc", "\x1b\x1b", {K(keys::Esc), K(keys::Esc)}},
    {"Esc then an arrow", "\x1b\x1b[A", {K(keys::Esc), K(keys::Up)}},
    {"trailing lone Esc", "a\x1b", {K(0x1E61), K(keys::Esc)}},
    {"Esc then a UTF-8 character", "\x1b\xc3\xa9", {K(0x0082)}},

    // Sequences no key sends are skipped to their final byte.
    {"unknown n~", "\x1b[99~x", {K(0x2D78)}},
    {"F11 is no PC key here", "\x1b[23~x", {K(0x2D78)}},

    // Mouse reports: the left and right buttons, drags and the wheel, in either form.
    {"SGR click", "\x1b[<0;10;20M\x1b[<0;10;20mx",
     {M(MK::Press, 10, 20), M(MK::Release, 10, 20), K(0x2D78)}},
    {"SGR right click", "\x1b[<2;5;6M\x1b[<2;5;6m",
     {M(MK::Press, 5, 6, kRight), M(MK::Release, 5, 6, kRight)}},
    {"SGR drag", "\x1b[<0;1;1M\x1b[<32;2;1M\x1b[<34;2;3M\x1b[<0;2;3m",
     {M(MK::Press, 1, 1), M(MK::Move, 2, 1), M(MK::Move, 2, 3), M(MK::Release, 2, 3)}},
    {"SGR wheel, Shift Meta Ctrl ignored", "\x1b[<64;10;20M\x1b[<65;1;1M\x1b[<81;1;1M\x1b[<4;3;3M",
     {Wheel(-1, 10, 20), Wheel(1, 1, 1), Wheel(1, 1, 1), M(MK::Press, 3, 3)}},
    {"SGR far cells", "\x1b[<0;300;100M", {M(MK::Press, 300, 100)}},
    {"middle button, wheel sideways and released, more buttons", "\x1b[<1;1;1M\x1b[<1;1;1m"
     "\x1b[<66;1;1M\x1b[<67;1;1M\x1b[<64;1;1m\x1b[<128;1;1M\x1b[<0;0;5Mx", {K(0x2D78)}},
    {"X10 click and release", "\x1b[M !!\x1b[M#!!x", {M(MK::Press, 1, 1), M(MK::Release, 1, 1), K(0x2D78)}},
    {"X10 right click and release", "\x1b[M\"#$\x1b[M##$",
     {M(MK::Press, 3, 4, kRight), M(MK::Release, 3, 4, kRight)}},
    {"X10 report with bytes like keys", "\x1b[M\x1b[Ax", {K(0x2D78)}},
    {"X10 wheel", "\x1b[M`!!\x1b[Ma!!\x1b[Mp!!", {Wheel(-1, 1, 1), Wheel(1, 1, 1), Wheel(-1, 1, 1)}},
    {"X10 report in a paste", "\x1b[200~\x1b[M`!!\x1b[201~x", {K(0x2D78)}},
    {"X10 start before a paste's end", "\x1b[200~\x1b[M\x1b[201~x", {K(0x2D78)}},
    {"device attributes", "\x1b[?1;2cx", {K(0x2D78)}},
    {"cursor position report", "\x1b[12;40Rx", {K(0x2D78)}},

    // Answers to a status request are events of their own, not keys, wherever they come.
    {"status reports", "\x1b[0nx\x1b[3n\x1b[n", {kStatus, K(0x2D78), kStatus, kStatus}},
    {"other n sequences are no answer", "\x1b[5n\x1b[6n\x1b[?0n\x1b[0;1nx", {K(0x2D78)}},
    {"status report in a paste", "\x1b[200~a\x1b[0nb\x1b[201~", {kStatus}},
    {"intermediate byte", "\x1b[1 qx", {K(0x2D78)}},
    {"too many parameters", "\x1b[1;1;1;1;1Ax", {K(0x2D78)}},
    {"unknown SS3", "\x1bOMx", {K(0x2D78)}},
    {"SS3 ~ is no key", "\x1bO~x", {K(0x2D78)}},
    {"huge parameter", "\x1b[99999999999~\x1b[A", {K(keys::Up)}},
    {"a control byte breaks a sequence off", "\x1b[1;\rx", {K(keys::Enter), K(0x2D78)}},
    {"ESC breaks a sequence off", "\x1b[1;\x1b[B", {K(keys::Down)}},
    {"ESC [ then a control byte is Alt+[", "\x1b[\r", {K(0x1A5B), K(keys::Enter)}},

    // Bracketed paste: dropped whole, whatever it holds, but Ctrl-C, which always acts; keys
    // after it count again.
    {"paste", "\x1b[200~ab\r\nc\x1b[201~d", {K(0x2064)}},
    {"paste of controls and sequences", "\x1b[200~a\x7f\x1b\tb\x1b[A\x1bOP\x1b" "c\x1b[201~", {}},
    {"Ctrl-C in a paste", "\x1b[200~a\x03" "b", {kBreak}},
    {"paste with UTF-8", "\x1b[200~\xc3\xa9\x1b[201~", {}},
    {"keys work after a paste", "\x1b[200~\x1b[201~\x1b[A\x03", {K(keys::Up), kBreak}},

    // UTF-8 characters that code page 437 has, typed as that byte.
    {"UTF-8 accented letter", "\xc3\xa9\xc3\xbc", {K(0x0082), K(0x0081)}},
    {"UTF-8 block and box glyphs", "\xe2\x96\x91\xe2\x95\x94", {K(0x00B0), K(0x00C9)}},
    {"UTF-8 graphic control glyph", "\xe2\x98\xba", {K(0x0001)}},
    {"UTF-8 no-break space", "\xc2\xa0", {K(0x00FF)}},
    {"UTF-8 not in CP437 is dropped", "\xe2\x82\xac\xf0\x9f\x98\x80x", {K(0x2D78)}},
    {"UTF-8 broken off", "\xc3x\xe2\x96y", {K(0x2D78), K(0x1579)}},
    {"UTF-8 lone continuation and bad leads", "\xa9\xc0\xff\xf8x", {K(0x2D78)}},
    {"UTF-8 overlong and surrogate", "\xc1\x81\xe0\x80\xaf\xed\xa0\x80x", {K(0x2D78)}},
};
// clang-format on

TEST(KeyDecoder, Table) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + "  bytes: " + Printable(c.bytes));
        // The whole byte string is given in a single read.
        const std::vector<KeyEvent> whole = Decode({c.bytes});
        EXPECT_EQ(Show(whole), Show(c.keys));
    }
}

// A sequence split across reads decodes the same, wherever the split falls.
TEST(KeyDecoder, SplitReads) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + "  bytes: " + Printable(c.bytes));
        // Every split point from 1 to size-1: "\x1b[A" is tried as "\x1b"+"[A" and "\x1b["+"A". A
        // one-byte case has no split and is only checked byte by byte below.
        for (std::size_t split = 1; split < c.bytes.size(); ++split) {
            EXPECT_EQ(Show(Decode({c.bytes.substr(0, split), c.bytes.substr(split)})), Show(c.keys))
                << "split at " << split;
        }
        std::vector<std::string> single;
        for (char b : c.bytes) single.emplace_back(1, b);
        // One read per byte, the hardest split: every sequence must survive being fed a byte at a
        // time.
        EXPECT_EQ(Show(Decode(single)), Show(c.keys)) << "one byte per read";
    }
}

// A lone ESC: nothing until 25 ms have passed, then Esc; within them it starts a sequence.
TEST(KeyDecoder, EscapeWait) {
    terminal::KeyDecoder decoder;
    std::vector<KeyEvent> out;
    // A deadline of 0 means nothing is waiting to time out.
    EXPECT_EQ(decoder.Deadline(), 0u);

    Feed(decoder, "\x1b", 100, out);
    EXPECT_TRUE(out.empty());
    // An ESC fed at 100 ms waits 25 ms, so its deadline is 125.
    EXPECT_EQ(decoder.Deadline(), 125u);
    decoder.Tick(124, out);
    EXPECT_TRUE(out.empty());
    // At exactly the deadline the lone ESC becomes Esc, and the deadline goes back to 0.
    decoder.Tick(125, out);
    EXPECT_EQ(Show(out), Show({K(keys::Esc)}));
    EXPECT_EQ(decoder.Deadline(), 0u);

    // The first bytes arrive at 100 ms and the second at secondAtMs, with no Tick between them.
    struct Timed {
        const char* name;
        std::string first;
        std::uint64_t secondAtMs;
        std::string second;
        std::vector<KeyEvent> keys;
    };
    // clang-format off
    const std::vector<Timed> cases = {
        // what                             first    ms   then  keys
        {"ESC, a letter in time: Alt",      "\x1b",  110, "a",  {K(0x1E00)}},
        {"ESC, a letter too late",          "\x1b",  125, "a",  {K(keys::Esc), K(0x1E61)}},
        {"split arrow in time",             "\x1b",  120, "[A", {K(keys::Up)}},
        {"ESC, [A too late: three keys",    "\x1b",  130, "[A", {K(keys::Esc), K(0x1A5B), K(0x1E41)}},
        {"ESC [ alone is Alt+[",            "\x1b[", 200, "",   {K(0x1A5B)}},
        {"ESC O alone is Alt+O",            "\x1bO", 200, "",   {K(0x1800)}},
        {"ESC O, then P in time: F1",       "\x1bO", 110, "P",  {K(keys::Function(1))}},
        {"pending ESC in a paste: dropped", "\x1b[200~a\x1b", 200, "", {}},
        {"a paste without its end, keys in its second", "\x1b[200~ab", 1099, "c\x1b[A", {}},
        {"a paste without its end, keys after a second", "\x1b[200~ab", 1100, "c\x1b[A", {K(0x2E63), K(keys::Up)}},
    };
    // clang-format on
    for (const Timed& t : cases) {
        // A new decoder per case, so no leftover state from one case reaches the next.
        terminal::KeyDecoder d;
        std::vector<KeyEvent> keys;
        Feed(d, t.first, 100, keys);
        // No Tick is called, so the decoder has to notice the passed deadline on this Feed. At 125
        // ms, 'a' gives Esc and then 'a'; an empty second read at 200 ms only lets the wait
        // expire, as in the "ESC [ alone" case, which gives Alt+[.
        Feed(d, t.second, t.secondAtMs, keys);
        EXPECT_EQ(Show(keys), Show(t.keys)) << t.name;
    }

    // Mid-sequence there is no deadline: the rest of it is on its way.
    terminal::KeyDecoder mid;
    // With "\x1b[1;" the sequence is unfinished, so its bytes stay pending with no timeout.
    Feed(mid, "\x1b[1;", 100, out);
    EXPECT_EQ(mid.Deadline(), 0u);

    // Inside tmux, which has decided already, the wait is short.
    terminal::KeyDecoder inTmux(terminal::kEscapeWaitInTmuxMs);
    // Cleared because `out` still holds the Esc from the first check, so the expectation below
    // sees only inTmux's events.
    out.clear();
    Feed(inTmux, "\x1b", 100, out);
    // Ticking exactly at 100 plus the shorter wait gives Esc, just as 125 did for the default 25
    // ms.
    inTmux.Tick(100 + terminal::kEscapeWaitInTmuxMs, out);
    EXPECT_EQ(Show(out), Show({K(keys::Esc)}));
}

}  // namespace
