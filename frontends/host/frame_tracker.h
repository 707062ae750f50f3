// The frame tracker: what changed on the display since the frame a front end last presented —
// which cells of text memory, the colours (the DAC), the cursor, the blink phase — so that a
// front end redraws and sends only that.
#pragma once

#include <bitset>
#include <vector>

#include "platform/display.h"

namespace host {

// The changes from the frame last presented to the next one.
struct FrameChanges {
    bool colors = false;  // the 16 text colours changed (a palette step), or nothing was shown
    std::bitset<platform::kPageCells> cells;  // cells whose picture changed (all when colors)

    bool any() const { return cells.any(); }
    // The smallest rectangle that holds every changed cell (empty when none changed).
    platform::CellRect Bounds() const;
    // Rectangles that together hold every changed cell: runs of rows with changes, each as wide
    // as the changes in its rows. Few and small for a blink or a cursor toggle.
    std::vector<platform::CellRect> Rects() const;
};

class FrameTracker {
  public:
    // True when `next`, shown in `phase` (the blink and cursor phases at the time it stands for),
    // looks different from the frame last presented, or none was.
    bool Changed(const platform::DisplayState& next, platform::Phase phase) const;
    // Which cells look different, and whether the colours changed.
    FrameChanges Compare(const platform::DisplayState& next, platform::Phase phase) const;
    // `next` in `phase` is now what the front end shows.
    void Presented(const platform::DisplayState& next, platform::Phase phase);

  private:
    bool shownAny_ = false;
    platform::DisplayState shown_{};
    platform::Phase shownPhase_{};  // effective (platform::EffectivePhase)
};

}  // namespace host
