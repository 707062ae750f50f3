// The frame tracker: which cells a front end must draw again after a change of text memory, a
// blink or cursor toggle, and a palette step.
#include "frontends/host/frame_tracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::CellRect;

int Cell(int column, int row) {  // 1-based, as on the screen
    return (row - 1) * 80 + column - 1;
}

platform::DisplayState Blank() {
    platform::DisplayState display;
    for (int i = 0; i < platform::kPageCells; ++i) {
        display.page[i * 2] = ' ';
        display.page[i * 2 + 1] = 0x07;
    }
    for (int c = 0; c < 16; ++c) display.colors[c] = platform::Rgb{42, 42, 42};
    display.cursor = platform::CursorState{1, 1, 14, 0};  // hidden
    return display;
}

std::vector<int> ChangedCells(const host::FrameChanges& changes) {
    std::vector<int> cells;
    for (int i = 0; i < platform::kPageCells; ++i) {
        if (changes.cells.test(static_cast<std::size_t>(i))) cells.push_back(i);
    }
    return cells;
}

constexpr platform::Phase kOn{true, true};
constexpr platform::Phase kBlinkOff{false, true};
constexpr platform::Phase kCursorOff{true, false};

TEST(FrameTracker, TheFirstFrameAndAPaletteStepChangeEveryCell) {
    host::FrameTracker tracker;
    platform::DisplayState display = Blank();
    EXPECT_TRUE(tracker.Changed(display, kOn));
    EXPECT_EQ(tracker.Compare(display, kOn).Rects(), std::vector<CellRect>{platform::kWholeScreen});
    tracker.Presented(display, kOn);
    EXPECT_FALSE(tracker.Changed(display, kOn));
    EXPECT_FALSE(tracker.Compare(display, kOn).any());

    display.colors[3].g = 41;  // one step of a fade
    const host::FrameChanges step = tracker.Compare(display, kOn);
    EXPECT_TRUE(step.colors);
    EXPECT_EQ(step.cells.count(), static_cast<std::size_t>(platform::kPageCells));
    EXPECT_EQ(step.Bounds(), platform::kWholeScreen);
}

TEST(FrameTracker, ABlinkToggleChangesOnlyTheBlinkingCells) {
    host::FrameTracker tracker;
    platform::DisplayState display = Blank();
    display.page[Cell(10, 3) * 2 + 1] = 0x8E;
    display.page[Cell(70, 20) * 2 + 1] = 0x9F;
    tracker.Presented(display, kOn);
    // The cursor's phase does not matter while it is hidden.
    EXPECT_FALSE(tracker.Changed(display, kCursorOff));
    const host::FrameChanges off = tracker.Compare(display, kBlinkOff);
    EXPECT_FALSE(off.colors);
    EXPECT_EQ(ChangedCells(off), (std::vector<int>{Cell(10, 3), Cell(70, 20)}));
    EXPECT_EQ(off.Rects(), (std::vector<CellRect>{{9, 2, 1, 1}, {69, 19, 1, 1}}));
    EXPECT_EQ(off.Bounds(), (CellRect{9, 2, 61, 18}));
    // Without a blinking cell the blink phase changes nothing.
    display.page[Cell(10, 3) * 2 + 1] = 0x0E;
    display.page[Cell(70, 20) * 2 + 1] = 0x1F;
    tracker.Presented(display, kOn);
    EXPECT_FALSE(tracker.Changed(display, kBlinkOff));
}

TEST(FrameTracker, TheCursorChangesItsOldAndItsNewCell) {
    host::FrameTracker tracker;
    platform::DisplayState display = Blank();
    display.cursor = platform::CursorState{5, 5, 6, 7};
    tracker.Presented(display, kOn);
    EXPECT_EQ(ChangedCells(tracker.Compare(display, kCursorOff)), std::vector<int>{Cell(5, 5)});
    // Moved over unchanged text: the old cell loses the cursor, the new one gets it.
    display.cursor.column = 6;
    EXPECT_EQ(ChangedCells(tracker.Compare(display, kOn)),
              (std::vector<int>{Cell(5, 5), Cell(6, 5)}));
    // Rows of changes next to each other make one rectangle as wide as both.
    display.page[Cell(2, 6) * 2] = 'B';
    EXPECT_EQ(tracker.Compare(display, kOn).Rects(), (std::vector<CellRect>{CellRect{1, 4, 5, 2}}));
}

}  // namespace
