// What the terminal front end presents: the bytes that turn what the terminal shows into the
// emulated screen, never while the terminal still has the last frame to take, and not at all
// while the window is smaller than the screen (a one-line notice stands there instead). When the
// screen changed and a frame is due is the host's to say (host::RealTimeFrontEnd::NextPicture).
#pragma once

#include <cstdint>
#include <string>

#include "frontends/terminal/presenter.h"
#include "frontends/terminal/tty.h"

namespace terminal {

// What the front end wrote, for the benchmark.
struct Stats {
    std::uint64_t framesPresented = 0;  // frames that changed the terminal
    std::uint64_t frameBytes = 0;       // bytes of those frames
};

class FrameOutput {
  public:
    FrameOutput(Tty& tty, ColorDepth depth) : tty_(tty), depth_(depth) {}

    // The terminal's content is unknown (just entered or continued): the next frame repaints
    // everything. The caller makes the host present it (host::RealTimeFrontEnd::PictureLost).
    void Restart();
    // Takes the window's size now; below 80x25 shows the notice (when `entered`) and holds frames
    // back until the window is large enough, then repaints everything.
    void Resize(bool entered);

    // True when a frame can go to the terminal now: full-screen mode, a window large enough, and
    // the last frame taken (what is still queued is written first).
    bool Ready();
    // Writes the bytes that turn the terminal's picture into `display`.
    void Present(const platform::DisplayState& display);

    // True when the next frame repaints everything: the terminal shows nothing the program drew
    // that this knows of (entered, continued, resized, the notice shown).
    bool repaintDue() const { return fullRepaint_; }
    // True while the window is smaller than the screen (the notice stands there).
    bool tooSmall() const { return tooSmall_; }
    ColorDepth depth() const { return depth_; }
    int columns() const { return columns_; }
    // Where the screen's top-left cell stands in the window, counted from 0: a larger window shows
    // the screen in its middle.
    int left() const { return (columns_ - kColumns) / 2; }
    int top() const { return (rows_ - kRows) / 2; }
    const Stats& stats() const { return stats_; }

  private:
    void ShowSizeNotice();

    Tty& tty_;
    ColorDepth depth_;
    int columns_ = kColumns;
    int rows_ = kRows;
    bool tooSmall_ = false;
    bool fullRepaint_ = true;
    Frame shown_{};
    Pen pen_{};
    std::string frameBuffer_;
    Stats stats_{};
};

}  // namespace terminal
