// The emulated PC: keyboard ring and key reader, Ctrl-Break, termination, console, VGA ports and
// retrace timing, video BIOS, heap and files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "tests/support/golden.h"

namespace {

namespace console = platform::console;
namespace keys = platform::keys;
using headless::Call;
using headless::Idle;
using headless::Key;
using headless::Sleep;

// Counts the runs of the exit hooks below (an exit hook is a plain function).
int g_hookRuns = 0;

TEST(KeyboardRing, HoldsFifteenKeysAndDropsTheSixteenth) {
    platform::ResetMachine();
    for (int i = 0; i < 16; ++i) platform::PushKeystroke(keys::ForChar(static_cast<char>('a' + i)));
    EXPECT_EQ(platform::KeystrokesWaiting(), 15);
    EXPECT_FALSE(platform::PushKeystroke(keys::Enter));
    std::string taken;
    while (platform::KeystrokesWaiting() > 0)
        taken += static_cast<char>(platform::TakeKeystroke() & 0xFF);
    EXPECT_EQ(taken, "abcdefghijklmno");
    EXPECT_EQ(platform::ReadBiosWord(platform::kKeyboardHead),
              platform::ReadBiosWord(platform::kKeyboardTail));
}

TEST(KeyReader, ExtendedKeyGivesZeroThenScanCodeWhichSurvivesAFlush) {
    std::vector<int> bytes;
    headless::Run(
        [&] {
            bytes.push_back(console::ReadKey());
            // A flush of the ring (head := tail) keeps the held-back second byte.
            platform::WriteBiosWord(platform::kKeyboardHead,
                                    platform::ReadBiosWord(platform::kKeyboardTail));
            bytes.push_back(console::KeyPressed() ? 1 : 0);
            bytes.push_back(console::ReadKey());
        },
        {Key(keys::Down), Key(keys::ForChar('x')), Idle()});
    EXPECT_EQ(bytes, (std::vector<int>{0, 1, 80}));
    EXPECT_EQ(platform::KeystrokesWaiting(), 0);
}

TEST(KeyReader, UpCaseChangesOnlyLetters) {
    EXPECT_EQ(console::UpCase('a'), 'A');
    EXPECT_EQ(console::UpCase('z'), 'Z');
    EXPECT_EQ(console::UpCase('A'), 'A');
    EXPECT_EQ(console::UpCase('{'), '{');
    EXPECT_EQ(console::UpCase(0xE4), 0xE4);
    EXPECT_EQ(console::UpCase('h'), 'H');  // so Alt+F1's scan code 0x68 becomes 'H' (Up)
}

TEST(Break, AtNextKeyReadDropsKeysWritesCaretCAndEndsWith255) {
    g_hookRuns = 0;
    const headless::Result result = headless::Run(
        [] {
            platform::ExitHook() = [] { ++g_hookRuns; };
            console::GotoXY(1, 3);
            for (;;) console::ReadKey();
        },
        {Key(keys::ForChar('a')), headless::CtrlBreak(), Idle()});
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.code, 255);
    EXPECT_EQ(g_hookRuns, 1);
    EXPECT_EQ(headless::TextAt(1, 3, 3), "^C ");
    EXPECT_EQ(platform::KeystrokesWaiting(), 0);
    EXPECT_EQ(platform::Cursor().row, 4);
}

TEST(Termination, RunErrorRunsTheHookThenReportsAndExitsWithTheNumber) {
    g_hookRuns = 0;
    const headless::Result result = headless::Run(
        [] {
            platform::ExitHook() = [] {
                ++g_hookRuns;
                console::Write("hook ");
            };
            platform::RunError(106);
        },
        {});
    EXPECT_EQ(result.code, 106);
    EXPECT_EQ(g_hookRuns, 1);
    EXPECT_EQ(headless::TextAt(1, 1, 41), "hook Runtime error 106: invalid numeric f");
    EXPECT_EQ(platform::ExitHook(), nullptr);
}

TEST(Termination, StepsRunningOutEndTheProgramAsAHangUp) {
    g_hookRuns = 0;
    const headless::Result result = headless::Run(
        [] {
            platform::ExitHook() = [] { ++g_hookRuns; };
            console::ReadKey();
        },
        {Idle()});
    EXPECT_FALSE(result.ended);
    EXPECT_EQ(g_hookRuns, 1);
}

