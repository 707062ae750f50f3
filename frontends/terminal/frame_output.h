// When the terminal front end presents: the emulated screen is written to the terminal when it
// changed, at most once a frame time while the program runs and at once before the program
// blocks, never while the terminal still has the last frame to take, and not at all while the
// window is smaller than the screen (a one-line notice stands there instead).
#pragma once

#include <array>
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

    // The terminal's content is unknown (just entered or continued): repaint everything next.
    void Restart();
    // Takes the window's size now; below 80x25 shows the notice (when `entered`) and holds frames
    // back until the window is large enough, then repaints everything.
    void Resize(bool entered);

    // Presents the screen when it changed and the terminal can take it: at once before a blocking
    // wait, else once a frame time has passed since the last present (moving `wake`, -1 for none,
    // to that time).
    void Service(std::int64_t host, bool beforeBlocking, std::int64_t& wake);

    ColorDepth depth() const { return depth_; }
    int columns() const { return columns_; }
    const Stats& stats() const { return stats_; }

  private:
    bool ScreenChanged() const;
    void Present(std::int64_t host);
    void ShowSizeNotice();

    Tty& tty_;
    ColorDepth depth_;
    int columns_ = kColumns;
    int rows_ = kRows;
    bool tooSmall_ = false;
    bool fullRepaint_ = true;
    Frame shown_{};
    Pen pen_{};
    std::uint64_t shownGeneration_ = 0;
    std::array<std::uint8_t, platform::kPageBytes> shownPage_{};
    std::int64_t nextFrameHost_ = 0;  // no present before this host time
    std::string frameBuffer_;
    Stats stats_{};
};

}  // namespace terminal
