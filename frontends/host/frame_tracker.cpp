// The frame tracker: cells, colours, cursor and blink phase against the last presented frame.
#include "frontends/host/frame_tracker.h"

#include <algorithm>

namespace host {

namespace {

using platform::kTextColumns;
using platform::kTextRows;

// The cursor position is 1-based; one off the page marks nothing. Otherwise its cell index is (row
// - 1) * kTextColumns + column - 1, so column 1 of row 2 is index kTextColumns.
void MarkCursor(const platform::CursorState& cursor, std::bitset<platform::kPageCells>& cells) {
    if (cursor.column < 1 || cursor.column > kTextColumns || cursor.row < 1 ||
        cursor.row > kTextRows) {
        return;
    }
    cells.set(static_cast<std::size_t>((cursor.row - 1) * kTextColumns + cursor.column - 1));
}

}  // namespace

platform::CellRect FrameChanges::Bounds() const {
    // The bounds start inverted so that any changed cell tightens them, and bottom stays -1 when
    // none did. Changes at row 2 column 5 and row 4 column 3 give {3, 2, 3, 3}.
    int top = kTextRows, bottom = -1, left = kTextColumns, right = -1;
    for (int row = 0; row < kTextRows; ++row) {
        for (int column = 0; column < kTextColumns; ++column) {
            if (!cells.test(static_cast<std::size_t>(row * kTextColumns + column))) continue;
            top = std::min(top, row);
            bottom = row;
            left = std::min(left, column);
            right = std::max(right, column);
        }
    }
    if (bottom < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

std::vector<platform::CellRect> FrameChanges::Rects() const {
    std::vector<platform::CellRect> rects;
    // New colours repaint every cell, so one whole-screen rectangle covers them.
    if (colors) {
        rects.push_back(platform::kWholeScreen);
        return rects;
    }
    // open means the row above had changes. A row without changes closes the run, so the next
    // change starts a new rectangle.
    bool open = false;
    for (int row = 0; row < kTextRows; ++row) {
        int left = kTextColumns, right = -1;
        for (int column = 0; column < kTextColumns; ++column) {
            if (!cells.test(static_cast<std::size_t>(row * kTextColumns + column))) continue;
            left = std::min(left, column);
            right = column;
        }
        if (right < 0) {
            open = false;
            continue;
        }
        // Row 3 columns 10-12 followed by row 4 columns 5-6 become column 5, 8 columns wide, 2
        // rows high.
        if (open) {
            // The row continues the rectangle above: widen it to hold both.
            platform::CellRect& rect = rects.back();
            const int end = std::max(rect.column + rect.columns, right + 1);
            rect.column = std::min(rect.column, left);
            rect.columns = end - rect.column;
            ++rect.rows;
        } else {
            rects.push_back({left, row, right - left + 1, 1});
            open = true;
        }
    }
    return rects;
}

bool FrameTracker::Changed(const platform::DisplayState& next, platform::Phase phase) const {
    return !shownAny_ || next != shown_ || platform::EffectivePhase(next, phase) != shownPhase_;
}

FrameChanges FrameTracker::Compare(const platform::DisplayState& next,
                                   platform::Phase phase) const {
    FrameChanges changes;
    // On the first frame or after a palette change, every cell counts as changed and no per-cell
    // comparison is made.
    if (!shownAny_ || next.colors != shown_.colors) {
        changes.colors = true;
        changes.cells.set();
        return changes;
    }
    // Each cell is two page bytes, the character and then its attribute; a difference in either
    // marks the cell.
    for (int i = 0; i < platform::kPageCells; ++i) {
        if (next.page[i * 2] != shown_.page[i * 2] ||
            next.page[i * 2 + 1] != shown_.page[i * 2 + 1])
            changes.cells.set(static_cast<std::size_t>(i));
    }
    const platform::Phase effective = platform::EffectivePhase(next, phase);
    if (effective.blinkOn != shownPhase_.blinkOn) {
        // Every blinking cell shows as its glyph in one phase and as background in the other.
        for (int i = 0; i < platform::kPageCells; ++i) {
            // Attribute bit 7 marks a blinking cell.
            if ((next.page[i * 2 + 1] & 0x80) != 0) changes.cells.set(static_cast<std::size_t>(i));
        }
    }
    if (next.cursor != shown_.cursor || effective.cursorOn != shownPhase_.cursorOn) {
        // The old cursor cell is marked as well as the new one, so the old one is redrawn without
        // the cursor.
        MarkCursor(shown_.cursor, changes.cells);
        MarkCursor(next.cursor, changes.cells);
    }
    return changes;
}

void FrameTracker::Presented(const platform::DisplayState& next, platform::Phase phase) {
    shownAny_ = true;
    shown_ = next;
    shownPhase_ = platform::EffectivePhase(next, phase);
}

}  // namespace host
