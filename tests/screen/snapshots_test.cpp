// Screen snapshots with the slide-in, the cursor shapes, and the adapter detection.
#include "screen/snapshots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "tests/support/program_test.h"

namespace {

namespace console = platform::console;
using headless::Call;
using headless::Sleep;

// Draws a screen whose every row says which screen and row it is.
void DrawNumbered(char which, int attr) {
    // The high nibble of attr is the background and the low nibble the text colour, so 0x1E gives
    // background 1 and text 14; they are set before ClrScr, and the tests below read this
    // attribute back from blank cells.
    console::TextBackground(attr >> 4);
    console::TextColor(attr & 15);
    console::ClrScr();
    // Each of the 25 rows gets a label at column 1, the screen letter and the row number, e.g.
    // "A12", which the tests compare against.
    for (int row = 1; row <= 25; ++row) {
        console::GotoXY(1, row);
        console::Write(std::string(1, which) + std::to_string(row));
    }
}

using Snapshots = zuktest::ProgramTest;

TEST_F(Snapshots, SaveDrawRestoreGivesTheOldScreenAndCursorBack) {
    std::vector<std::string> before, afterRestore;
    headless::Run(
        [&] {
            screen::InitScreenService();
            DrawNumbered('A', 0x1E);
            console::GotoXY(33, 12);
            // The cursor is moved to 33,12 and hidden before the save, then shown afterwards, so
            // the cursor line at the end shows that the restore brings back the saved position and
            // hidden state.
            screen::HideCursor();
            before = headless::ScreenRows();
            screen::SaveScreen(1);
            DrawNumbered('B', 0x47);
            screen::ShowCursor();
            screen::RestoreScreen(1, screen::kSlideUp);
            afterRestore = headless::ScreenRows();
            screen::DisposeScreen(1);
        },
        {});
    EXPECT_EQ(afterRestore, before);
    // Cell 5,5 lies past the two-character label "A5", so this checks that a blank cell's
    // attribute comes back as well as the text.
    EXPECT_EQ(headless::AttrAt(5, 5), 0x1E);
    EXPECT_EQ(headless::CursorText(), "cursor 33 12 14 0 hidden");
}

TEST_F(Snapshots, SlideShowsOnlyTheBottomRowsRising) {
    std::vector<std::vector<std::string>> frames;
    std::vector<headless::Step> steps;
    // The slide starts at once; step s ends with a 50 ms delay, so sample in the middle of each.
    steps.push_back(Sleep(25));
    // There are 25 samples, one in the middle of each slide step of the first restore.
    for (int s = 1; s <= 25; ++s) {
        steps.push_back(Call([&] { frames.push_back(headless::ScreenRows()); }));
        steps.push_back(Sleep(50));
    }
    headless::Run(
        [] {
            screen::InitScreenService();
            DrawNumbered('A', 0x07);
            screen::SaveScreen(1);
            DrawNumbered('B', 0x07);
            screen::RestoreScreen(1, screen::kSlideUp);
            screen::RestoreScreen(1, screen::kSlideUp);  // a second restore slides again
            console::ReadKey();
        },
        steps);
    ASSERT_EQ(frames.size(), 25u);
    for (int s = 1; s <= 25; ++s) {
        const auto& rows = frames[s - 1];
        for (int row = 1; row <= 25; ++row) {
            // At step s the top 25-s rows still hold B and the bottom s rows hold A1 to As; e.g.
            // at s=3, rows 1 to 22 are B1 to B22 and row 23 shows A(23-22)=A1.
            const std::string want =
                row <= 25 - s ? "B" + std::to_string(row) : "A" + std::to_string(row - (25 - s));
            // The label is compared with the space after it, so "A1" cannot match "A12".
            EXPECT_EQ(rows[row - 1].substr(0, want.size() + 1), want + " ")
                << "step " << s << " row " << row;
        }
    }
}

TEST_F(Snapshots, SecondRestoreSlidesTheSameSnapshotAgain) {
    std::string midSecond;
    headless::Run(
        [] {
            screen::InitScreenService();
            DrawNumbered('A', 0x07);
            screen::SaveScreen(1);
            DrawNumbered('B', 0x07);
            screen::RestoreScreen(1, screen::kSlideUp);
            console::ReadKey();
            DrawNumbered('C', 0x07);
            // The steps wait for idle, press Enter and sleep 25 ms, so the sample is taken in the
            // first step of this second slide.
            screen::RestoreScreen(1, screen::kSlideUp);
        },
        {headless::Idle(), headless::Key(platform::keys::Enter), Sleep(25),
         Call([&] { midSecond = headless::ScreenRows()[24].substr(0, 3); })});
    // Only one row has risen by then, so the bottom row holds A1, which shows that slot 1 still
    // holds the snapshot after the first restore.
    EXPECT_EQ(midSecond, "A1 ");
    EXPECT_EQ(headless::ScreenRows()[0].substr(0, 3), "A1 ");
}

TEST_F(Snapshots, OutOfRangeEmptyAndDisposedSlotsDoNothing) {
    platform::Nanos elapsed = 0;
    headless::Run(
        [&] {
            screen::InitScreenService();
            DrawNumbered('A', 0x07);
            // Slots 0 and 11 are out of range, and slot 1 is emptied straight away, so none of the
            // restores below has anything to draw.
            screen::SaveScreen(0);
            screen::SaveScreen(11);
            screen::SaveScreen(1);
            screen::DisposeScreen(1);
            DrawNumbered('B', 0x07);
            console::GotoXY(7, 7);
            const platform::Nanos start = platform::Now();
            screen::RestoreScreen(1, screen::kSlideUp);
            screen::RestoreScreen(0, screen::kSlideUp);
            screen::RestoreScreen(11, screen::kSlideUp);
            screen::DisposeScreen(11);
            elapsed = platform::Now() - start;
        },
        {});
    EXPECT_EQ(headless::ScreenRows()[0].substr(0, 3), "B1 ");
    EXPECT_EQ(headless::CursorText().substr(0, 10), "cursor 7 7");
    // A zero elapsed time means none of these restores ran a slide step or its delay.
    EXPECT_EQ(elapsed, 0u);
    for (auto* slot : screen::ScreenService.SnapshotSlots) EXPECT_EQ(slot, nullptr);
}

TEST_F(Snapshots, WithoutMemoryTheSlotStaysEmpty) {
    // Room for the record but not for the cells, and no room at all.
    for (std::size_t heap : {sizeof(screen::ScreenSnapshot) + 100, std::size_t{0}}) {
        headless::Run(
            [&] {
                screen::InitScreenService();
                platform::SetHeapFree(heap);
                DrawNumbered('A', 0x07);
                screen::SaveScreen(1);
                DrawNumbered('B', 0x07);
                screen::RestoreScreen(1, screen::kSlideUp);
            },
            {});
        EXPECT_EQ(screen::ScreenService.SnapshotSlots[0], nullptr);
        // The free heap ends where it began, so a save that got the record but not the cells gives
        // the record back.
        EXPECT_EQ(platform::MemAvail(), heap);
        EXPECT_EQ(headless::ScreenRows()[0].substr(0, 3), "B1 ");
    }
}

TEST_F(Snapshots, StartLineReadAs0x2EIsKeptAs14) {
    headless::Run(
        [] {
            screen::InitScreenService();
            platform::Registers r;
            // AH=01h is the video BIOS set-cursor-shape call; CH is 0x2E and CL is 0, so the
            // snapshot reads a start line that has bits set above 14.
            r.ax = 0x0100;
            r.cx = 0x2E00;
            platform::VideoBios(r);
            screen::SaveScreen(1);
            screen::ShowCursor();
            screen::RestoreScreen(1, screen::kSlideUp);
            screen::DisposeScreen(1);
        },
        {});
    // 0x2E without its 0x20 bit is 14, and the restore writes 14 back.
    EXPECT_EQ(platform::Cursor().startLine, 14);
    EXPECT_EQ(platform::Cursor().endLine, 0);
}

TEST_F(Snapshots, MonochromeDisplayUsesB000AndItsOwnCursor) {
    headless::Run(
        [] {
            screen::InitScreenService();
            console::Write("mono");
            screen::SaveScreen(1);
            console::ClrScr();
            screen::RestoreScreen(1, screen::kSlideUp);
            screen::DisposeScreen(1);
            screen::ShowCursor();
        },
        {}, platform::MachineConfig{7});
    EXPECT_EQ(screen::ScreenService.VideoSegment, platform::kMonoTextSegment);
    EXPECT_FALSE(screen::ScreenService.RetraceSafeCopy);
    EXPECT_EQ(headless::TextAt(1, 1, 4), "mono");
    EXPECT_EQ(platform::Cursor().startLine, 12);
    EXPECT_EQ(platform::Cursor().endLine, 13);
}

TEST_F(Snapshots, CgaCopiesOneCellPerRetraceAndStillRestoresExactly) {
    platform::Nanos saveTime = 0;
    std::vector<std::string> before;
    headless::Run(
        [&] {
            screen::InitScreenService();
            DrawNumbered('A', 0x2F);
            before = headless::ScreenRows();
            const platform::Nanos start = platform::Now();
            screen::SaveScreen(1);
            saveTime = platform::Now() - start;
            DrawNumbered('B', 0x07);
            screen::RestoreScreen(1, screen::kSlideUp);
            screen::DisposeScreen(1);
        },
        {}, platform::MachineConfig{3, platform::Adapter::Cga});
    EXPECT_TRUE(screen::ScreenService.RetraceSafeCopy);
    EXPECT_EQ(headless::ScreenRows(), before);
    EXPECT_EQ(headless::AttrAt(80, 25), 0x2F);
    // One cell per horizontal retrace while the picture is drawn (400 lines a frame), the rest at
    // once inside the vertical retrace: the copy waits for the display, about a frame.
    EXPECT_GT(saveTime, 300u * 31'816u);
    // The lower bound is 300 × 31,816 = 9,544,800 ns and the upper bound is 2 × 14,285,715 =
    // 28,571,430 ns: the save waited on the display, but for under two of these periods.
    EXPECT_LT(saveTime, 2u * 14'285'715u);
}

TEST_F(Snapshots, VgaIsDetectedAndCopiesStraight) {
    // With no MachineConfig passed, init picks the colour text segment and the plain copy.
    headless::Run([] { screen::InitScreenService(); }, {});
    EXPECT_EQ(screen::ScreenService.VideoSegment, platform::kColorTextSegment);
    EXPECT_FALSE(screen::ScreenService.RetraceSafeCopy);
    EXPECT_TRUE(screen::HasEgaOrVga());
}

}  // namespace