TEST(Console, WritesWrapAndScrollWithTheCurrentColours) {
    headless::Run(
        [] {
            console::TextColor(14);
            console::TextBackground(1);
            console::GotoXY(79, 25);
            console::Write("ab");  // 'b' wraps past column 80 of the last row: the screen scrolls
            console::Write("c\r\nd");
        },
        {});
    EXPECT_EQ(headless::TextAt(79, 23, 2), "ab");
    EXPECT_EQ(headless::TextAt(1, 24, 2), "c ");
    EXPECT_EQ(headless::TextAt(1, 25, 2), "d ");
    EXPECT_EQ(headless::AttrAt(1, 25), 0x1E);
    EXPECT_EQ(headless::AttrAt(2, 25), 0x1E);  // the new row is blank in the current colours
    EXPECT_EQ(platform::Cursor().column, 2);
}

TEST(Console, ClrScrUsesTheColoursAndHomesTheCursor) {
    headless::Run(
        [] {
            console::TextBackground(4);
            console::GotoXY(10, 10);
            console::ClrScr();
        },
        {});
    EXPECT_EQ(headless::AttrAt(80, 25), 0x47);
    EXPECT_EQ(headless::CursorText().substr(0, 10), "cursor 1 1");
}

TEST(Clock, DelayMovesTheVirtualClockExactly) {
    platform::Nanos before = 0, after = 0;
    headless::Run(
        [&] {
            before = platform::Now();
            console::Delay(250);
            after = platform::Now();
        },
        {});
    EXPECT_EQ(after - before, 250 * platform::kNanosPerMs);
}

// Retrace status: bit 3 set once per 70 Hz frame; a polling loop costs no host time.
TEST(Vga, RetraceEndsComeOncePerFrame) {
    std::vector<platform::Nanos> ends;
    headless::Run(
        [&] {
            for (int i = 0; i < 71; ++i) {
                while ((platform::InPort(platform::kInputStatusPort) &
                        platform::kStatusVerticalRetrace) == 0) {
                }
                while ((platform::InPort(platform::kInputStatusPort) &
                        platform::kStatusVerticalRetrace) != 0) {
                }
                ends.push_back(platform::Now());
            }
        },
        {});
    ASSERT_EQ(ends.size(), 71u);
    const double frameNs = 1e9 / 70;
    for (std::size_t i = 1; i < ends.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(ends[i] - ends[i - 1]), frameNs, 2.0);
    }
    EXPECT_NEAR(static_cast<double>(ends.back() - ends.front()), 1e9, 10.0);
}

TEST(Vga, HorizontalRetracesShowInBitZero) {
    int risingEdges = 0;
    headless::Run(
        [&] {
            // Count display-disabled starts over one visible-line stretch of 10 lines.
            while ((platform::InPort(platform::kInputStatusPort) &
                    platform::kStatusVerticalRetrace) == 0) {
            }
            while ((platform::InPort(platform::kInputStatusPort) &
                    platform::kStatusVerticalRetrace) != 0) {
            }
            // Now on line 414; wait for the visible part of the next frame.
            while ((platform::InPort(platform::kInputStatusPort) &
                    platform::kStatusDisplayDisabled) != 0) {
            }
            const platform::Nanos start = platform::Now();
            std::uint8_t last = 0;
            while (platform::Now() - start < 10 * 31'816) {
                const std::uint8_t bit =
                    platform::InPort(platform::kInputStatusPort) & platform::kStatusDisplayDisabled;
                if (bit && !last) ++risingEdges;
                last = bit;
            }
        },
        {});
    EXPECT_EQ(risingEdges, 10);
}

TEST(Vga, DacKeepsLowSixBitsAndAdvancesEntries) {
    platform::ResetMachine();
    platform::OutPort(platform::kDacWriteIndexPort, 5);
    for (std::uint8_t v : {100, 16, 32, 63, 64, 1}) platform::OutPort(platform::kDacDataPort, v);
    EXPECT_EQ(platform::DacEntry(5), (platform::Rgb{36, 16, 32}));
    EXPECT_EQ(platform::DacEntry(6), (platform::Rgb{63, 0, 1}));
    platform::OutPort(platform::kDacReadIndexPort, 5);
    EXPECT_EQ(platform::InPort(platform::kDacDataPort), 36);
    EXPECT_EQ(platform::InPort(platform::kDacDataPort), 16);
    EXPECT_EQ(platform::InPort(platform::kDacDataPort), 32);
    EXPECT_EQ(platform::InPort(platform::kDacDataPort), 63);
}

