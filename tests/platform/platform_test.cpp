// The emulated PC: keyboard ring and key reader, mouse, Ctrl-Break, termination, console, VGA
// ports and retrace timing, video BIOS, heap and files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "tests/support/golden.h"
#include "tests/support/input_log.h"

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

// ---- The mouse ----

using MouseKind = platform::MouseEvent::Kind;

platform::MouseEvent MouseAt(MouseKind kind, int column, int row,
                             platform::MouseButton button = platform::MouseButton::Left) {
    return {kind, button, 0, static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row)};
}

// Typed ahead all at once, keys and mouse events reach the program in the order they came, both
// bytes of an extended key before the event after it; and a poll loop waiting for a key wakes
// for a mouse event alone.
TEST(Mouse, EventsReachTheProgramInOrderWithTheKeys) {
    std::string log;
    headless::Run(
        [&] { log = zuktest::LogInputUntilQ(); },
        {Idle(), headless::Mouse(MouseAt(MouseKind::Press, 3, 4)), Idle(), Key(keys::ForChar('a')),
         headless::Mouse(MouseAt(MouseKind::Release, 5, 6)), Key(keys::Down), headless::Wheel(2),
         Key(keys::ForChar('b')), Key(keys::ForChar('q')), Idle()});
    EXPECT_EQ(log, "P3,4 61 R5,6 00 50 W5,6 62 ");
}

// The driver's rules for what the person does: the pointer stays on the screen, moving alone is
// no event, a drag's moves and wheel turns in a row are merged, and a full queue drops.
TEST(Mouse, TheDriverKeepsThePointerOnTheScreenAndMergesDragsAndTurns) {
    platform::ResetMachine();
    EXPECT_TRUE(platform::PushMouseEvent(MouseAt(MouseKind::Move, 7, 8)));  // no button: no event
    EXPECT_FALSE(platform::MouseEventWaiting());
    platform::PushMouseEvent(MouseAt(MouseKind::Press, 0, 30));
    platform::PushMouseEvent(MouseAt(MouseKind::Move, 20, 10));
    platform::PushMouseEvent(MouseAt(MouseKind::Move, 90, 11));
    platform::MouseEvent wheel{MouseKind::Wheel};
    wheel.notches = 2;
    platform::PushMouseEvent(wheel);
    wheel.notches = -5;
    platform::PushMouseEvent(wheel);
    platform::PushMouseEvent(MouseAt(MouseKind::Release, 80, 11));
    std::vector<platform::MouseEvent> taken;
    for (platform::MouseEvent event; platform::TakeMouseEvent(event);) taken.push_back(event);
    platform::MouseEvent turned = MouseAt(MouseKind::Wheel, 80, 11);
    turned.notches = -3;
    EXPECT_EQ(taken, (std::vector<platform::MouseEvent>{MouseAt(MouseKind::Press, 1, 25),
                                                        MouseAt(MouseKind::Move, 80, 11), turned,
                                                        MouseAt(MouseKind::Release, 80, 11)}));
    // Presses and releases are never merged: the queue holds 16, and drops the 17th.
    for (int i = 0; i < platform::kMouseQueueEvents; ++i) {
        EXPECT_TRUE(platform::PushMouseEvent(
            MouseAt(i % 2 == 0 ? MouseKind::Press : MouseKind::Release, 1, 1)));
    }
    EXPECT_FALSE(platform::PushMouseEvent(MouseAt(MouseKind::Press, 2, 2)));
}

// A flush of the keyboard lets the events behind the flushed keys through; a flush of the mouse
// drops its events, and tells the front end, which drops the ones it holds.
TEST(Mouse, AKeyboardFlushLetsEventsThroughAndAMouseFlushDropsThem) {
    struct Counting : platform::FrontEnd {
        platform::Nanos Wait(const platform::WaitRequest& request) override { return request.now; }
        void MouseFlushed() override { ++flushes; }
        int flushes = 0;
    } frontEnd;
    platform::ResetMachine();
    platform::AttachFrontEnd(&frontEnd);
    platform::PushKeystroke(keys::Enter);
    platform::PushMouseEvent(MouseAt(MouseKind::Press, 9, 9));
    platform::MouseEvent event;
    EXPECT_FALSE(platform::TakeMouseEvent(event));  // Enter came first
    platform::FlushKeyboard();
    EXPECT_TRUE(platform::TakeMouseEvent(event));
    platform::PushMouseEvent(MouseAt(MouseKind::Release, 9, 9));
    platform::FlushMouse();
    EXPECT_FALSE(platform::MouseEventWaiting());
    EXPECT_EQ(frontEnd.flushes, 1);
    platform::AttachFrontEnd(nullptr);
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

// The ANSI driver's cursor-down at the bottom row leaves the cursor one row below the screen, and
// its next glyph scrolls. Any other move of the cursor ends that, even one back to the bottom row.
TEST(Console, OnlyTheAnsiDriverSeesTheRowBelowTheScreen) {
    const auto writeStdout = [](const std::string& bytes) {
        platform::dos::WriteStdout(bytes.data(), bytes.size());
    };
    struct Mover {
        const char* name;
        void (*move)();
        int column, row;  // where the next glyph lands, 1-based; 0: the page scrolled
    };
    const Mover movers[] = {
        {"nothing", [] {}, 0, 0},
        {"GotoXY", [] { console::GotoXY(7, 25); }, 7, 25},
        {"BIOS set cursor",
         [] {
             platform::Registers r;
             r.ax = 0x0200;
             r.dx = 0x1804;  // row 24, column 4 (0-based)
             platform::VideoBios(r);
         },
         5, 25},
        {"console write", [] { console::Write(""); }, 3, 25},
        {"ClrScr", [] { console::ClrScr(); }, 1, 1},
    };
    for (const Mover& m : movers) {
        platform::ResetMachine();
        writeStdout("\x1b[25;3Hbottom\x1b[25;3H\x1b[B");
        EXPECT_EQ(platform::Cursor().row, 25) << m.name;  // the BIOS sees the bottom row
        m.move();
        writeStdout("X");
        if (m.row == 0) {
            EXPECT_EQ(headless::TextAt(3, 24, 6), "bottom") << m.name;
            EXPECT_EQ(headless::TextAt(3, 25, 2), "X ") << m.name;
        } else {
            EXPECT_EQ(headless::TextAt(m.column, m.row, 1), "X") << m.name;
            EXPECT_EQ(headless::TextAt(3, 24, 6), "      ") << m.name;  // nothing scrolled
        }
    }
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

// Where in the frame the status bits change, pinned: lines of 1/31430 s, the picture's 400 lines
// shown, the retrace pulse on lines 412 and 413 (each time rounded up to a whole nanosecond).
TEST(Vga, TheRetraceFallsOnLines412And413OfTheFrame) {
    std::vector<platform::Nanos> at;  // display off, retrace on, retrace off, display on again
    headless::Run(
        [&] {
            auto waitFor = [&](std::uint8_t bit, bool on) {
                while (((platform::InPort(platform::kInputStatusPort) & bit) != 0) != on) {
                }
                at.push_back(platform::Now());
            };
            // Line 399 ends the picture; its horizontal blanking is display off already, so the
            // test starts on line 399's visible part.
            platform::WaitUntil(12'700'000, false);
            waitFor(platform::kStatusDisplayDisabled, true);
            waitFor(platform::kStatusVerticalRetrace, true);
            waitFor(platform::kStatusVerticalRetrace, false);
            waitFor(platform::kStatusDisplayDisabled, false);
        },
        {});
    static_assert(platform::FrameTiming::kRetraceStart == 412 &&
                  platform::FrameTiming::kRetraceEnd == 414 &&
                  platform::FrameTiming::kLinesPerFrame == 449);
    // 399.8 lines (the last visible line's blanking), 412, 414 and 449 lines.
    EXPECT_EQ(at, (std::vector<platform::Nanos>{12'720'331, 13'108'496, 13'172'129, 14'285'715}));
}

// A front end whose clock jumps to `start` at the first wait; every later wait ends when due.
class JumpingClock final : public platform::FrontEnd {
  public:
    explicit JumpingClock(platform::Nanos start) : start_(start) {}
    platform::Nanos Wait(const platform::WaitRequest& request) override {
        const platform::Nanos now = std::max(request.now, start_);
        return request.until == platform::kForever ? now : std::max(now, request.until);
    }

  private:
    platform::Nanos start_;
};

// The retrace repeats every second exactly, whatever the time: a week into a run (past the
// 2^63 / 31430 ns where time in 1/31430 ns units leaves 64 bits) and in the last seconds a 64-bit
// clock can count, the frame ends fall where they fall in the first second.
TEST(Vga, RetraceTimingHoldsForAnyTimeTheClockCanHold) {
    constexpr platform::Nanos kSecond = platform::kNanosPerSecond;
    constexpr platform::Nanos kPhase = 123'456'789;  // the same place in each second
    const platform::Nanos starts[] = {
        kPhase,
        300'000 * kSecond + kPhase,                             // 3.5 days, past 2^63 / 31430 ns
        (platform::kForever / kSecond - 2) * kSecond + kPhase,  // a second and a bit from the end
    };
    static_assert(300'000 * kSecond > (std::uint64_t{1} << 63) / 31'430);
    std::vector<std::vector<platform::Nanos>> afterStart;
    for (const platform::Nanos start : starts) {
        SCOPED_TRACE(start);
        std::vector<platform::Nanos> ends;
        JumpingClock clock(start);
        platform::ResetMachine();
        platform::AttachFrontEnd(&clock);
        platform::RunProgram([] {
            platform::WaitUntil(1, false);  // the clock jumps here
        });
        const platform::Nanos begin = platform::Now();
        ASSERT_EQ(begin, start);
        for (int i = 0; i < 71; ++i) {
            while ((platform::InPort(platform::kInputStatusPort) &
                    platform::kStatusVerticalRetrace) == 0) {
            }
            while ((platform::InPort(platform::kInputStatusPort) &
                    platform::kStatusVerticalRetrace) != 0) {
            }
            ends.push_back(platform::Now() - begin);
        }
        platform::AttachFrontEnd(nullptr);
        afterStart.push_back(ends);
    }
    EXPECT_NEAR(static_cast<double>(afterStart[0].back() - afterStart[0].front()), 1e9, 10.0);
    EXPECT_EQ(afterStart[1], afterStart[0]);
    EXPECT_EQ(afterStart[2], afterStart[0]);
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

// A block a program leaves behind (a saved screen at its end) and gives back in the next run of
// the machine adds nothing to that run's budget.
TEST(Heap, ABlockFromAnEarlierRunDoesNotGrowTheBudget) {
    platform::ResetMachine({.heapBytes = 1000});
    void* left = platform::GetMem(600);
    ASSERT_NE(left, nullptr);
    platform::ResetMachine({.heapBytes = 1000});
    EXPECT_EQ(platform::MemAvail(), 1000u);
    platform::FreeMem(left, 600);
    EXPECT_EQ(platform::MemAvail(), 1000u);
    void* block = platform::GetMem(1000);
    ASSERT_NE(block, nullptr);
    platform::FreeMem(block, 1000);
    EXPECT_EQ(platform::MemAvail(), 1000u);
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

// Only regular files open, whatever stands under the name, and nothing waits on a FIFO.
TEST(DosFiles, OnlyRegularFilesOpenAndNothingBlocks) {
    zuktest::TempIssueDir dir;
    dir.Write("REAL.DAT", "x");
    const std::filesystem::path folder = dir.path();
    ASSERT_EQ(::mkfifo((folder / "fifo.dat").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder.dat");
    std::filesystem::create_symlink("/dev/zero", folder / "zero.dat");
    std::filesystem::create_symlink(folder / "REAL.DAT", folder / "link.dat");
    platform::ResetMachine();
    const struct {
        const char* name;
        int result;
    } cases[] = {
        {"fifo.dat", platform::dos::kFileNotFound},
        {"zero.dat", platform::dos::kFileNotFound},
        {"folder.dat", platform::dos::kAccessDenied},
        {"link.dat", 0},  // a link to a regular file is that file
        {"real.dat", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::dos::Handle h = platform::dos::kNoHandle;
        EXPECT_EQ(platform::dos::OpenRead(c.name, h), c.result);
        EXPECT_EQ(platform::dos::IsOpen(h), c.result == 0);
        if (c.result != 0) continue;
        char byte = 0;
        std::size_t got = 0;
        EXPECT_EQ(platform::dos::Read(h, &byte, 1, got), 0);  // a blocking read again
        EXPECT_EQ(got, 1u);
        std::uint64_t size = 0;
        EXPECT_EQ(platform::dos::FileSize(h, size), 0);
        EXPECT_EQ(size, 1u);
        platform::dos::Close(h);
    }
}

// Where several entries of the folder match a name regardless of case, the regular file among
// them is the file, whatever order the folder lists them in: each of three look-alike names takes
// each role in turn, so some order puts the FIFO or the folder first on any file system. Two
// regular files: the name itself, else the first in byte order. The issue folder search asks the
// same question (RegularFileNamed), so it never picks a folder whose data file will not open.
TEST(DosFiles, OfLookAlikeNamesTheRegularFileOpens) {
    const std::string names[] = {"Zuk3.Dat", "ZUK3.DAT", "zUK3.dat"};
    std::vector<int> roles = {0, 1, 2};  // the regular file, the FIFO, the folder
    do {
        zuktest::TempIssueDir dir;
        const std::filesystem::path folder = dir.path();
        dir.Write(names[roles[0]], "the issue");
        ASSERT_EQ(::mkfifo((folder / names[roles[1]]).c_str(), 0600), 0);
        std::filesystem::create_directory(folder / names[roles[2]]);
        SCOPED_TRACE("regular " + names[roles[0]] + ", FIFO " + names[roles[1]]);
        EXPECT_EQ(platform::dos::RegularFileNamed(dir.path(), "zuk3.dat"), names[roles[0]]);
        platform::ResetMachine();
        platform::dos::Handle h = platform::dos::kNoHandle;
        ASSERT_EQ(platform::dos::OpenRead("zuk3.dat", h), 0);
        char text[16];
        std::size_t got = 0;
        EXPECT_EQ(platform::dos::Read(h, text, sizeof text, got), 0);
        EXPECT_EQ(std::string(text, got), "the issue");
        platform::dos::Close(h);
    } while (std::next_permutation(roles.begin(), roles.end()));

    zuktest::TempIssueDir dir;
    dir.Write("Zuk3.dat", "");
    dir.Write("ZUK3.DAT", "");
    EXPECT_EQ(platform::dos::RegularFileNamed(dir.path(), "zuk3.dat"), "ZUK3.DAT");
    dir.Write("zuk3.dat", "");
    EXPECT_EQ(platform::dos::RegularFileNamed(dir.path(), "zuk3.dat"), "zuk3.dat");
    EXPECT_EQ(platform::dos::RegularFileNamed(dir.path(), "zuk4.dat"), "");
}

// A termination requested while the program is between waits (here: before it reads) ends it at
// its next read or write, as the signal would, with the exit hook run.
TEST(Termination, ARequestEndsTheProgramAtItsNextReadOrWrite) {
    zuktest::TempIssueDir dir;
    dir.Write("BIG.DAT", std::string(1 << 16, 'x'));
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        platform::ResetMachine();
        g_hookRuns = 0;
        static bool doWrite;
        doWrite = write;
        const platform::ProgramResult result = platform::RunProgram([] {
            platform::ExitHook() = [] { ++g_hookRuns; };
            platform::dos::Handle h = platform::dos::kNoHandle;
            ASSERT_EQ(platform::dos::OpenRead("BIG.DAT", h), 0);
            platform::RequestTermination(SIGTERM);
            char buffer[256];
            std::size_t got = 0;
            for (int i = 0; i < 1000; ++i) {
                if (doWrite) {
                    platform::dos::WriteStdout("x", 1);
                } else {
                    platform::dos::Read(h, buffer, sizeof buffer, got);
                }
            }
            ADD_FAILURE() << "the loop ran to its end";
        });
        EXPECT_EQ(result.signal, SIGTERM);
        EXPECT_EQ(result.code, platform::SignalExitCode(SIGTERM));
        EXPECT_EQ(g_hookRuns, 1);
    }
    // The request is used up, and a reset forgets one that was never acted on.
    platform::RequestTermination(SIGHUP);
    platform::ResetMachine();
    EXPECT_EQ(platform::RunProgram([] { platform::dos::WriteStdout("x", 1); }).signal, 0);
}

// Lines the platform leaves for the user come back from the run, in order, once.
TEST(Termination, HostMessagesComeBackWithTheResult) {
    platform::ResetMachine();
    const platform::ProgramResult result = platform::RunProgram([] {
        platform::LeaveHostMessage("first");
        platform::ExitHook() = [] { platform::LeaveHostMessage("from the exit hook"); };
        platform::EndProgram(0);
    });
    EXPECT_EQ(result.messages, (std::vector<std::string>{"first", "from the exit hook"}));
    EXPECT_TRUE(platform::RunProgram([] {}).messages.empty());
}

// Text from a file is drawn byte for byte: BEL, BS, LF and CR are glyphs there, and the cursor
// only moves on.
TEST(Console, WriteGlyphsDrawsControlBytesAsGlyphs) {
    platform::ResetMachine();
    platform::RunProgram([] {
        console::GotoXY(78, 1);
        console::WriteGlyphs("A\a\b\n\rB");
    });
    EXPECT_EQ(headless::TextAt(78, 1, 3), "A\u2022\u25D8");  // A, BEL, BS
    EXPECT_EQ(headless::TextAt(1, 2, 3), "\u25D9\u266AB");   // LF, CR, B on the next row
    EXPECT_EQ(platform::Cursor().column, 4);
    EXPECT_EQ(platform::Cursor().row, 2);
}

}  // namespace