TEST(Vga, StandardTextPaletteThroughTheAttributeController) {
    platform::ResetMachine();
    EXPECT_EQ(platform::TextColorRgb(0), (platform::Rgb{0, 0, 0}));
    EXPECT_EQ(platform::TextColorRgb(6), (platform::Rgb{42, 21, 0}));  // brown, entry 20
    EXPECT_EQ(platform::TextColorRgb(7), (platform::Rgb{42, 42, 42}));
    EXPECT_EQ(platform::TextColorRgb(8), (platform::Rgb{21, 21, 21}));  // entry 56
    EXPECT_EQ(platform::TextColorRgb(11), (platform::Rgb{21, 63, 63}));
    EXPECT_EQ(platform::TextColorRgb(15), (platform::Rgb{63, 63, 63}));
}

TEST(VideoBios, ProbesAnswerAsAVgaAndNotAsACga) {
    for (auto adapter : {platform::Adapter::Vga, platform::Adapter::Cga}) {
        platform::ResetMachine({3, adapter});
        platform::Registers r;
        r.ax = 0x1C00;
        r.cx = 7;
        platform::VideoBios(r);
        EXPECT_EQ(r.al() == 0x1C, adapter == platform::Adapter::Vga);
        r = {};
        r.ax = 0x1200;
        r.bx = 0x10;
        r.cx = 0xFFFF;
        platform::VideoBios(r);
        EXPECT_EQ(r.cx != 0xFFFF, adapter == platform::Adapter::Vga);
    }
}

TEST(VideoBios, CursorShapeAndPositionRoundTrip) {
    platform::ResetMachine();
    platform::Registers r;
    r.ax = 0x0100;
    r.cx = 0x2E00;
    platform::VideoBios(r);
    r = {};
    r.ax = 0x0200;
    r.dx = 0x0409;
    platform::VideoBios(r);
    r = {};
    r.ax = 0x0300;
    platform::VideoBios(r);
    EXPECT_EQ(r.cx, 0x2E00);
    EXPECT_EQ(r.dx, 0x0409);
    EXPECT_FALSE(platform::Cursor().visible());
    r = {};
    r.ax = 0x0F00;
    platform::VideoBios(r);
    EXPECT_EQ(r.al(), 3);
}

TEST(Machine, ModeSevenUsesMonochromeMemoryAndOtherModesBecomeThree) {
    platform::ResetMachine({7});
    EXPECT_EQ(platform::DisplayedTextMemory(), platform::TextMemory(platform::kMonoTextSegment));
    platform::ResetMachine({0x13});
    platform::Registers r;
    r.ax = 0x0F00;
    platform::VideoBios(r);
    EXPECT_EQ(r.al(), 3);
}

TEST(Heap, RefusesWhatItCannotHold) {
    platform::ResetMachine();
    platform::SetHeapFree(100);
    void* a = platform::GetMem(60);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(platform::GetMem(60), nullptr);
    platform::FreeMem(a, 60);
    EXPECT_EQ(platform::MemAvail(), 100u);
}

TEST(DosFiles, OpenIsCaseInsensitiveAndRejectsPaths) {
    zuktest::TempIssueDir dir;
    dir.Write("GUS.MSE", "hello");
    platform::ResetMachine();
    platform::dos::Handle h = platform::dos::kNoHandle;
    ASSERT_EQ(platform::dos::OpenRead("gus.mse", h), 0);
    char buf[16];
    std::size_t got = 0;
    EXPECT_EQ(platform::dos::Read(h, buf, sizeof buf, got), 0);
    EXPECT_EQ(std::string(buf, got), "hello");
    EXPECT_EQ(platform::dos::Close(h), 0);
    EXPECT_EQ(platform::dos::Close(h), platform::dos::kInvalidHandle);
    EXPECT_EQ(platform::dos::OpenRead("missing.dat", h), platform::dos::kFileNotFound);
    EXPECT_EQ(platform::dos::OpenRead("../GUS.MSE", h), platform::dos::kFileNotFound);
}

}  // namespace
